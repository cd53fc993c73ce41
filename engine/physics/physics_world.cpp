/*
 * Keeps a Bullet dynamics world in step with the colliders and rigidbodies of a scene, and answers
 * ray, sweep and overlap queries against it. Registering a component puts it on a pending list;
 * flushChanges turns that list into bodies and runs at the start of a step and before a query
 * looks at the world. A step then syncs owner poses in, simulates, writes dynamic poses back,
 * compares the touching pairs with those of the step before and delivers the callbacks. Pairs name
 * their bodies by serial, so they outlive a rebuild of the Bullet object behind a body. Removal
 * takes effect at once, because the component may be about to go away.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_types.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/rigidbody.h"

namespace qv::phys {

namespace {

// Contacts closer than this count as touching; Bullet keeps points a little
// apart from the surfaces so that resting bodies do not flicker.
constexpr btScalar kTouchDistance = 0.01f;

// A layer out of range counts as layer 0, which keeps later matrix lookups and shifts by the layer
// in bounds.
int clampLayer(int layer) { return layer >= 0 && layer < kLayerCount ? layer : 0; }

Vec3 scaled(Vec3 v, Vec3 s) { return {v.x * s.x, v.y * s.y, v.z * s.z}; }

btTransform poseOf(Vec3 position, Quat rotation) { return btTransform(safeRotation(rotation), toBt(position)); }

// The body's pose for its owner's pose. Controllers stay upright.
btTransform bodyPose(const PhysicsBody& b, Vec3 position, Quat rotation) {
  if (b.controller) {
    // The owner's rotation turns the offset around the owner but not the capsule itself. With a
    // center of (0, 1, 0) and the owner at (5, 0, 0), any yaw leaves the capsule upright at (5, 1,
    // 0).
    btQuaternion r = safeRotation(rotation);
    return btTransform(btQuaternion::getIdentity(), toBt(position) + quatRotate(r, b.offset.getOrigin()));
  }
  return poseOf(position, rotation) * b.offset;
}

// Bullet damps by (1 - d)^dt; drag slows by 1 / (1 + drag * dt) per step.
btScalar dampingFor(float drag, float dt) {
  if (!(drag > 0) || !(dt > 0)) return 0;
  // Solves (1 - d)^dt = 1 / (1 + drag * dt) for d. With drag 1 and dt 0.02, 1.02^-50 is about
  // 0.372, so d is about 0.628, and Bullet's 0.372^0.02 gives back 1 / 1.02 per step. The result
  // depends on dt, so a new step length means new damping.
  double perSecond = std::pow(1.0 + double(drag) * dt, -1.0 / dt);
  return btScalar(std::clamp(1.0 - perSecond, 0.0, 1.0));
}

// Zero, negative, infinite and NaN masses become 1, and tiny positive ones are raised to 0.0001.
// Bullet would take a mass of 0 for a static body.
float saneMass(float m) { return std::isfinite(m) && m > 1e-4f ? m : (std::isfinite(m) && m > 0 ? 1e-4f : 1.0f); }

// Collects ray hits in one of two ways: the nearest one into closest, or every accepted one into
// hits when all is set.
struct RayCallback final : btCollisionWorld::RayResultCallback {
  struct Hit {
    btScalar fraction;
    btVector3 normal;
    const btCollisionObject* object;
    int child;
  };
  uint32_t mask;
  bool triggers;
  bool all;
  Hit closest{};
  // Has to point at a vector before a ray test with all set, since hits are pushed without a null
  // check.
  std::vector<Hit>* hits = nullptr;

  RayCallback(uint32_t m, bool t, bool a) : mask(m), triggers(t), all(a) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return queryAccepts(PhysicsBody::of(static_cast<btCollisionObject*>(proxy->m_clientObject)), mask, triggers);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    // A ray that starts inside a collider does not hit it.
    if (r.m_hitFraction <= 0) return m_closestHitFraction;
    btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                     : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // For a compound body the index is the child's number. For a single mesh it is a triangle
    // number, and colliderAt falls back to the first collider when that is past the end of the
    // list.
    Hit h{r.m_hitFraction, n.safeNormalize(), r.m_collisionObject,
          r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1};
    // hasHit() tests this member, so it is set by hand because the base class's own result
    // handling is bypassed.
    m_collisionObject = r.m_collisionObject;
    if (all) {
      hits->push_back(h);
      // Leaving the fraction as it was keeps Bullet looking along the whole ray; the return
      // further down shortens the ray to the hit, so that farther ones are skipped.
      return m_closestHitFraction;
    }
    closest = h;
    m_closestHitFraction = r.m_hitFraction;
    return r.m_hitFraction;
  }
};

// Needs no null check on the body, because queryAccepts refuses objects without one. The fraction
// runs along the segment: 0.25 on a ray 10 long is a distance of 2.5.
RaycastHit toHit(const btVector3& from, const btVector3& to, const RayCallback::Hit& h) {
  RaycastHit out;
  const PhysicsBody* b = PhysicsBody::of(h.object);
  out.point = toQv(from.lerp(to, h.fraction));
  out.normal = toQv(h.normal);
  out.distance = float((to - from).length() * h.fraction);
  out.collider = b->colliderAt(h.child);
  out.object = out.collider ? &out.collider->object() : b->owner;
  out.rigidbody = b->rigidbody;
  return out;
}

// A ray's end points; false for a ray that cannot hit anything.
bool rayEnds(Vec3 origin, Vec3 direction, float maxDistance, btVector3& from, btVector3& to) {
  // Writing the test as !(maxDistance > 0) also turns away NaN. An infinite distance passes here
  // and is cut to kMaxQueryDistance below.
  if (!finite(origin) || !finite(direction) || !(maxDistance > 0)) return false;
  btVector3 d = toBt(direction);
  // A direction shorter than 1e-6 cannot be normalized reliably.
  if (d.length2() < btScalar(1e-12)) return false;
  from = toBt(origin);
  to = from + d.normalized() * std::min(maxDistance, kMaxQueryDistance);
  return true;
}

// Gathers the colliders that touch a probe object into out, each one once. With stopAtFirst, out
// doubles as the "found something" flag, so it must be empty when the test starts.
struct OverlapCallback final : btCollisionWorld::ContactResultCallback {
  uint32_t mask;
  bool triggers;
  const btCollisionObject* probe;
  std::vector<Collider*>* out;
  bool stopAtFirst;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    // Once something is found, refusing the remaining candidates here spares their narrowphase
    // work; the contact test itself goes on through them.
    if (stopAtFirst && !out->empty()) return false;
    return queryAccepts(PhysicsBody::of(static_cast<btCollisionObject*>(proxy->m_clientObject)), mask, triggers);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Bullet also reports points that are still slightly apart; a positive distance is a gap, not
    // an overlap.
    if (cp.getDistance() > 0) return 0;
    // Bullet may pass the two objects in either order, so the probe is recognised by its address
    // and the other side's index is the one used.
    bool probeFirst = w0->getCollisionObject() == probe;
    const PhysicsBody* b = PhysicsBody::of(probeFirst ? w1->getCollisionObject() : w0->getCollisionObject());
    if (!b) return 0;
    Collider* c = b->colliderAt(probeFirst ? index1 : index0);
    // One collider can produce several contact points, so it is looked up before being added.
    if (c && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
    return 0;
  }
};

}  // namespace

// ---------------------------------------------------------------- filter

bool PairFilter::wanted(const uint32_t* matrix, const PhysicsBody& a, const PhysicsBody& b) {
  // Two null families would compare equal and never pair, so a body needs its family set before it
  // enters the world; flushChanges does that when it creates one.
  if (&a == &b || a.family == b.family) return false;
  // Reading one row is enough because setLayerCollision keeps the matrix symmetric.
  if (!((matrix[a.layer] >> b.layer) & 1u)) return false;
  if (a.trigger && b.trigger) return false;
  if (a.trigger) return b.mover();
  if (b.trigger) return a.mover();
  // Without a dynamic side there is nothing for the solver to push, so a kinematic body against a
  // static wall, or a controller against the floor, makes no contact pair.
  return a.dynamic || b.dynamic;
}

// An object without a body behind it pairs with nothing, which is why insert() sets the user
// pointer before adding the object.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  const PhysicsBody* a = PhysicsBody::of(static_cast<btCollisionObject*>(p0->m_clientObject));
  const PhysicsBody* b = PhysicsBody::of(static_cast<btCollisionObject*>(p1->m_clientObject));
  return a && b && wanted(matrix, *a, *b);
}

// ---------------------------------------------------------------- life

PhysicsWorld& PhysicsWorld::of(World& world) { return world.state<PhysicsWorld>(); }

PhysicsWorld::PhysicsWorld(World& world) : world_(world), bt_(std::make_unique<Internals>()) {
  std::fill(std::begin(matrix_), std::end(matrix_), kAllLayers);
  // The filter reads the live matrix through this pointer, so later edits reach new pair decisions
  // without setting it again.
  bt_->filter.matrix = matrix_;
  bt_->dynamics.getPairCache()->setOverlapFilterCallback(&bt_->filter);
  bt_->dynamics.setGravity(toBt(gravity_));
  // Objects that sleep or never move keep their bounds; we update moved ones.
  bt_->dynamics.setForceUpdateAllAabbs(false);
  // dampingFor needs a positive step, and bodies may be built before the first step has set one.
  lastStep_ = world.time().fixedDeltaTime > 0 ? world.time().fixedDeltaTime : 0.02f;
  // The hook captures this, so the destructor has to remove it.
  hook_ = world.addHook(FramePhase::Physics, [this](World& w) { step(w.time().fixedDeltaTime); });
}

PhysicsWorld::~PhysicsWorld() {
  world_.removeHook(hook_);
  // Bullet holds plain pointers to the collision objects, so they leave its world before bodies_
  // frees them.
  for (auto& b : bodies_) takeOut(*b);
  for (Collider* c : registered_) {
    // Components can outlive this world. With physics_ null, the membership checks in
    // removeCollider and removeRigidbody return early and the reset indices are not used.
    c->physics_ = nullptr;
    c->body_ = nullptr;
    c->pending_ = false;
    c->registeredIndex_ = -1;
  }
  for (Rigidbody* r : registeredBodies_) {
    r->physics_ = nullptr;
    r->body_ = nullptr;
    r->pending_ = false;
    r->registeredIndex_ = -1;
  }
  bodies_.clear();
}

void PhysicsWorld::setGravity(Vec3 gravity) {
  gravity_ = gravity;
  bt_->dynamics.setGravity(toBt(gravity));
  // Bodies carry the flag that makes them ignore world gravity, so a new value has to be given to
  // each dynamic one through applySettings.
  for (auto& b : bodies_)
    if (b->dynamic) applySettings(*b);
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return;
  if (layersCollide(a, b) == collide) return;
  if (collide) {
    // Both rows change together to keep the matrix symmetric: joining layers 2 and 5 sets bit 5 in
    // row 2 and bit 2 in row 5.
    matrix_[a] |= 1u << b;
    matrix_[b] |= 1u << a;
  } else {
    matrix_[a] &= ~(1u << b);
    matrix_[b] &= ~(1u << a);
  }
  // The broadphase decided its pairs under the old matrix: insert again.
  for (auto& body : bodies_)
    if (body->layer == a || body->layer == b) rebuild(*body);
}

bool PhysicsWorld::layersCollide(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return (matrix_[a] >> b) & 1u;
}

// An invalid layer yields an empty mask, meaning it collides with nothing.
uint32_t PhysicsWorld::collisionMask(int layer) const {
  return layer >= 0 && layer < kLayerCount ? matrix_[layer] : 0;
}

// ---------------------------------------------------------------- registration

void PhysicsWorld::markPending(Collider* c) {
  // The flag keeps a collider in the list at most once, which removeCollider relies on when it
  // erases a single entry.
  if (!c->pending_) {
    c->pending_ = true;
    pendingColliders_.push_back(c);
  }
  dirty_ = true;
}

// Registers the collider without building anything; body_ stays null until the next flush decides
// whether it joins a rigidbody or stands alone.
void PhysicsWorld::addCollider(Collider* c) {
  if (c->physics_ == this) return;
  c->physics_ = this;
  c->registeredIndex_ = int(registered_.size());
  registered_.push_back(c);
  markPending(c);
}

void PhysicsWorld::removeCollider(Collider* c, bool notify) {
  if (c->physics_ != this) return;
  // A collider left in the list would be touched by the next flush after it is gone.
  if (c->pending_) {
    pendingColliders_.erase(std::find(pendingColliders_.begin(), pendingColliders_.end(), c));
    c->pending_ = false;
  }
  touchedScratch_.clear();
  detachCollider(c, touchedScratch_, notify);
  // A rigidbody that loses one of its colliders is rebuilt right away, so its compound holds no
  // shape of the removed one.
  for (PhysicsBody* b : touchedScratch_) rebuild(*b);
  // The last entry fills the gap, so removal needs no shifting. When c is itself the last, these
  // lines write c's own slot and index, so the reset to -1 has to come after them.
  Collider* last = registered_.back();
  registered_[c->registeredIndex_] = last;
  last->registeredIndex_ = c->registeredIndex_;
  registered_.pop_back();
  c->registeredIndex_ = -1;
  c->physics_ = nullptr;
  // Callbacks may call back into this world, so they run once the lists and indices are consistent
  // again.
  if (notify) deliverEvents();
}

void PhysicsWorld::addRigidbody(Rigidbody* r) {
  if (r->physics_ == this) return;
  r->physics_ = this;
  r->registeredIndex_ = int(registeredBodies_.size());
  registeredBodies_.push_back(r);
  r->pending_ = true;
  // The flush creates bodies for pending rigidbodies before it places colliders, so those queued
  // below find the new body.
  pendingRigidbodies_.push_back(r);
  dirty_ = true;
  // Its colliders may stand on their own so far; they join it at the flush.
  for (Collider* c : r->object().getComponentsInChildren<Collider>(true))
    if (c->physics_ == this) markPending(c);
}

void PhysicsWorld::removeRigidbody(Rigidbody* r, bool notify) {
  if (r->physics_ != this) return;
  if (r->pending_) {
    pendingRigidbodies_.erase(std::find(pendingRigidbodies_.begin(), pendingRigidbodies_.end(), r));
    r->pending_ = false;
  }
  if (PhysicsBody* b = r->body_) {
    // The colliders let go of the body before it is destroyed, so the next flush finds nothing to
    // detach and simply places them anew.
    for (Collider* c : b->colliders) c->body_ = nullptr;
    b->colliders.clear();
    destroyBody(b, notify);
  }
  Rigidbody* last = registeredBodies_.back();
  registeredBodies_[r->registeredIndex_] = last;
  last->registeredIndex_ = r->registeredIndex_;
  registeredBodies_.pop_back();
  r->registeredIndex_ = -1;
  r->physics_ = nullptr;
  // Its colliders (and triggers riding along) stand on their own now.
  for (Collider* c : r->object().getComponentsInChildren<Collider>(true))
    if (c->physics_ == this && !c->destroyPending()) markPending(c);
  if (notify) deliverEvents();
}

// The returned pointer stays valid while bodies_ grows, since the vector holds owning pointers,
// but the index changes when another body is removed. Serials only count up, so an old pair cannot
// match a newer body.
PhysicsBody* PhysicsWorld::createBody() {
  auto body = std::make_unique<PhysicsBody>();
  body->serial = nextSerial_++;
  body->index = bodies_.size();
  bodies_.push_back(std::move(body));
  return bodies_.back().get();
}

void PhysicsWorld::destroyBody(PhysicsBody* b, bool notify) {
  // Pairs end with the body; the exits go out with the next delivery.
  for (const Pair& p : pairs_)
    if (notify && (p.serialA == b->serial || p.serialB == b->serial)) events_.push_back({Phase::Exit, p});
  // Both the exits above and the waking here read pairs_, so they come before dropPairsOf clears
  // the entries.
  wakePartners(b->serial);
  dropPairsOf(b->serial);
  bt_->dispatcher.settled.forget(b->serial);
  takeOut(*b);
  for (Collider* c : b->colliders) c->body_ = nullptr;
  if (b->rigidbody) b->rigidbody->body_ = nullptr;
  // Swap with the last and pop: of four bodies, destroying index 1 moves the body at 3 to 1, and
  // its stored index must follow or its own removal would hit the wrong slot.
  size_t i = b->index;
  if (i + 1 != bodies_.size()) {
    std::swap(bodies_[i], bodies_.back());
    bodies_[i]->index = i;
  }
  bodies_.pop_back();
}

void PhysicsWorld::wakePartners(uint64_t serial) {
  // Bodies asleep on something that goes away or changes must notice.
  for (const Pair& p : pairs_) {
    // Works from the pairs found by the last step, and wakes partners that are dynamic; a partner
    // whose collider is gone gives a null reference and is passed over.
    if (p.serialA != serial && p.serialB != serial) continue;
    Component* other = (p.serialA == serial ? p.colliderB : p.colliderA).get();
    if (auto* c = dynamic_cast<Collider*>(other); c && c->body_ && c->body_->dynamic)
      c->body_->object->activate(true);
  }
}

void PhysicsWorld::dropPairsOf(uint64_t serial) {
  // remove_if keeps the remaining order, which the merge in gatherPairs depends on. Entries left
  // behind would also produce a second exit at the next step.
  pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                              [serial](const Pair& p) { return p.serialA == serial || p.serialB == serial; }),
               pairs_.end());
}

// Takes the collider off its body and leaves any rebuild to the caller through touched, so that
// several changes to one body cost one rebuild.
void PhysicsWorld::detachCollider(Collider* c, std::vector<PhysicsBody*>& touched, bool notify) {
  PhysicsBody* b = c->body_;
  if (!b) return;
  c->body_ = nullptr;
  auto it = std::find(b->colliders.begin(), b->colliders.end(), c);
  if (it != b->colliders.end()) b->colliders.erase(it);
  if (b->colliders.empty() && !b->rigidbody) {
    // The body is about to be freed, so it must not stay in the list the caller will rebuild.
    touched.erase(std::remove(touched.begin(), touched.end(), b), touched.end());
    destroyBody(b, notify);
  } else if (std::find(touched.begin(), touched.end(), b) == touched.end()) {
    touched.push_back(b);  // a rigidbody goes on without this collider
  }
}

void PhysicsWorld::flushChanges() {
  if (!dirty_) return;
  dirty_ = false;
  std::vector<PhysicsBody*>& touched = touchedScratch_;
  touched.clear();
  // Rigidbodies go first: the collider loop below joins colliders to r->body_, which has to exist
  // by then.
  for (Rigidbody* r : pendingRigidbodies_) {
    r->pending_ = false;
    PhysicsBody* b = createBody();
    b->owner = &r->object();
    b->rigidbody = r;
    b->family = r;
    r->body_ = b;
    touched.push_back(b);
  }
  pendingRigidbodies_.clear();
  for (Collider* c : pendingColliders_) {
    c->pending_ = false;
    // Each pending collider leaves its old body before being placed, so a changed trigger flag or
    // a new parent rigidbody needs no special handling. Exits queued here go out with the next
    // delivery.
    detachCollider(c, touched, true);
    Rigidbody* r = c->attachedRigidbody();
    // Triggers, and colliders that cannot join a dynamic body, get a body of their own even below
    // a rigidbody.
    if (r && r->body_ && !c->isTrigger && c->canJoinDynamicBody()) {
      r->body_->colliders.push_back(c);
      c->body_ = r->body_;
      if (std::find(touched.begin(), touched.end(), r->body_) == touched.end()) touched.push_back(r->body_);
    } else {
      PhysicsBody* b = createBody();
      b->owner = &c->object();
      b->colliders.push_back(c);
      // Sharing the rigidbody as family keeps its own triggers from reporting it. Without a
      // rigidbody the object is the family, so several colliders on one object ignore each other.
      b->family = r ? static_cast<const void*>(r) : static_cast<const void*>(&c->object());
      c->body_ = b;
      touched.push_back(b);
    }
  }
  pendingColliders_.clear();
  // Rebuilding waits until every collider has its place: a rigidbody that gains five colliders is
  // built once, not five times.
  for (PhysicsBody* b : touched) rebuild(*b);
  touched.clear();
}

// ---------------------------------------------------------------- building

void PhysicsWorld::rebuild(PhysicsBody& b) {
  // Velocities are saved here because the Bullet body is replaced; without that, changing a
  // collider's size would stop a moving body. The serial and pairs_ are kept as well, so a contact
  // that still holds after the rebuild is reported as stay, not as exit and enter.
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  if (btRigidBody* old = b.rigid()) {
    linear = old->getLinearVelocity();
    angular = old->getAngularVelocity();
  }
  wakePartners(b.serial);
  bt_->dispatcher.settled.forget(b.serial);
  // The object has to leave the world before it and its shapes are freed below.
  takeOut(b);

  SceneObject& owner = *b.owner;
  Vec3 position = owner.position();
  Quat rotation = owner.rotation();
  Vec3 scale = owner.lossyScale();
  b.lastPosition = position;
  b.lastRotation = rotation;
  b.lastScale = scale;
  b.layer = clampLayer(owner.layer());
  b.keys.clear();

  // The old object still points at the old shapes: drop it before them.
  std::unique_ptr<btCollisionObject> oldObject = std::move(b.object);
  oldObject.reset();
  b.compound.reset();
  b.shapes.clear();

  btCollisionShape* shape = nullptr;
  if (!b.rigidbody) {
    // A body without a rigidbody has exactly one collider: flushChanges gives it one, and
    // detachCollider destroys the body when that one leaves.
    Collider* c = b.colliders.front();
    b.controller = c->isController();
    // A controller's isTrigger is ignored; syncBody skips the comparison for controllers to match.
    b.trigger = !b.controller && c->isTrigger;
    b.dynamic = false;
    b.shapes.emplace_back();
    c->buildShape(scale, b.shapes.back());
    b.keys.push_back(c->shapeKey(scale));
    // The center scales with the object: (0, 1, 0) at scale 2 gives an offset of (0, 2, 0).
    b.offset = btTransform(btQuaternion::getIdentity(), toBt(scaled(c->localCenter(), scale)));
    shape = b.shapes.back().shape.get();
    if (!shape) {
      // A shape that could not be built is replaced by an empty one, so the rest of the code can
      // count on a valid object and shape.
      if (!b.emptyShape) b.emptyShape = std::make_unique<btEmptyShape>();
      shape = b.emptyShape.get();
    }
    b.object = std::make_unique<btCollisionObject>();
    b.object->setCollisionShape(shape);
    // With this flag Bullet still finds the contacts that trigger events are made from, but does
    // not push anything apart.
    int flags = b.trigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0;
    if (b.controller || b.moved) {
      b.object->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
      b.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
      b.object->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
      // Marked as sleeping, a static object is left out of Bullet's own bounds updates; syncBody
      // refreshes them when needed.
      b.object->setActivationState(ISLAND_SLEEPING);
    }
    b.object->setWorldTransform(bodyPose(b, position, rotation));
  } else {
    Rigidbody& r = *b.rigidbody;
    b.kinematic = r.isKinematic;
    b.dynamic = !r.isKinematic;
    b.trigger = false;
    b.controller = false;
    // Children are placed relative to the owner, so each collider's world pose is brought back
    // through this inverse.
    btTransform toLocal = poseOf(position, rotation).inverse();
    std::vector<btTransform> locals;
    locals.reserve(b.colliders.size());
    // colliders, keys, shapes and locals run in parallel, and a compound child's number is what
    // colliderAt receives from hits and contacts. An entry skipped here would shift the rest,
    // hence the empty shape for a failed build.
    for (Collider* c : b.colliders) {
      Vec3 childScale = &c->object() == &owner ? scale : c->object().lossyScale();
      b.shapes.emplace_back();
      c->buildShape(childScale, b.shapes.back());
      if (!b.shapes.back().shape) b.shapes.back().shape = std::make_unique<btEmptyShape>();
      b.keys.push_back(c->shapeKey(childScale));
      btTransform centre(btQuaternion::getIdentity(), toBt(scaled(c->localCenter(), childScale)));
      if (&c->object() == &owner) locals.push_back(centre);
      else locals.push_back(toLocal * poseOf(c->object().position(), c->object().rotation()) * centre);
    }
    if (b.colliders.empty()) {
      if (!b.emptyShape) b.emptyShape = std::make_unique<btEmptyShape>();
      shape = b.emptyShape.get();
      b.offset.setIdentity();
    } else if (b.colliders.size() == 1) {
      // One shape: the body sits at its centre.
      shape = b.shapes.front().shape.get();
      b.offset = locals.front();
    } else {
      // Bullet takes a body's origin as its centre of mass, so that centre is worked out from the
      // volumes: volume 1 at x = 0 and volume 3 at x = 4 give x = 3. The children then sit at -3
      // and +1, and the offset puts the whole back over the owner. With no volume at all, the
      // plain average of the centres serves.
      btVector3 com(0, 0, 0);
      btScalar total = 0;
      for (size_t i = 0; i < locals.size(); ++i) {
        com += locals[i].getOrigin() * b.shapes[i].volume;
        total += b.shapes[i].volume;
      }
      if (total > 0) {
        com /= total;
      } else {
        com.setZero();
        for (const btTransform& t : locals) com += t.getOrigin();
        com /= btScalar(locals.size());
      }
      b.compound = std::make_unique<btCompoundShape>(false, int(locals.size()));
      for (size_t i = 0; i < locals.size(); ++i)
        b.compound->addChildShape(btTransform(locals[i].getBasis(), locals[i].getOrigin() - com),
                                  b.shapes[i].shape.get());
      shape = b.compound.get();
      b.offset = btTransform(btQuaternion::getIdentity(), com);
    }
    b.mass = saneMass(r.mass);
    // Bullet wants mass 0 for a body that forces do not move; the kinematic flag is added further
    // down.
    btScalar mass = b.dynamic ? b.mass : 0;
    btVector3 inertia(0, 0, 0);
    if (b.dynamic) {
      // Without colliders there is no shape to derive inertia from, so each axis gets a tenth of
      // the mass: 0.5 for a mass of 5.
      if (b.colliders.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);
      else shape->calculateLocalInertia(mass, inertia);
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    auto body = std::make_unique<btRigidBody>(info);
    body->setWorldTransform(bodyPose(b, position, rotation));
    body->setInterpolationWorldTransform(body->getWorldTransform());
    if (b.dynamic) {
      body->setLinearVelocity(linear);
      body->setAngularVelocity(angular);
      body->setSleepingThresholds(0.1f, 0.1f);
    } else {
      body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
      body->setActivationState(DISABLE_DEACTIVATION);
    }
    // applySettings reaches the Bullet body through b.object, so the body is stored first.
    b.object = std::move(body);
    applySettings(b);
  }
  insert(b);
}

void PhysicsWorld::applySettings(PhysicsBody& b) {
  btRigidBody* body = b.rigid();
  if (!body) return;
  Rigidbody& r = *b.rigidbody;
  // The values are remembered as in force, and syncBody compares them with the component to notice
  // edits to its plain fields.
  b.drag = r.drag;
  b.angularDrag = r.angularDrag;
  b.useGravity = r.useGravity;
  b.freezeRotation = r.freezeRotation;
  body->setDamping(dampingFor(r.drag, lastStep_), dampingFor(r.angularDrag, lastStep_));
  // Otherwise Bullet would overwrite the gravity set on the next line when the body is added to
  // the world, and useGravity would have no effect.
  body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body->setGravity(r.useGravity && b.dynamic ? toBt(gravity_) : btVector3(0, 0, 0));
  body->setAngularFactor(r.freezeRotation ? 0 : 1);
}

void PhysicsWorld::takeOut(PhysicsBody& b) {
  // A freshly created body has no object yet, so rebuild can call this on it only because of the
  // check.
  if (b.inWorld) {
    bt_->dynamics.removeCollisionObject(b.object.get());
    ++structure_;
  }
  b.inWorld = false;
}

void PhysicsWorld::insert(PhysicsBody& b) {
  ++structure_;
  // Adding an object can already ask the pair filter about it, and the filter finds the body
  // through this pointer.
  b.object->setUserPointer(&b);
  if (btRigidBody* body = b.rigid()) {
    // Group and mask are the same for everything: the layer tests in PairFilter and in the query
    // callbacks take the place of Bullet's own.
    bt_->dynamics.addRigidBody(body, 1, -1);
  } else {
    bt_->dynamics.addCollisionObject(b.object.get(), 1, -1);
  }
  b.inWorld = true;
}

// ---------------------------------------------------------------- stepping

void PhysicsWorld::syncBody(PhysicsBody& b, bool force) {
  SceneObject& owner = *b.owner;
  bool needsRebuild = clampLayer(owner.layer()) != b.layer;
  // Most colliders never move: their pose is read again only after a change.
  if (const uint64_t stamp = owner.chainStamp(); stamp != b.seenStamp) {
    b.seenStamp = stamp;
    b.seenPosition = owner.position();
    b.seenRotation = owner.rotation();
    b.seenScale = owner.lossyScale();
  }
  const Vec3 position = b.seenPosition;
  const Quat rotation = b.seenRotation;
  const Vec3 ownerScale = b.seenScale;
  // writeBack stores the pose it wrote as the last one, so a difference here means that something
  // else moved the object.
  bool moved = force || !(position == b.lastPosition) || !(rotation == b.lastRotation);
  if (b.rigidbody) {
    Rigidbody& r = *b.rigidbody;
    // Kinematic state and mass go into the construction of the Bullet body, so they need a
    // rebuild, while the settings below can be changed in place. The mass is compared after
    // saneMass because b.mass holds that result; a raw 0 against the stored 1 would rebuild at
    // every sync.
    if (r.isKinematic != b.kinematic || saneMass(r.mass) != b.mass) needsRebuild = true;
    else if (r.drag != b.drag || r.angularDrag != b.angularDrag || r.useGravity != b.useGravity ||
             r.freezeRotation != b.freezeRotation)
      applySettings(b);
    for (size_t i = 0; i < b.colliders.size() && !needsRebuild; ++i) {
      Collider* c = b.colliders[i];
      Vec3 s = &c->object() == &owner ? ownerScale : c->object().lossyScale();
      if (c->isTrigger) markPending(c);  // a trigger stands on its own
      else if (!(c->shapeKey(s) == b.keys[i])) needsRebuild = true;
    }
  } else {
    Collider* c = b.colliders.front();
    if (!b.controller && c->isTrigger != b.trigger) {
      // Joins or leaves its rigidbody: the list of changes decides where it goes.
      markPending(c);
      return;
    }
    // The key covers what the shape depends on, so edits to plain fields and scale changes show up
    // here without any notification.
    if (!(c->shapeKey(ownerScale) == b.keys.front())) needsRebuild = true;
  }
  if (moved && !needsRebuild) {
    btCollisionObject* o = b.object.get();
    o->setWorldTransform(bodyPose(b, position, rotation));
    if (b.dynamic) {
      // Someone set the transform of a dynamic body: teleport it.
      o->setInterpolationWorldTransform(o->getWorldTransform());
      o->activate(true);
    } else if (!b.rigidbody && !b.controller && !b.moved) {
      // A static collider that moves is kinematic from now on, so that it
      // wakes what it pushes and triggers see it.
      b.moved = true;
      // The rebuild reads the owner's new pose itself and, with moved set, takes the kinematic
      // branch; moved is not cleared again.
      needsRebuild = true;
    }
    // Bullet updates the bounds of active objects itself when it steps.
    if (b.inWorld && !needsRebuild && !(stepping_ && o->isActive())) bt_->dynamics.updateSingleAabb(o);
    b.lastPosition = position;
    b.lastRotation = rotation;
  }
  if (needsRebuild) rebuild(b);
}

// The first flush gives new components their bodies, and the second places colliders that syncBody
// has queued, such as one whose isTrigger was switched. syncBody does not add or remove bodies, so
// the loop over bodies_ stays valid.
void PhysicsWorld::syncTransforms() {
  flushChanges();
  for (size_t i = 0; i < bodies_.size(); ++i) syncBody(*bodies_[i], false);
  flushChanges();
}

void PhysicsWorld::step(float dt) {
  // Also refuses NaN, which a test for dt <= 0 would let through.
  if (!(dt > 0)) return;
  if (dt != lastStep_) {
    lastStep_ = dt;
    // Damping was derived from the old step length, so it is worked out again for every rigidbody.
    for (auto& b : bodies_) applySettings(*b);
  }
  stepping_ = true;
  syncTransforms();
  stepping_ = false;
  // With zero substeps Bullet advances once by exactly dt, keeping no leftover time and
  // interpolating nothing.
  bt_->dynamics.stepSimulation(dt, 0, dt);
  bt_->dispatcher.settled.endStep();
  // Poses are written back before events go out, so callbacks see the objects where this step left
  // them.
  writeBack();
  gatherPairs();
  deliverEvents();
}

void PhysicsWorld::writeBack() {
  for (auto& bp : bodies_) {
    PhysicsBody& b = *bp;
    if (!b.dynamic || !b.inWorld) continue;
    btRigidBody* body = b.rigid();
    // A sleeping body has not moved, so its owner's transform is left untouched.
    if (!body->isActive()) continue;
    // Undoes bodyPose: the body pose is the owner's pose times the offset, so multiplying by the
    // inverse offset gives the owner's pose again.
    btTransform t = body->getWorldTransform() * b.offset.inverse();
    b.owner->setPositionAndRotation(toQv(t.getOrigin()), toQv(t.getRotation()));
    // Read back what the transform holds, so that only a real change teleports.
    b.lastPosition = b.owner->position();
    b.lastRotation = b.owner->rotation();
  }
}

void PhysicsWorld::gatherPairs() {
  current_.clear();
  btCollisionDispatcher& dispatcher = bt_->dispatcher;
  int count = dispatcher.getNumManifolds();
  for (int i = 0; i < count; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int points = m->getNumContacts();
    // Bullet keeps a manifold while two bounds overlap, so one without points is merely a near
    // miss.
    if (points == 0) continue;
    PhysicsBody* a = PhysicsBody::of(m->getBody0());
    PhysicsBody* b = PhysicsBody::of(m->getBody1());
    if (!a || !b) continue;
    bool trigger = a->trigger || b->trigger;
    int deepest = 0;
    for (int p = 1; p < points; ++p)
      if (m->getContactPoint(p).getDistance() < m->getContactPoint(deepest).getDistance()) deepest = p;
    const btManifoldPoint& pt = m->getContactPoint(deepest);
    // Solid contacts 0.005 apart still count as touching, while a trigger has to be reached or
    // overlapped.
    if (pt.getDistance() > (trigger ? 0 : kTouchDistance)) continue;

    Pair pair;
    pair.trigger = trigger;
    btVector3 point = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
    btVector3 normal = pt.m_normalWorldOnB;  // from body1 towards body0
    auto velocityAt = [&point](const PhysicsBody* body) {
      const btRigidBody* r = body->rigid();
      // Takes the velocity at the contact point, so spin counts too; a body without a rigidbody
      // counts as standing still.
      return r ? r->getVelocityInLocalPoint(point - r->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    };
    btVector3 relative = velocityAt(b) - velocityAt(a);
    int indexA = pt.m_index0, indexB = pt.m_index1;
    // Ordering by serial gives a pair the same key whichever way round Bullet lists it. Everything
    // with a direction or a side must flip along: the child indices, the normal and the relative
    // velocity.
    if (a->serial > b->serial) {
      std::swap(a, b);
      std::swap(indexA, indexB);
      normal = -normal;
      relative = -relative;
    }
    pair.serialA = a->serial;
    pair.serialB = b->serial;
    pair.objectA = a->owner;
    pair.objectB = b->owner;
    pair.colliderA = a->colliderAt(indexA);
    pair.colliderB = b->colliderAt(indexB);
    pair.point = toQv(point);
    pair.normal = toQv(normal);
    pair.relativeVelocity = toQv(relative);
    current_.push_back(pair);
  }
  std::sort(current_.begin(), current_.end());
  // Compound bodies may touch through several manifolds: one pair each.
  current_.erase(std::unique(current_.begin(), current_.end(),
                             [](const Pair& x, const Pair& y) { return x.serialA == y.serialA && x.serialB == y.serialB; }),
                 current_.end());

  // Walks the old and new lists together, both in the same order. Old {1-2, 1-5} against new {1-5,
  // 2-3} gives exit 1-2, stay 1-5 and enter 2-3. The exit uses the old pair's data, as there is no
  // new contact to describe.
  size_t i = 0, j = 0;
  while (i < pairs_.size() || j < current_.size()) {
    if (j == current_.size() || (i < pairs_.size() && pairs_[i] < current_[j])) {
      events_.push_back({Phase::Exit, pairs_[i++]});
    } else if (i == pairs_.size() || current_[j] < pairs_[i]) {
      events_.push_back({Phase::Enter, current_[j++]});
    } else {
      events_.push_back({Phase::Stay, current_[j]});
      ++i;
      ++j;
    }
  }
  // The new pairs become the reference for the next step, and the old vector is reused as scratch
  // space.
  std::swap(pairs_, current_);
}

// ---------------------------------------------------------------- callbacks

void PhysicsWorld::deliverEvents() {
  if (delivering_) return;  // the running delivery picks up what was added
  delivering_ = true;
  for (size_t i = 0; i < events_.size(); ++i) {
    // Copied, because adding events can move the vector's storage while the callbacks still use
    // this one.
    Event e = events_[i];  // a callback may add events
    deliver(e);
  }
  events_.clear();
  delivering_ = false;
}

void PhysicsWorld::deliver(const Event& e) {
  SceneObject* objectA = e.pair.objectA.get();
  SceneObject* objectB = e.pair.objectB.get();
  Component* colliderA = e.pair.colliderA.get();
  Component* colliderB = e.pair.colliderB.get();
  // If an object or collider of the pair is gone by now, the event is dropped for both sides.
  if (!objectA || !objectB || !colliderA || !colliderB) return;
  Phase phase = e.phase;
  // One side's callbacks go to `self`, about `other`; sign flips the contact for B.
  auto sendTo = [&](SceneObject& self, SceneObject& otherObject, Component& other, float sign) {
    if (e.pair.trigger) {
      forEachReceiver(self, phase == Phase::Stay ? kTriggerStayCallback : kTriggerCallbacks, [&](Component& c) {
        switch (phase) {
          case Phase::Enter: c.onTriggerEnter(other); break;
          case Phase::Stay: c.onTriggerStay(other); break;
          case Phase::Exit: c.onTriggerExit(other); break;
        }
      });
      return;
    }
    // From either side the normal points towards the receiver, and the velocity is that of the
    // other minus its own; hence both change sign for B.
    Collision collision{&otherObject, &other, e.pair.point, e.pair.normal * sign, e.pair.relativeVelocity * sign};
    forEachReceiver(self, phase == Phase::Stay ? kCollisionStayCallback : kCollisionCallbacks, [&](Component& c) {
      switch (phase) {
        case Phase::Enter: c.onCollisionEnter(collision); break;
        case Phase::Stay: c.onCollisionStay(collision); break;
        case Phase::Exit: c.onCollisionExit(collision); break;
      }
    });
  };
  sendTo(*objectA, *objectB, *colliderB, 1);
  // A's callbacks may have freed something of either side.
  objectA = e.pair.objectA.get();
  objectB = e.pair.objectB.get();
  colliderA = e.pair.colliderA.get();
  if (!objectA || !objectB || !colliderA) return;
  sendTo(*objectB, *objectA, *colliderA, -1);
}

// ---------------------------------------------------------------- queries

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                                QueryTriggers triggers) {
  btVector3 from, to;
  if (!rayEnds(origin, direction, maxDistance, from, to)) return std::nullopt;
  // Builds bodies for components added since the last step, so that the ray can hit them.
  flushChanges();
  RayCallback cb(layerMask, hitsTriggers(triggers), false);
  bt_->dynamics.rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return toHit(from, to, cb.closest);
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction, float maxDistance, uint32_t layerMask,
                                                 QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  btVector3 from, to;
  if (!rayEnds(origin, direction, maxDistance, from, to)) return out;
  flushChanges();
  std::vector<RayCallback::Hit> hits;
  RayCallback cb(layerMask, hitsTriggers(triggers), true);
  cb.hits = &hits;
  bt_->dynamics.rayTest(from, to, cb);
  out.reserve(hits.size());
  for (const auto& h : hits) out.push_back(toHit(from, to, h));
  // Bullet reports hits in the order of its tree, not by distance; the stable sort leaves hits at
  // equal distance in the order they came.
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  return out;
}

std::optional<RaycastHit> PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   uint32_t layerMask, QueryTriggers triggers) {
  btVector3 from, to;
  // The radius needs its own finite test, since an infinite one passes the comparison with 0.
  if (!rayEnds(origin, direction, maxDistance, from, to) || !(radius > 0) || !std::isfinite(radius))
    return std::nullopt;
  flushChanges();
  btSphereShape sphere(radius);
  SweepCallback cb(from, to, layerMask, hitsTriggers(triggers), nullptr);
  bt_->dynamics.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                btTransform(btQuaternion::getIdentity(), to), cb, 0);
  if (!cb.hasHit()) return std::nullopt;
  const PhysicsBody* b = PhysicsBody::of(cb.m_hitCollisionObject);
  RaycastHit out;
  out.point = toQv(cb.m_hitPointWorld);
  out.normal = toQv(cb.m_hitNormalWorld.normalized());
  // This is how far the sphere's centre travels, not the distance to the hit point: with radius
  // 0.5, a wall 10 ahead is hit at 9.5.
  out.distance = float((to - from).length() * cb.m_closestHitFraction);
  out.collider = b->colliderAt(cb.child);
  out.object = out.collider ? &out.collider->object() : b->owner;
  out.rigidbody = b->rigidbody;
  return out;
}

void PhysicsWorld::overlap(btCollisionObject& probe, uint32_t layerMask, QueryTriggers triggers,
                           std::vector<Collider*>& out, bool stopAtFirst) {
  // The probe is not part of the world and exists for this one test; results are added to out.
  flushChanges();
  OverlapCallback cb;
  cb.mask = layerMask;
  cb.triggers = hitsTriggers(triggers);
  cb.probe = &probe;
  cb.out = &out;
  cb.stopAtFirst = stopAtFirst;
  bt_->dynamics.contactTest(&probe, cb);
}

void PhysicsWorld::sphereOverlap(Vec3 center, float radius, uint32_t layerMask, QueryTriggers triggers,
                                 std::vector<Collider*>& out, bool stopAtFirst) {
  if (!finite(center) || !(radius > 0) || !std::isfinite(radius)) return;
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(center)));
  overlap(probe, layerMask, triggers, out, stopAtFirst);
}

void PhysicsWorld::capsuleOverlap(Vec3 p0, Vec3 p1, float radius, uint32_t layerMask, QueryTriggers triggers,
                                  std::vector<Collider*>& out, bool stopAtFirst) {
  if (!finite(p0) || !finite(p1) || !(radius > 0) || !std::isfinite(radius)) return;
  btVector3 a = toBt(p0), b = toBt(p1);
  btVector3 axis = b - a;
  // Bullet's capsule height is the distance between the cap centres, which is what p0 and p1 are.
  // Points 2 apart with radius 0.5 make a capsule 3 long overall.
  btScalar between = axis.length();
  // Bullet's capsule runs along Y and is turned onto the axis. When the points coincide there is
  // no axis to divide out, and the shape is in effect a sphere.
  btQuaternion turn = between > btScalar(1e-6) ? shortestArcQuat(btVector3(0, 1, 0), axis / between)
                                               : btQuaternion::getIdentity();
  btCapsuleShape capsule(radius, between);
  btCollisionObject probe;
  probe.setCollisionShape(&capsule);
  probe.setWorldTransform(btTransform(turn, (a + b) * 0.5f));
  overlap(probe, layerMask, triggers, out, stopAtFirst);
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, uint32_t layerMask,
                                                   QueryTriggers triggers) {
  std::vector<Collider*> out;
  sphereOverlap(center, radius, layerMask, triggers, out, false);
  return out;
}

std::vector<Collider*> PhysicsWorld::overlapCapsule(Vec3 p0, Vec3 p1, float radius, uint32_t layerMask,
                                                    QueryTriggers triggers) {
  std::vector<Collider*> out;
  capsuleOverlap(p0, p1, radius, layerMask, triggers, out, false);
  return out;
}

// Asks for a single collider, which is enough for a yes or no; invalid input leaves the list empty
// and so answers false.
bool PhysicsWorld::checkSphere(Vec3 center, float radius, uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  sphereOverlap(center, radius, layerMask, triggers, out, true);
  return !out.empty();
}

bool PhysicsWorld::checkCapsule(Vec3 p0, Vec3 p1, float radius, uint32_t layerMask, QueryTriggers triggers) {
  std::vector<Collider*> out;
  capsuleOverlap(p0, p1, radius, layerMask, triggers, out, true);
  return !out.empty();
}

}  // namespace qv::phys
