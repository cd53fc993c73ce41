#pragma once
// Making a world that runs the game: every component kind registered, the scene
// list read from the assets, the platform options taken from the command line.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/world.h"

struct GameWorldOptions {
  std::string dataFolder;      // "" = the per-user data folder
  std::string assetsFolder;    // "" = the build's assets folder
  std::string deviceLanguage;  // "" = from the environment
  std::string logTag;
  bool logToConsole = true;
  bool logToFile = true;
  bool persistentSettings = true;
  bool headless = true;
  uint64_t seed = 1;
  std::shared_ptr<qv::Clock> clock;  // null = manual clock (headless) or system clock
  std::shared_ptr<qv::LogCapture> logCapture;  // sees every line from the world's creation on
};

// Registers every component kind of the engine and the game.
void registerAllComponents(qv::ComponentRegistry& registry);

// Reads assets/scenes/scenes.json: [{"name": ..., "file": ...}, ...] in list order.
// Errors are logged; a missing or broken list gives an empty one.
std::vector<qv::SceneInfo> readSceneList(qv::World& world);

std::unique_ptr<qv::World> createGameWorld(const GameWorldOptions& options);
