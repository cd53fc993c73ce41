#pragma once
// Hands on the controls: turns the view toward a point through the mouse axes
// (scaled by the look sensitivity, at a person's turning pace) and walks along
// the corners of a path on the navigation mesh with the movement axes.
#include <cstddef>
#include <optional>

#include "engine/math/types.h"
#include "engine/navigation/nav_types.h"

class ClientView;

namespace qv {
class SceneObject;
}

// One frame of a pilot's hands: axes and buttons, as a person would hold them.
struct PilotControls {
  float horizontal = 0, vertical = 0;
  float mouseX = 0, mouseY = 0;
  bool holdInteract = false;   // held for as long as it is set
  bool pressInteract = false;  // goes down this frame
  bool run = false;
  bool shoulderCheck = false;
};

// Degrees between the camera's forward and the direction to point: yaw to the
// right, pitch up.
struct ViewOffset {
  float yaw = 0, pitch = 0;
};
ViewOffset viewOffset(const qv::SceneObject& camera, qv::Vec3 point);
// Distance over the floor, heights left out.
float flatDistance(qv::Vec3 a, qv::Vec3 b);

class Steering {
 public:
  // Degrees the view turns at most per second.
  static constexpr float kTurnRate = 360.f;

  // Turns toward point; the degrees still off (0 when on target).
  float lookAt(const ClientView& view, qv::Vec3 point, float dt, PilotControls& out) const;

  // Walks toward destination along the mesh; true once within arriveRadius
  // (then the movement axes stay at rest).
  bool walkTo(const ClientView& view, qv::Vec3 destination, float dt, PilotControls& out,
              float arriveRadius = 0.35f);

  // Forgets the path, so the next walk plans anew.
  void stop() { planned_.reset(); }

  // The path being followed; empty before the first walk.
  const qv::nav::NavPath& path() const { return path_; }

 private:
  void plan(const ClientView& view, qv::Vec3 from, qv::Vec3 destination);

  qv::nav::NavPath path_;
  size_t corner_ = 0;
  std::optional<qv::Vec3> planned_;  // the destination the path leads to
  float sinceReplan_ = 0;
  qv::Vec3 lastCheckPosition_;
  float sinceProgress_ = 0;
  float sidestep_ = 0;  // seconds of stepping aside left, after getting stuck
  float sidestepSign_ = 1;
};
