#include "src/autopilot/steering.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/navigation.h"
#include "src/autopilot/client_view.h"
#include "src/localization/settings.h"

namespace {

// A path goes stale as doors and crowds change the way: planned anew this often.
constexpr float kReplanSeconds = 2.f;
// Less progress than this over kStuckSeconds counts as stuck.
constexpr float kStuckDistance = 0.25f;
constexpr float kStuckSeconds = 1.5f;
constexpr float kSidestepSeconds = 0.6f;
constexpr float kCornerRadius = 0.3f;

}  // namespace

float flatDistance(qv::Vec3 a, qv::Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

ViewOffset viewOffset(const qv::SceneObject& camera, qv::Vec3 point) {
  qv::Vec3 f = camera.forward();
  qv::Vec3 d = point - camera.position();
  float yawNow = std::atan2(f.x, f.z) * qv::rad2deg;
  float pitchNow = std::atan2(f.y, std::hypot(f.x, f.z)) * qv::rad2deg;
  float yawTo = std::atan2(d.x, d.z) * qv::rad2deg;
  float pitchTo = std::atan2(d.y, std::hypot(d.x, d.z)) * qv::rad2deg;
  return {qv::deltaAngle(yawNow, yawTo), pitchTo - pitchNow};
}

float Steering::lookAt(const ClientView& view, qv::Vec3 point, float dt, PilotControls& out) const {
  qv::SceneObject* camera = view.camera();
  if (!camera) return 180.f;
  ViewOffset off = viewOffset(*camera, point);
  float sensitivity = Data::Settings::Sensitivity(view.world());
  if (sensitivity <= 0) sensitivity = Data::Settings::kDefaultSensitivity;
  // The mouse moves the view by axis × sensitivity degrees a frame.
  float most = kTurnRate * dt;
  out.mouseX = qv::clamp(off.yaw, -most, most) / sensitivity;
  out.mouseY = qv::clamp(off.pitch, -most, most) / sensitivity;
  return std::hypot(off.yaw, off.pitch);
}

void Steering::plan(const ClientView& view, qv::Vec3 from, qv::Vec3 destination) {
  path_ = qv::nav::Navigation::of(view.world()).calculatePath(from, destination);
  if (path_.status == qv::nav::NavPathStatus::Invalid || path_.corners.empty()) {
    // No mesh between here and there: head straight for it.
    path_.corners = {from, destination};
  }
  corner_ = path_.corners.size() > 1 ? 1 : 0;
  planned_ = destination;
  sinceReplan_ = 0;
}

bool Steering::walkTo(const ClientView& view, qv::Vec3 destination, float dt, PilotControls& out,
                      float arriveRadius) {
  qv::SceneObject* body = view.self();
  qv::SceneObject* camera = view.camera();
  if (!body || !camera) return false;
  qv::Vec3 here = body->position();
  if (flatDistance(here, destination) <= arriveRadius) {
    sinceProgress_ = 0;
    lastCheckPosition_ = here;
    return true;
  }
  sinceReplan_ += dt;
  if (!planned_ || flatDistance(*planned_, destination) > 0.5f || sinceReplan_ >= kReplanSeconds)
    plan(view, here, destination);
  while (corner_ + 1 < path_.corners.size() && flatDistance(here, path_.corners[corner_]) < kCornerRadius)
    ++corner_;
  qv::Vec3 next = path_.corners[corner_];
  if (corner_ + 1 == path_.corners.size()) next = destination;

  // Look where the feet go, at eye height.
  qv::Vec3 eyeTarget{next.x, camera->position().y, next.z};
  lookAt(view, eyeTarget, dt, out);
  float yaw = viewOffset(*camera, eyeTarget).yaw * qv::deg2rad;
  float ahead = std::cos(yaw), aside = std::sin(yaw);
  // Ease off near the end so the stop lands on the spot.
  float remaining = flatDistance(here, destination);
  float pace = qv::clamp(remaining / 1.2f, 0.35f, 1.f);
  out.vertical = ahead > 0 ? ahead * pace : 0;
  out.horizontal = std::fabs(yaw) < qv::pi / 2 ? aside * pace : 0;

  // A body or a closed door in the way: step aside for a moment, then plan anew.
  sinceProgress_ += dt;
  if (flatDistance(here, lastCheckPosition_) >= kStuckDistance) {
    sinceProgress_ = 0;
    lastCheckPosition_ = here;
  } else if (sinceProgress_ >= kStuckSeconds) {
    sinceProgress_ = 0;
    sidestep_ = kSidestepSeconds;
    sidestepSign_ = -sidestepSign_;
    planned_.reset();
  }
  if (sidestep_ > 0) {
    sidestep_ -= dt;
    out.horizontal = sidestepSign_;
    out.vertical *= 0.3f;
  }
  return false;
}
