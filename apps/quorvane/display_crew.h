#pragma once
// Fills a single world's station with crew, without a match: the spawner's
// own points on the walkable floor, the templates of the three colours in
// turn, as local copies. For screenshots, gui tests and the frame benchmark.
#include <vector>

namespace qv {
class World;
class SceneObject;
}  // namespace qv

std::vector<qv::SceneObject*> spawnDisplayCrew(qv::World& world, int count);
