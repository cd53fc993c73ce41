/*
 * Steps a client from the main menu into a match and out again by polling. Each frame the driver
 * looks at the manager's shown errors first, then sends its one request when the conditions allow,
 * and last compares the active scene with the station. A retry only resets the asked flag and the
 * earliest asking time, so the next request takes the same path as the first.
 */
#include "src/game/client_driver.h"

#include "engine/net/objects/network_session.h"
#include "src/core/gameplay_settings.h"
#include "src/core/network_messages.h"
#include "src/localization/stringtable.h"
#include "src/net/qv_network_manager.h"

namespace {
QVNetworkManager& connectionManager(qv::World& world) {
  if (QVNetworkManager* m = QVNetworkManager::singleton(world)) return *m;
  // The menu scene did not bring one: the program makes its own.
  qv::SceneObject* o = world.createObject("QVNetworkManager");
  // The lookup below is dereferenced unchecked, so adding the component has to make it the
  // singleton at once.
  o->addComponent<QVNetworkManager>();
  return *QVNetworkManager::singleton(world);
}
}  // namespace

ClientDriver::ClientDriver(qv::World& world, Role role, std::string joinKey,
                           std::shared_ptr<const GameplaySettings> rules)
    : world_(world), role_(role), joinKey_(std::move(joinKey)), rules_(std::move(rules)) {
  if (!world_.scenes().loadNow(NetworkMessages::MainMenuSceneIndex))
    world_.log().warning("The main menu could not be loaded; going on without it");
  manager_ = &connectionManager(world_);
}

ClientDriver::Outcome ClientDriver::afterFrame() {
  if (!manager_->shownErrors.empty()) {
    if (retryJoinByKey()) return Outcome::Running;
    error_ = manager_->shownErrors.back().error;
    world_.log().error("The game reports: " + error_);
    return Outcome::Error;
  }
  // askAt_ starts at 0, so the first request waits only for the connection and the release of the
  // hold.
  if (!asked_ && !heldBack_ && manager_->QVConnected && world_.time().time >= askAt_) {
    asked_ = true;
    manager_->shouldShowReplay = false;
    if (role_ == Role::Host) {
      auto rules = rules_ ? rules_->Clone() : GameplaySettings::PublicDefault();
      if (joinKey_.empty()) rules->roomName.reset();
      else rules->roomName = joinKey_;
      if (!manager_->Host(GameType::MultiplayerHost, *rules)) {
        error_ = "Hosting failed";
        world_.log().error(error_);
        return Outcome::Error;
      }
    } else if (role_ == Role::Join) {
      if (joinKey_.empty()) manager_->StartRandomSearch();
      else manager_->TryJoinGame(joinKey_);
    } else if (role_ == Role::Watch) {
      manager_->TryWatchGame(joinKey_);
    }
  }
  int scene = world_.scenes().activeIndex();
  if (scene == NetworkMessages::StationSceneIndex) enteredStation_ = true;
  // The menu is not the station either, so leaving counts only after the station was seen and
  // while no load is pending.
  if (enteredStation_ && scene != NetworkMessages::StationSceneIndex && !world_.scenes().loadPending()) {
    world_.log().info("The match is over: now in " + world_.scenes().activeName());
    return Outcome::MatchOver;
  }
  return Outcome::Running;
}

bool ClientDriver::retryJoinByKey() {
  constexpr int kKeyRetries = 10;
  constexpr float kRetrySeconds = 3;
  if ((role_ != Role::Join && role_ != Role::Watch) || joinKey_.empty() || keyRetries_ >= kKeyRetries) return false;
  // The match is on the displayed text, so both sides of the comparison must come from the same
  // string table.
  if (manager_->shownErrors.back().error != Stringtable::MainMenu(world_).KeyInvalid()) return false;
  ++keyRetries_;
  // Left in place, the old error would use up another retry on the next frame. An error at game
  // time 42 moves the next request to 45.
  manager_->shownErrors.clear();
  asked_ = false;
  askAt_ = world_.time().time + kRetrySeconds;
  world_.log().info("No game with the key " + joinKey_ + " yet; trying again in 3 seconds");
  return true;
}

void ClientDriver::shutDown(const std::function<void()>& stepFrame) {
  // Leave politely so the other player hears of it at once.
  qv::NetworkSession& session = qv::NetworkSession::of(world_);
  // The frames carry the leave message out, so they must run before the disconnect.
  if (session.leaveRoom())
    for (int i = 0; i < 15; ++i) stepFrame();
  session.disconnect();
}
