#pragma once
// A game world with a hand-built recording in its recorder, the way the replay
// screen finds one after a match: 120 seconds of a blue, a green and a yellow
// crew member, the traitor and the security.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "engine/core/world.h"
#include "src/core/gameplay_settings.h"
#include "src/game/game_world.h"
#include "src/replay/replay_manager.h"

namespace replay_test {

using Kind = ReplayManager::MovableTypes;

// One folder per test and process: the test runner starts tests side by side.
inline std::string freshFolder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() / ("qv-replay-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

// Crew member i stands at x = 10 i and walks half a metre north each second;
// the security's recorded height is 3, everyone else's 0.
inline void recordMatch(ReplayManager& r) {
  r.lastUpdateTime = 120;
  r.initialTraitorColor = BotColors::Blue;
  r.movableInfos = {Kind::botBlue, Kind::botGreen, Kind::botYellow, Kind::saboteur, Kind::security};
  r.positionUpdates.clear();
  r.progressUpdates.clear();
  for (int k = 0; k <= 120; ++k) {
    std::vector<qv::Vec3> at;
    for (int i = 0; i < 5; ++i) at.push_back({10.0f * i, i == 4 ? 3.0f : 0.0f, 0.5f * k});
    r.positionUpdates[k] = at;
    r.progressUpdates[k] = {10.0f * k + 0.75f, float((k * 7) % 300) + 0.5f};
  }
  r.accusations = {{30, 1, false}, {118, 3, true}};
  r.colorChanges = {{0, BotColors::Blue}, {10, BotColors::Yellow}, {50, BotColors::Green}};
  r.uploadWarnings = {40, 80};
}

class RecordedWorld {
 public:
  explicit RecordedWorld(const std::string& name, bool withRecording = true) {
    GameWorldOptions o;
    o.dataFolder = freshFolder(name);
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    o.deviceLanguage = "English";
    o.logCapture = log;
    world = createGameWorld(o);
    auto rules = GameplaySettings::PublicDefault();
    rules->allowedAccusations = 3;
    GameplaySettings::setSingleton(*world, rules);
    if (withRecording) {
      recorder = world->createObject("ReplayManager")->addComponent<ReplayManager>();
      recordMatch(*recorder);
    }
  }

  // Opens the replay screen as leaving a finished match does.
  void openReplay() {
    ASSERT_TRUE(world->scenes().load("Replay"));
    world->frame();
    world->frame();
  }

  ~RecordedWorld() {
    std::string folder = world->platform().dataFolder();
    world.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }

  std::shared_ptr<qv::LogCapture> log = std::make_shared<qv::LogCapture>();
  std::unique_ptr<qv::World> world;
  ReplayManager* recorder = nullptr;
};

}  // namespace replay_test
