#pragma once
// Cameras outside the match: a walker gliding along a closed spline, a pivot
// rocking its roll between two limits, and a rig turned and moved by touch.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"

namespace qv {
class SceneObject;
}

namespace KameraZeugs {

// A closed Catmull-Rom path through the world positions of the object's
// direct children, in child order.
class CatmullRomSpline : public qv::Component {
 public:
  bool gizmoImmerDarstellen = false;  // level editor only
  qv::Color farbe = qv::Color::white();  // level editor only

  int PointCount() const;
  qv::Vec3 Point(int index) const;  // world position of child index
  // i < 0 gives n − 1, otherwise i modulo n.
  int WrapIndex(int i) const;
  // Segment pos at parameter t: point pos at t = 0, point pos + 1 at t = 1.
  qv::Vec3 GetPosition(int pos, float t) const;
  // Uniform Catmull-Rom (tension one half), per component in 32-bit float.
  static qv::Vec3 Evaluate(qv::Vec3 p0, qv::Vec3 p1, qv::Vec3 p2, qv::Vec3 p3, float t);
};

// Drives its object along a spline at schritt segments per second, looking
// ahead and optionally banking its first child (the camera) into bends.
class SplineWalker : public qv::Component {
 public:
  qv::Ref<CatmullRomSpline> spline;
  float inKurveLegen = 0;  // banking factor; 0 or less: no banking
  float schritt = 0.1f;    // path segments per second
  qv::Ref<qv::SceneObject> startPunkt;
  int32_t nächster = 0;  // index of the point at which the current segment starts
  float t = 0;           // position within the segment, 0 to 1

  // The point 1.5 segments ahead for u = t + 0.5: u carried past 1 moves on
  // whole segments, then one more.
  qv::Vec3 LookAheadPoint(float u, int i) const;

  void start() override;
  void update() override;
};

}  // namespace KameraZeugs

// Rocks a pivot's roll angle between grenze1 and grenze2 at drehSpeed.
class KameraRotieren : public qv::Component {
 public:
  int32_t grenze1 = 0;  // degrees
  int32_t grenze2 = 0;  // degrees
  float drehSpeed = 10;  // degrees per second
  float zielDrehungZ = 0;
  qv::Ref<qv::SceneObject> pivot;

  void start() override;
  void update() override;
};

// One finger turns the rig about its vertical axis; two fingers move the
// camera (the rig's first child) along its view direction.
class CameraRotator : public qv::Component {
 public:
  qv::Vec3 startPosition;
  qv::Quat startRotation;
  float zoomMultiplier = 20;
  float rotateSpeed = 3;
  qv::Ref<qv::SceneObject> cameraTransform;

  // Back to the pose taken at creation (bound to a button).
  void ResetCamera();

  void awake() override;
  void start() override;
  void update() override;

 private:
  void takeStartPose();
};
