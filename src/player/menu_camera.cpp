/*
 * Moves menu cameras frame by frame in three independent ways. The walker takes its place from the
 * spline, advances its parameter and then looks at the spot it will reach next, rolling its first
 * child into bends. The rocking pivot turns toward a target roll that is swapped whenever a limit
 * is reached. The touch rig turns itself or slides its camera child, and can return to the pose
 * stored by awake or start.
 */
#include "src/player/menu_camera.h"

#include <cmath>

#include "engine/core/world.h"
#include "engine/math/math.h"

namespace KameraZeugs {

// ---------------------------------------------------------------- spline

int CatmullRomSpline::PointCount() const { return object().childCount(); }

qv::Vec3 CatmullRomSpline::Point(int index) const { return object().child(index)->position(); }

// The spline must have at least one point, which GetPosition checks first. Any negative index
// gives the last point, so this is a true wrap only for -1, the lowest index GetPosition passes.
int CatmullRomSpline::WrapIndex(int i) const {
  int n = PointCount();
  if (i < 0) return n - 1;
  return i % n;
}

qv::Vec3 CatmullRomSpline::Evaluate(qv::Vec3 p0, qv::Vec3 p1, qv::Vec3 p2, qv::Vec3 p3, float t) {
  // a to d are the coefficients of a + bt + ct² + dt³. For values 0, 1, 2, 3 on one axis they are
  // 1, 1, 0, 0, so t = 0.5 gives 1.5.
  qv::Vec3 a = (p1 * 2.0f) * 0.5f;
  qv::Vec3 b = (p2 - p0) * 0.5f;
  qv::Vec3 c = (((p0 * 2.0f - p1 * 5.0f) + p2 * 4.0f) - p3) * 0.5f;
  qv::Vec3 d = (((-p0 + p1 * 3.0f) - p2 * 3.0f) + p3) * 0.5f;
  return ((a + b * t) + (c * t) * t) + ((d * t) * t) * t;
}

qv::Vec3 CatmullRomSpline::GetPosition(int pos, float t) const {
  int n = PointCount();
  if (n == 0) return object().position();
  // Callers pass 0..n-1; anything else is folded onto the closed path rather
  // than read past the points.
  int p = ((pos % n) + n) % n;
  // With four points, segment 3 uses points 2, 3, 0 and 1, which closes the path.
  return Evaluate(Point(WrapIndex(p - 1)), Point(p), Point(WrapIndex(p + 1)), Point(WrapIndex(p + 2)), t);
}

// ---------------------------------------------------------------- walker

qv::Vec3 SplineWalker::LookAheadPoint(float u, int i) const {
  if (!spline || spline->PointCount() == 0) return object().position();
  // With t = 0.7 on segment 2, u = 1.2 becomes 0.2 on segment 3, and the extra step below makes it
  // segment 4.
  while (u > 1.0f) {
    u -= 1.0f;
    i += 1;
  }
  i = (i + 1) % spline->PointCount();
  return spline->GetPosition(i, u);
}

void SplineWalker::start() {
  // The sibling index equals the point index only if the start point is a direct child of the
  // spline object.
  if (qv::SceneObject* p = startPunkt.get()) nächster = p->siblingIndex();
  if (!spline) world().log().error("SplineWalker has no spline to walk", object().name());
}

void SplineWalker::update() {
  CatmullRomSpline* path = spline.get();
  if (!path || path->PointCount() == 0) return;
  int n = path->PointCount();
  qv::SceneObject& self = object();

  // The position is taken before t advances, so the later lookAt has a target further along the
  // path.
  qv::Vec3 q = path->GetPosition(nächster, t);
  self.setPosition(q);
  t += schritt * world().time().deltaTime;
  if (t > 1.0f) {
    t = 0.0f;  // the excess is dropped: the next frame stands on the point
    nächster = (nächster + 1) % n;
  }

  float roll = 0.0f;
  if (inKurveLegen > 0.0f) {
    // This is still the facing of the previous frame, because lookAt runs last. Both directions
    // are flattened so that slopes add no bank; an angle of 20 with factor 0.5 rolls by -10.
    qv::Vec3 f = self.forward();
    qv::Vec3 d = LookAheadPoint(t + 0.5f, nächster) - q;
    float alpha = qv::angle(qv::Vec3{f.x, 0.0f, f.z}, qv::Vec3{d.x, 0.0f, d.z});
    roll = -(alpha * inKurveLegen);
  }

  self.lookAt(path->GetPosition(nächster, t), qv::Vec3::up());
  // The roll goes on the child, where the walker's own lookAt cannot overwrite it.
  if (inKurveLegen > 0.0f && self.childCount() > 0) self.child(0)->setLocalRotation(qv::euler(0.0f, 0.0f, roll));
}

}  // namespace KameraZeugs

