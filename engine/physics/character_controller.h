#pragma once
// A character controller: an upright capsule moved only by move(), which slides
// along what it touches, climbs ledges up to stepOffset, refuses slopes steeper
// than slopeLimit and keeps skinWidth of room around itself. It takes part in
// triggers like any collider and blocks other controllers and bodies, but
// forces do not move it. Every collider it touches during a move is reported
// to the components of its object through onControllerColliderHit, once per
// collider and move, after the move has finished.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/physics/collider.h"

class btCapsuleShape;
class btCollisionObject;
class btVector3;

namespace qv::phys {

enum class CollisionFlags : uint8_t { None = 0, Sides = 1, Above = 2, Below = 4 };
constexpr CollisionFlags operator|(CollisionFlags a, CollisionFlags b) {
  return CollisionFlags(uint8_t(a) | uint8_t(b));
}
constexpr CollisionFlags operator&(CollisionFlags a, CollisionFlags b) {
  return CollisionFlags(uint8_t(a) & uint8_t(b));
}
constexpr bool hasFlag(CollisionFlags flags, CollisionFlags bit) { return (uint8_t(flags) & uint8_t(bit)) != 0; }

class CharacterController final : public Collider {
 public:
  Vec3 center;
  float radius = 0.5f;
  float height = 2.0f;      // end to end
  float slopeLimit = 45;    // degrees
  float stepOffset = 0.3f;
  float skinWidth = 0.08f;

  CharacterController();
  ~CharacterController() override;

  // Moves by motion (world space), colliding; returns what was touched.
  CollisionFlags move(Vec3 motion);
  // Moves at speed (metres per second, the vertical part ignored) under
  // gravity over this frame's time; true when grounded afterwards.
  bool simpleMove(Vec3 speed);

  CollisionFlags collisionFlags() const { return flags_; }
  bool isGrounded() const { return hasFlag(flags_, CollisionFlags::Below); }
  // The speed of the last move: distance moved over the frame's time.
  Vec3 velocity() const { return velocity_; }

 protected:
  Vec3 localCenter() const override { return center; }
  ShapeKey shapeKey(Vec3 scale) const override;
  void buildShape(Vec3 scale, BuiltShape& out) override;
  bool canJoinDynamicBody() const override { return false; }
  bool isController() const override { return true; }

 private:
  friend class PhysicsWorld;
  struct Hit {
    Ref<Component> collider;
    Ref<SceneObject> object;
    Vec3 point;
    Vec3 normal;
  };
  struct Sweep;  // one swept capsule, see character_controller.cpp
  struct SweepMemo;
  struct Shape {
    float radius, halfHeight;  // scaled; halfHeight of the whole capsule
  };
  Shape scaledShape() const;
  CollisionFlags moveOnce(PhysicsWorld& world, Vec3& centerPos, Vec3 motion, bool allowStep, Shape shape);
  void recoverFromPenetration(PhysicsWorld& world, Vec3& centerPos);
  Sweep cast(PhysicsWorld& world, const btVector3& from, const btVector3& to, uint32_t mask);
  void noteHit(const Sweep& sweep);
  void deliverHits(Vec3 motion);

  CollisionFlags flags_ = CollisionFlags::None;
  Vec3 velocity_;
  float fallSpeed_ = 0;
  std::vector<Hit> hits_;
  // The capsule grown by skinWidth, for sweeps and overlap recovery.
  std::unique_ptr<btCapsuleShape> sweepShape_;
  std::unique_ptr<btCollisionObject> probe_;
  Shape sweepShapeFor_{-1, -1};
  float sweepSkinFor_ = -1;
  std::unique_ptr<SweepMemo> memo_;
};

}  // namespace qv::phys
