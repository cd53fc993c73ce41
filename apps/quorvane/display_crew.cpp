/*
 * Loads one scene and fills it with crew, taking positions and templates from the spawner on the
 * scene's "GameManager" object. The scene has to be loaded first, because startWithDisplayCrew
 * runs a frame and then looks for that object.
 */
#include "apps/quorvane/display_crew.h"

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "src/crew/spawn_bot.h"
#include "src/localization/settings.h"

std::vector<qv::SceneObject*> spawnDisplayCrew(qv::World& world, int count) {
  std::vector<qv::SceneObject*> crew;
  qv::SceneObject* manager = world.find("GameManager");
  SpawnBot* spawner = manager ? manager->getComponent<SpawnBot>() : nullptr;
  if (!spawner) {
    world.log().error("No crew spawner (\"GameManager\") in the scene: no crew to show");
    return crew;
  }
  const std::string colours[3] = {spawner->botBlue, spawner->botYellow, spawner->botGreen};
  for (int i = 0; i < count; ++i) {
    qv::Vec3 at = spawner->GetRandomNavMeshPosition();
    // The remainder deals the colours in turn: 7 crew are 3 blue, 2 yellow and 2 green. Failed
    // instances are left out, so the result may be shorter than count.
    if (qv::SceneObject* o = qv::NetworkSession::of(world).instantiate(colours[i % 3], at, qv::Quat{}))
      crew.push_back(o);
  }
  return crew;
}

bool loadSceneOnItsOwn(qv::World& world, const std::string& scene, std::string& error) {
  int index = scene.empty() ? 0 : world.scenes().indexOf(scene);
  if (index < 0) {
    error = "there is no scene \"" + scene + "\"";
    return false;
  }
  if (index != 0) Data::Settings::Laden(world);
  if (!world.scenes().loadNow(index)) {
    error = "the scene \"" + (scene.empty() ? std::string("MainMenu") : scene) + "\" could not be loaded";
    return false;
  }
  return true;
}

int startWithDisplayCrew(qv::World& world, int count) {
  world.frame();
  // A count of 0 skips the spawner lookup, so a scene without one logs no error.
  if (count < 0) count = world.find("GameManager") ? 12 : 0;
  return count > 0 ? int(spawnDisplayCrew(world, count).size()) : 0;
}