// ---------------------------------------------------------------- rocking pivot

namespace {
// The roll read back from a quaternion lands a few ulps of a degree off a
// limit; near 0 that is no longer within a relative tolerance (1.5e-17, or
// 359.9999995 from the other side), so a small absolute slack is added. A
// limit outside 0..360 still never matches: -10 reads back as 350.
constexpr float kRollSlackDegrees = 1e-3f;

bool rollAt(float z, int limit) {
  float g = float(limit);
  if (qv::approximately(z, g) || std::fabs(z - g) < kRollSlackDegrees) return true;
  return limit == 0 && z > 360.0f - kRollSlackDegrees;
}
}  // namespace

void KameraRotieren::start() {
  qv::SceneObject* p = pivot.get();
  if (!p) {
    world().log().error("KameraRotieren has no pivot", object().name());
    return;
  }
  qv::Vec3 e = p->localEulerAngles();
  p->setLocalRotation(qv::euler(e.x, e.y, float(grenze1)));
  zielDrehungZ = float(grenze2);
}

void KameraRotieren::update() {
  qv::SceneObject* p = pivot.get();
  if (!p) return;
  // Pitch and yaw are read back each frame, so only the roll has a target of its own.
  qv::Vec3 e = p->localEulerAngles();
  qv::Quat target = qv::euler(e.x, e.y, zielDrehungZ);
  p->setLocalRotation(qv::rotateTowards(p->localRotation(), target, drehSpeed * world().time().deltaTime));
  float z = p->localEulerAngles().z;
  // Between the limits the target stays as it is; only arrival at one limit selects the other.
  if (rollAt(z, grenze2)) zielDrehungZ = float(grenze1);
  else if (rollAt(z, grenze1)) zielDrehungZ = float(grenze2);
}

// ---------------------------------------------------------------- touch rig

void CameraRotator::takeStartPose() {
  qv::SceneObject* camera = object().childCount() > 0 ? object().child(0) : nullptr;
  cameraTransform = camera;
  if (camera) startPosition = camera->localPosition();
  // The rig's rotation is kept in world space but the camera's position in local space;
  // ResetCamera restores each in the same space.
  startRotation = object().rotation();
}

void CameraRotator::awake() { takeStartPose(); }

void CameraRotator::start() {
  // Made in code, the rig may have got its camera only after awake.
  if (!cameraTransform) takeStartPose();
  if (!cameraTransform) world().log().error("CameraRotator has no camera child", object().name());
  offer("ResetCamera", [this](const qv::MessageArg&) { ResetCamera(); });
}

void CameraRotator::ResetCamera() {
  object().setRotation(startRotation);
  if (qv::SceneObject* camera = cameraTransform.get()) camera->setLocalPosition(startPosition);
}

void CameraRotator::update() {
  const auto& touches = world().input().touches();
  float dt = world().time().deltaTime;
  if (touches.size() == 1 && touches[0].position.y > 100.0f) {
    // A drag of 10 in x at dt 0.02 and speed 3 turns the rig by 1.8 degrees.
    float degrees = ((touches[0].deltaPosition.x * 3.0f) * dt) * rotateSpeed;
    object().rotate(qv::Vec3{0.0f, degrees, 0.0f}, false);
  }
  if (touches.size() >= 2) {
    qv::SceneObject* camera = cameraTransform.get();
    if (!camera) return;
    const qv::Touch& a = touches[0];
    const qv::Touch& b = touches[1];
    // Sorting the fingers by x makes spreading positive whichever finger touched first.
    const qv::Touch& left = a.position.x < b.position.x ? a : b;
    const qv::Touch& right = &left == &a ? b : a;
    // Fingers moving 5 apart each at dt 0.02 give s = 0.1, and with multiplier 20 the camera moves
    // 0.04 forward; pinching gives a negative s and moves it back.
    float s = ((right.deltaPosition.x - left.deltaPosition.x) * dt) * 0.5f;
    camera->setPosition(camera->position() + ((camera->forward() * dt) * s) * zoomMultiplier);
  }
}
