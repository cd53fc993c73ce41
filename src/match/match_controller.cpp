#include "src/match/match_controller.h"

#include "engine/core/world.h"
#include "src/crew/spawn_bot.h"
#include "src/net/qv_network_manager.h"

namespace {

// The traitor starts somewhere on the walkable floor of the spawn areas, the
// security at its post "kapSpawn".
qv::Vec3 chooseSpawnPoint(qv::World& world, bool traitor) {
  if (traitor) {
    qv::SceneObject* manager = world.find("GameManager");
    if (SpawnBot* spawner = manager ? manager->getComponent<SpawnBot>() : nullptr)
      return spawner->GetRandomNavMeshPosition();
    world.log().error("No crew spawner on \"GameManager\"; the traitor starts at the origin");
    return {};
  }
  if (qv::SceneObject* spawn = world.find("kapSpawn")) return spawn->position();
  world.log().error("No scene object \"kapSpawn\"; the security starts at the origin");
  return {};
}

}  // namespace

MatchController::MatchController(qv::World& world) : world_(world) {
  world.state<PlayerSpawnChoice>().choose = chooseSpawnPoint;
}

MatchController& MatchController::of(qv::World& world) { return world.state<MatchController>(); }
