#pragma once
// Starting the tutorial as the main menu does: its own rules become the ones
// in force, the game type becomes Tutorial, and the tutorial scene (position
// 1 of the scene list) loads at the start of the next frame. No room and no
// connection are needed.
#include <memory>

namespace qv {
class World;
}
class GameplaySettings;

inline constexpr int kTutorialSceneIndex = 1;

// rules null = the tutorial's record from the game's data. False (with an
// error line) when the scene list has no tutorial scene; nothing changes then.
bool LaunchTutorial(qv::World& world, std::shared_ptr<const GameplaySettings> rules = nullptr);
