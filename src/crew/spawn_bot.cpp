/*
 * Places the crew on the navigation mesh. At awake the box areas and their volumes are collected
 * into two lists that share an index; BotsSpawnen then asks for one random position per crew
 * member and creates it through the network session. Volumes are not measured again, so an area
 * resized later keeps its old weight in the draw.
 */
#include "src/crew/spawn_bot.h"

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/navigation/navigation.h"
#include "engine/net/objects/network_session.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"

void SpawnBot::awake() {
  spawnAreas.clear();
  volumes.clear();
  totalVolume = 0;
  for (BoxArea* area : object().getComponentsInChildren<BoxArea>()) {
    spawnAreas.emplace_back(area);
    volumes.push_back(area->volume());
    totalVolume += volumes.back();
  }
}

qv::Vec3 SpawnBot::GetRandomNavMeshPosition() {
  qv::World& w = world();
  if (spawnAreas.empty()) {
    w.log().error("The crew spawner has no spawn areas; using its own position", object().name());
    return object().position();
  }
  qv::Random& random = w.random();
  qv::nav::Navigation& navigation = qv::nav::Navigation::of(w);
  size_t chosen = 0;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    // Weighted draw: the volumes are subtracted in turn until v is no longer positive. With
    // volumes 2 and 6 and a random value of 0.5, v starts at 4, falls to 2, then to -4, so the
    // second area is chosen. If rounding leaves v above zero after the last volume, the first area
    // stands.
    float v = random.value() * totalVolume;
    chosen = 0;
    for (size_t i = 0; i < volumes.size(); ++i) {
      v -= volumes[i];
      if (v <= 0) {
        chosen = i;
        break;
      }
    }
    BoxArea* area = spawnAreas[chosen].get();
    // An area destroyed since awake costs one attempt.
    if (!area) continue;
    qv::Vec3 size = area->size;
    qv::Vec3 centre = area->center + area->object().position();
    qv::Vec3 offset{random.value() * size.x, random.value() * size.y, random.value() * size.z};
    // Subtracting half the size centres the box: at a size of 4, an offset of 3 ends up 1 beyond
    // the centre.
    qv::Vec3 point = centre + offset - size * 0.5f;
    auto hit = navigation.samplePosition(point, size.y);
    if (hit && hit->distance <= size.y) return hit->position + qv::Vec3{0, kLift, 0};
  }
  // This is the area of the last attempt, not of all those tried.
  BoxArea* area = spawnAreas[chosen].get();
  std::string name = area ? area->object().name() : std::string("(destroyed)");
  qv::Vec3 centre = area ? area->center + area->object().position() : object().position();
  w.log().error("No point of the navigation mesh found in spawn area \"" + name + "\" after " +
                    std::to_string(kMaxAttempts) + " attempts; using the mesh point nearest to its centre",
                name);
  // With no mesh in this wide radius either, the bare centre is returned, without the lift.
  if (auto hit = navigation.samplePosition(centre, 1e4f)) return hit->position + qv::Vec3{0, kLift, 0};
  return centre;
}

void SpawnBot::spawn(const std::string& templateName) {
  qv::Vec3 position = GetRandomNavMeshPosition();
  // Outside a room (the tutorial) the session makes a local copy only.
  qv::NetworkSession::of(world()).instantiate(templateName, position, qv::Quat{});
}

void SpawnBot::BotsSpawnen() {
  if (!simulatesCrew(world())) return;
  auto rules = GameplaySettings::singleton(world());
  for (int i = 0; i < rules->blueAmount; ++i) spawn(botBlue);
  for (int i = 0; i < rules->yellowAmount; ++i) spawn(botYellow);
  for (int i = 0; i < rules->greenAmount; ++i) spawn(botGreen);
}
