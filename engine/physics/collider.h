#pragma once
// Colliders: the shapes a scene object has in the physics world. A collider
// without a rigidbody is static and follows its object's transform (a static
// collider that moves is treated as kinematic from then on); colliders of an
// object with a Rigidbody (on it or on a parent) form that body. Trigger
// colliders take no part in contacts and report overlaps instead.
//
// Fields are plain and may be changed at any time; the physics world picks up
// the change at its next step or query.
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/types.h"

namespace qv::phys {

class PhysicsWorld;
class Rigidbody;
struct PhysicsBody;
struct BuiltShape;

// Bit-exact summary of what a collider's shape depends on; a change rebuilds it.
struct ShapeKey {
  float values[12] = {};
  uint32_t extra = 0;
  bool operator==(const ShapeKey& other) const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;

  // The enabled rigidbody this collider belongs to, or null (static collider).
  Rigidbody* attachedRigidbody() const;
  // The physics world while the collider is registered (active and enabled).
  PhysicsWorld* physicsWorld() const { return physics_; }

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  ~Collider() override;

 protected:
  friend class PhysicsWorld;
  friend struct PhysicsBody;
  // The shape's offset from the object, in the object's local space.
  virtual Vec3 localCenter() const { return {}; }
  virtual ShapeKey shapeKey(Vec3 scale) const = 0;
  // Builds the shape at the object's scale; out.shape stays null for a shape
  // that cannot be built (an error line says why).
  virtual void buildShape(Vec3 scale, BuiltShape& out) = 0;
  // Mesh colliders cannot move as part of a dynamic body.
  virtual bool canJoinDynamicBody() const { return true; }
  virtual bool isController() const { return false; }
  PhysicsBody* builtBody() const { return body_; }

 private:
  PhysicsWorld* physics_ = nullptr;
  PhysicsBody* body_ = nullptr;  // null until the world builds it
  int registeredIndex_ = -1;     // position in the world's list of colliders
  bool pending_ = false;         // waits in the world's list of changes
};

class BoxCollider final : public Collider {
 public:
  Vec3 center;
  Vec3 size{1, 1, 1};

 protected:
  Vec3 localCenter() const override { return center; }
  ShapeKey shapeKey(Vec3 scale) const override;
  void buildShape(Vec3 scale, BuiltShape& out) override;
};

class CapsuleCollider final : public Collider {
 public:
  enum Axis { X = 0, Y = 1, Z = 2 };
  Vec3 center;
  float radius = 0.5f;
  float height = 2.0f;  // end to end, including both caps
  int direction = Y;    // the axis the capsule's length runs along

 protected:
  Vec3 localCenter() const override { return center; }
  ShapeKey shapeKey(Vec3 scale) const override;
  void buildShape(Vec3 scale, BuiltShape& out) override;
};

// A static triangle mesh: vertices in the object's local space and three
// indices per triangle.
class MeshCollider final : public Collider {
 public:
  std::vector<Vec3> vertices;
  std::vector<int> indices;

  // Call after editing vertices or indices in place with unchanged sizes.
  void meshChanged() { ++revision_; }

 protected:
  ShapeKey shapeKey(Vec3 scale) const override;
  void buildShape(Vec3 scale, BuiltShape& out) override;
  bool canJoinDynamicBody() const override { return false; }

 private:
  uint32_t revision_ = 0;
};

}  // namespace qv::phys
