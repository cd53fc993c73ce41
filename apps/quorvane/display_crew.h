#pragma once
// A scene shown on its own, without a match: for screenshots, the browser's
// ?scene=, gui tests and the frame benchmark.
#include <string>
#include <vector>

namespace qv {
class World;
class SceneObject;
}  // namespace qv

// Fills a single world's station with crew: the spawner's own points on the
// walkable floor, the templates of the three colours in turn, as local copies.
std::vector<qv::SceneObject*> spawnDisplayCrew(qv::World& world, int count);

// Loads a scene by name ("" = the main menu) as it would look in play: a
// scene other than the main menu wears the stored settings (the crew's
// patterns), which the main menu loads itself. False, with why, for a scene
// that does not exist or did not load (the log says more).
bool loadSceneOnItsOwn(qv::World& world, const std::string& scene, std::string& error);

// Starts the loaded scene with one frame and puts crew on it: count, or -1
// for twelve where the scene has a crew spawner. How many it put there.
int startWithDisplayCrew(qv::World& world, int count);
