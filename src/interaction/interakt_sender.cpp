/*
 * Moves the traitor's load into the match's upload progress while the button is held, and words
 * the hint about it. The progress lives in MatchProgress rather than here, so transmitters in the
 * same world read and raise one common total. Without a match state the reading methods fall back
 * to zero, while an upload step logs an error and stops.
 */
#include "src/interaction/interakt_sender.h"

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_progress.h"
#include "src/interaction/data_amount.h"
#include "src/interaction/spieler_interakt.h"
#include "src/localization/stringtable.h"
#include "src/localization/text_format.h"

namespace Interaktion {

float Interakt_Sender::ladeFortschritt() const {
  MatchProgress* progress = MatchProgress::current(world());
  int goal = GameplaySettings::singleton(world())->uploadGoal;
  // The test of the goal also guards the division: 500 of 2000 gives 0.25, and a goal of 0 gives
  // 0.
  return progress && goal > 0 ? progress->SaboteurProgress() / static_cast<float>(goal) : 0.0f;
}

bool Interakt_Sender::KannInteragierenInternal(SpielerInterakt& player) { return player.istSaboteur; }

std::shared_ptr<const qv::Sprite> Interakt_Sender::GetImageForMobile(SpielerInterakt& player) {
  return player.istSaboteur ? ButtonInteractMobile : nullptr;
}

std::string Interakt_Sender::ExposureWarningLine(float uploaded, int nextStep) const {
  // Rounded before it is compared: with the next step at 1000, an upload of 800.4 leaves 199.6,
  // which rounds to 200 and gives no line, while 850 leaves 150 and gives one.
  int left = qv::roundToInt(static_cast<float>(nextStep) - uploaded);
  if (left >= kExposureWarningDistance) return "";
  return "\n" + FormatText(Stringtable::Interaction(world()).ExposureWarning(), {std::to_string(left)});
}

std::string Interakt_Sender::GetHinweis(SpielerInterakt& player) {
  MatchProgress* progress = MatchProgress::current(world());
  float uploaded = progress ? progress->SaboteurProgress() : 0.0f;
  std::string amounts =
      WholeNumberText(uploaded) + "/" + WholeNumberText(float(GameplaySettings::singleton(world())->uploadGoal));
  const InteractionStrings& texts = Stringtable::Interaction(world());
  if (!player.istSaboteur) return texts.SecuritySenderInfo() + " " + amounts;
  std::string hint = texts.UploadData() + "\n(" + amounts + ")";
  if (progress) hint += ExposureWarningLine(uploaded, progress->nextMessageStep());
  return hint;
}

void Interakt_Sender::InteraktionAufladen(SpielerInterakt& player) {
  if (!player.istSaboteur) return;
  MatchProgress* progress = MatchProgress::current(world());
  // Checked before the load is touched, so the traitor loses no data when there is nothing to
  // upload to.
  if (!progress) {
    world().log().error("Interakt_Sender: no match state to upload to", object().name());
    return;
  }
  float amount = flow_.step(world().time().deltaTime, sendSpeed);
  // A last step of 5 with 2 units carried moves just 2, so the load ends at zero and the progress
  // gains no more than was carried.
  if (amount > player.currentData()) amount = player.currentData();
  player.setCurrentData(player.currentData() - amount);
  progress->SetSaboteurProgress(progress->SaboteurProgress() + amount);
  // Setting the same whole number again would repeat the setter's effects.
  float uploaded = progress->SaboteurProgress();
  float snapped = SnapToWhole(uploaded);
  if (snapped != uploaded) progress->SetSaboteurProgress(snapped);
  player.SendDatenBestand();
}

}  // namespace Interaktion
