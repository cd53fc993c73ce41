#pragma once
// One headless game world that starts at the main menu, with a networking
// client that finds no service (the tutorial needs none), and the tutorial
// launched from there as the menu launches it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "src/game/game_world.h"
#include "src/net/qv_network_manager.h"
#include "src/tutorial/launch.h"
#include "src/tutorial/tutorial_manager.h"

namespace tutorial_test {

using Zustand = TutorialManager::Zustand;

inline std::string gameAssets() { return std::string(QV_SOURCE_DIR) + "/assets"; }

class TutorialWorld {
 public:
  explicit TutorialWorld(uint64_t seed = 1) {
    log = std::make_shared<qv::LogCapture>();
    GameWorldOptions o;
    o.assetsFolder = gameAssets();
    o.dataFolder = (std::filesystem::temp_directory_path() / "qv-tutorial-test").string();
    o.logToConsole = false;
    o.logToFile = false;
    o.persistentSettings = false;
    o.seed = seed;
    o.logCapture = log;
    world = createGameWorld(o);
    world->state<NetworkConnectionSettings>() = {"no-service-here", ""};
    qv::NetworkSession::of(*world).setClientFactory(qv::NetworkSession::memoryFactory(hub));
    EXPECT_TRUE(world->scenes().loadNow(0));
  }

  // Launches from the main menu and runs until the first step is on.
  TutorialManager& launch() {
    EXPECT_TRUE(LaunchTutorial(*world));
    EXPECT_TRUE(runUntil([&] { return manager() && manager()->fortschritt() == Zustand::DownloadData1; }, 5))
        << errors();
    return *manager();
  }

  TutorialManager* manager() const { return TutorialManager::singleton(*world); }
  qv::SceneObject* find(const std::string& path) const { return world->find(path); }

  void run(double seconds) {
    for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i) world->frame(1.0 / 60.0);
  }
  // Runs frames until pred holds (tested after each) or the game time is up.
  bool runUntil(const std::function<bool()>& pred, double maxSeconds) {
    for (int i = 0, n = int(maxSeconds * 60 + 0.5); i < n; ++i) {
      world->frame(1.0 / 60.0);
      if (pred()) return true;
    }
    return false;
  }

  std::string linesOf(qv::LogLevel level) const {
    std::string out;
    for (const auto& l : log->lines())
      if (l.level == level) out += "  " + l.text + (l.context.empty() ? "" : " [" + l.context + "]") + "\n";
    return out;
  }
  std::string errors() const { return linesOf(qv::LogLevel::Error); }
  bool logged(const std::string& text) const {
    for (const auto& l : log->lines())
      if (l.text == text) return true;
    return false;
  }

  qv::net::MemoryHub hub;  // no service listens: every connection attempt fails
  std::shared_ptr<qv::LogCapture> log;
  std::unique_ptr<qv::World> world;
};

}  // namespace tutorial_test
