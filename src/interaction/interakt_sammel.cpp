/*
 * Drains a terminal into the traitor's load while the button is held, and passes on the remainder
 * once the draining has paused. Each download step changes the load and the stock locally and
 * restarts a countdown; update runs that countdown down and then sends the stock under the
 * terminal's object name. SyncAvailableData is the receiving end, which looks the terminal up by
 * that name and takes over the amount if it is in range.
 */
#include "src/interaction/interakt_sammel.h"

#include <algorithm>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/network_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/interaction/data_amount.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"

namespace Interaktion {

namespace {
// At or below this much the traitor is told the terminal is empty.
constexpr float kEmptyThreshold = 0.5f;

std::string red(const std::string& text) { return "<color=red>" + text + "</color>"; }
}  // namespace

void Interakt_Sammel::awake() {
  // Taken before any download, so the hint can keep showing the starting amount as its total while
  // AvailableData falls.
  origAvailableData = AvailableData;
  Interagierbar::awake();
}

std::string Interakt_Sammel::GetHinweis(SpielerInterakt& player) {
  std::string remaining = WholeNumberText(AvailableData) + "/" + WholeNumberText(origAvailableData);
  if (!player.istSaboteur) return remaining;
  const InteractionStrings& texts = Stringtable::Interaction(world());
  // Emptiness is tested before the carry limit, so a fully loaded traitor at an empty terminal
  // reads that there is no data. With 0.4 units left the terminal already counts as empty here,
  // though a step can still take them.
  if (AvailableData <= kEmptyThreshold) return red(texts.NoDataAvailable());
  if (player.currentData() >= static_cast<float>(GameplaySettings::singleton(world())->carryLimit))
    return red(texts.MaxDataReached());
  std::string hint = texts.DownloadData() + "\n" + remaining + " ";
  if (world().input().button(SpielerInterakt::inputInteract)) hint += "(" + FloatText(sammelSpeed) + " D/s)";
  return hint;
}

std::shared_ptr<const qv::Sprite> Interakt_Sammel::GetImageForMobile(SpielerInterakt& player) {
  return player.istSaboteur ? ButtonInteractMobile : nullptr;
}

void Interakt_Sammel::InteraktionAufladen(SpielerInterakt& player) {
  if (!player.istSaboteur) return;
  float limit = static_cast<float>(GameplaySettings::singleton(world())->carryLimit);
  float amount = flow_.step(world().time().deltaTime, sammelSpeed);
  // The step is cut to the stock first and to the free room second. With 3 units left a step of 5
  // becomes 3; at a load of 98 and a limit of 100 it then becomes 2, and those 2 are both added to
  // the load and taken from the stock.
  if (amount > AvailableData) amount = AvailableData;
  // Never negative: a load past the limit stays as it is.
  if (player.currentData() + amount > limit) amount = std::max(0.0f, limit - player.currentData());
  player.setCurrentData(player.currentData() + amount);
  float snapped = SnapToWhole(player.currentData());
  if (snapped != player.currentData()) player.setCurrentData(snapped);
  player.SendDatenBestand();
  // Restarted by every step, even one that moved nothing, so holding the button keeps pushing the
  // broadcast back.
  lastUsedTimer = kSyncDelay;
  AvailableData -= amount;
}

void Interakt_Sammel::update() {
  // Zero or less means that no broadcast is pending. The timer crosses zero once per countdown,
  // which keeps the message to one for each pause.
  if (lastUsedTimer <= 0) return;
  lastUsedTimer -= world().time().deltaTime;
  if (lastUsedTimer > 0 || isTutorial(world())) return;
  // The message travels over the local player's network view and names the terminal, so two
  // terminals sharing an object name could not be told apart by the receiver.
  qv::SceneObject* carrier = LocalPlayer::object(world());
  qv::NetworkView* view = carrier ? carrier->getComponent<qv::NetworkView>() : nullptr;
  if (!view) {
    world().log().error("RpcSyncAvailableData: no local player to send it", object().name());
    return;
  }
  NetworkMessages::RpcSyncAvailableData.send(*view, object().name(), AvailableData);
}

bool Interakt_Sammel::SyncAvailableData(qv::World& world, const std::string& collector, float availableData) {
  qv::SceneObject* found = world.find(collector);
  Interakt_Sammel* terminal = found ? found->getComponent<Interakt_Sammel>() : nullptr;
  if (!terminal) {
    qv::logAboutSender(world, qv::LogLevel::Error, "RpcSyncAvailableData: no terminal",
                       "RpcSyncAvailableData: no terminal \"" + collector + "\"; refused");
    return false;
  }
  // The upper bound is the present stock, not the starting amount: a terminal holding 300 accepts
  // 250 but refuses 350, and keeps its 300.
  if (!IsValidAmount(availableData, terminal->AvailableData)) {
    qv::logAboutSender(world, qv::LogLevel::Error, "RpcSyncAvailableData: amount",
                       "RpcSyncAvailableData: " + FloatText(availableData) + " for \"" + collector + "\" outside 0.." +
                           FloatText(terminal->AvailableData) + "; refused",
                       collector);
    return false;
  }
  terminal->AvailableData = availableData;
  return true;
}

}  // namespace Interaktion
