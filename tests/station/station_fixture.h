#pragma once
// A headless world over the game's own assets with every component kind
// registered, and a capture of its log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/world.h"
#include "engine/net/objects/register.h"
#include "src/match/match_controller.h"
#include "src/environment/environment_effects.h"
#include "src/game/game_world.h"
#include "src/net/register.h"
#include "src/crew/sync_head_rotation.h"

inline std::string gameAssets() { return std::string(QV_SOURCE_DIR) + "/assets"; }

inline void registerEverything(qv::ComponentRegistry& registry) {
  registerAllComponents(registry);
  qv::registerNetObjectComponents(registry);
  registerNetComponents(registry);
  registerEnvironmentEffectsComponents(registry);
}

struct StationWorld {
  explicit StationWorld(const std::string& tag, uint64_t seed = 1) {
    qv::WorldOptions o;
    o.seed = seed;
    o.assetsFolder = gameAssets();
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.platform.dataFolder = (std::filesystem::temp_directory_path() / ("qv-station-" + tag)).string();
    world = std::make_unique<qv::World>(o);
    log = world->log().capture();
    registerEverything(world->registry());
    MatchController::of(*world);
  }
  // Runs headless frames of 1/60 s for about the given game time.
  void run(double seconds) {
    int frames = int(seconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) world->frame(1.0 / 60.0);
  }
  // Every error line, one a line, for failure messages.
  std::string errors() const {
    std::string out;
    for (const auto& l : log->lines())
      if (l.level == qv::LogLevel::Error) out += "  " + l.text + (l.context.empty() ? "" : " [" + l.context + "]") + "\n";
    return out;
  }
  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> log;
};
