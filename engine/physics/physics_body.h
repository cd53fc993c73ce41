#pragma once
// What the physics world keeps per Bullet collision object. Internal to the
// physics facility.
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/core/scene_object.h"
#include "engine/math/types.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/settled_pairs.h"

namespace qv::phys {

// A shape as a collider builds it, with the storage a triangle mesh needs.
struct BuiltShape {
  std::unique_ptr<btCollisionShape> shape;
  std::vector<btScalar> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  float volume = 0;  // for the centre of mass of a body of several shapes
};

// One Bullet collision object: a static or trigger collider, a character
// controller's capsule, or a rigidbody with the colliders that form it.
struct PhysicsBody {
  uint64_t serial = 0;        // never reused; names the body in pairs
  size_t index = 0;           // position in PhysicsWorld::bodies_
  SceneObject* owner = nullptr;
  Rigidbody* rigidbody = nullptr;      // null for a collider of its own
  // Bodies of one family never pair: a rigidbody with its own triggers, or
  // colliders of one object.
  const void* family = nullptr;
  std::vector<Collider*> colliders;    // compound children, in order
  std::vector<ShapeKey> keys;          // what each child was built from

  std::unique_ptr<btCollisionObject> object;  // a btRigidBody for rigidbodies
  std::unique_ptr<btCompoundShape> compound;
  std::vector<BuiltShape> shapes;
  std::unique_ptr<btEmptyShape> emptyShape;
  btTransform offset = btTransform::getIdentity();  // object pose -> body pose

  int layer = 0;
  bool trigger = false;
  bool dynamic = false;     // moved by the simulation
  bool controller = false;
  bool moved = false;       // a static collider that has moved: kinematic from now
  bool inWorld = false;

  // The owner's pose when last synced or written back.
  Vec3 lastPosition;
  Quat lastRotation;
  Vec3 lastScale{1, 1, 1};
  // The owner's world pose as last read, and its chain stamp then.
  uint64_t seenStamp = 0;
  Vec3 seenPosition, seenScale;
  Quat seenRotation;
  // The rigidbody settings in force.
  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true, freezeRotation = false, kinematic = false;

  // Anything that moves or can move, which triggers report.
  bool mover() const { return dynamic || controller || moved || rigidbody != nullptr; }
  btRigidBody* rigid() const { return rigidbody ? static_cast<btRigidBody*>(object.get()) : nullptr; }
  Collider* colliderAt(int child) const {
    if (colliders.empty()) return nullptr;
    return child >= 0 && size_t(child) < colliders.size() ? colliders[child] : colliders.front();
  }
  static PhysicsBody* of(const btCollisionObject* o) {
    return o ? static_cast<PhysicsBody*>(o->getUserPointer()) : nullptr;
  }
};

// Decides which pairs the broadphase keeps: the layer matrix, no pair within one
// body's own colliders, triggers only against movers, contacts only where
// something is dynamic.
struct PairFilter final : btOverlapFilterCallback {
  const uint32_t* matrix = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
  static bool wanted(const uint32_t* matrix, const PhysicsBody& a, const PhysicsBody& b);
};

struct PhysicsWorld::Internals {
  btDefaultCollisionConfiguration configuration;
  SettledDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &configuration};
  PairFilter filter;
  btSphereShape querySphere{1};
  btCapsuleShape queryCapsule{1, 1};
  btCollisionObject queryObject;
};

// Whether a query or sweep may see this body.
inline bool queryAccepts(const PhysicsBody* b, uint32_t layerMask, bool hitTriggers) {
  return b && ((layerMask >> b->layer) & 1u) && (hitTriggers || !b->trigger);
}

// The nearest hit of a swept convex shape, skipping what the query may not see
// and surfaces the shape moves away from or along.
struct SweepCallback final : btCollisionWorld::ClosestConvexResultCallback {
  uint32_t mask;
  bool triggers;
  const PhysicsBody* self;
  btVector3 direction;
  int child = -1;

  SweepCallback(const btVector3& from, const btVector3& to, uint32_t layerMask, bool hitTriggers,
                const PhysicsBody* skip)
      : ClosestConvexResultCallback(from, to), mask(layerMask), triggers(hitTriggers), self(skip),
        direction((to - from).normalized()) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const PhysicsBody* b = PhysicsBody::of(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b != self && queryAccepts(b, mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    if (n.dot(direction) > btScalar(-1e-4)) return m_closestHitFraction;
    int shapeChild = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    btScalar f = ClosestConvexResultCallback::addSingleResult(r, normalInWorldSpace);
    child = shapeChild;
    return f;
  }
};

template <class Fn>
void PhysicsWorld::forEachReceiver(SceneObject& object, CallbackBits callbacks, Fn&& fn) {
  if (size_t(deliverDepth_) >= receivers_.size()) receivers_.emplace_back();
  std::vector<Ref<Component>>& list = receivers_[deliverDepth_];
  list.clear();
  for (auto& c : object.components())
    if (c->overrides(callbacks)) list.push_back(Ref<Component>(c.get()));
  ++deliverDepth_;
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i].get();
    if (c && c->isActiveAndEnabled()) fn(*c);
  }
  --deliverDepth_;
}

}  // namespace qv::phys
