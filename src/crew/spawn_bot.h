#pragma once
// The crew spawner on "GameManager": fills the station with crew members of
// the three colours at random points of the walkable floor inside its spawn
// areas, an area being drawn with a probability proportional to its volume.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"

// A box-shaped area: a centre offset and a size in the box's own coordinates,
// placed at its object's world position (the object's rotation and scale are
// not applied).
class BoxArea final : public qv::Component {
 public:
  qv::Vec3 center;
  qv::Vec3 size{1, 1, 1};
  float volume() const { return size.x * size.y * size.z; }
};

class SpawnBot final : public qv::Component {
 public:
  // Template names of the crew colours.
  std::string botGreen = "CrewGreen";
  std::string botYellow = "CrewYellow";
  std::string botBlue = "CrewBlue";
  // Measured at creation: every box area on this object and its active descendants.
  std::vector<qv::Ref<BoxArea>> spawnAreas;
  std::vector<float> volumes;
  float totalVolume = 0;

  // Draws this many points at most before giving up on a position.
  static constexpr int kMaxAttempts = 1000;
  static constexpr float kLift = 0.02f;

  void awake() override;

  // Creates the whole crew (blue, then yellow, then green, as many as the
  // rules say) through networked creation; only on the master client or in the
  // tutorial.
  void BotsSpawnen();
  // A random point of the navigation mesh inside the spawn areas, 0.02 above
  // the mesh. When no draw meets the mesh, an error line names the area and the
  // mesh's point nearest to that area's centre is used.
  qv::Vec3 GetRandomNavMeshPosition();

 private:
  void spawn(const std::string& templateName);
};
