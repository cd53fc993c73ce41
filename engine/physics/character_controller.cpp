#include "engine/physics/character_controller.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/physics/bullet_types.h"
#include "engine/physics/physics_body.h"

namespace qv::phys {

namespace {

// Room left between the grown capsule and what it stops at, so that the next
// sweep does not start in contact.
constexpr btScalar kContactOffset = 0.002f;
// How far below the feet the ground still counts as touched.
constexpr btScalar kGroundProbe = 0.01f;
constexpr int kSlideIterations = 4;
// Contacts whose normal points down at least this much are ceilings.
constexpr btScalar kCeilingNormal = -0.5f;

const btVector3 kUp(0, 1, 0);

}  // namespace

struct CharacterController::Sweep {
  bool hit = false;
  btVector3 normal{0, 0, 0};
  btVector3 point{0, 0, 0};
  const PhysicsBody* body = nullptr;
  int child = -1;
  btScalar fraction = 1;  // of the way from the start to the end
  btScalar distance = 0;
};

// The last few casts and their answers. A cast depends on nothing but its
// ends, the capsule, the mask and the bodies the broadphase offers it, in the
// order it offers them, with their poses and shapes. So when the same cast
// finds the same bodies in the same order at the same poses, and no body has
// been put in or taken out since (a rebuild does both), the answer is the
// same: a character standing still is answered without the narrow phase. A
// few are kept, since one at rest may step between a few positions a rounding
// apart.
struct CharacterController::SweepMemo {
  struct Candidate {
    const btCollisionObject* object;
    PoseBits pose;
    bool operator==(const Candidate& o) const { return object == o.object && pose == o.pose; }
  };
  // Lists the bodies a cast would test, in its order, and tests none.
  struct Lister final : btCollisionWorld::ConvexResultCallback {
    const SweepCallback& filter;
    std::vector<Candidate>& out;
    Lister(const SweepCallback& f, std::vector<Candidate>& o) : filter(f), out(o) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      if (filter.needsCollision(proxy)) {
        auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        out.push_back({o, PoseBits::of(o->getWorldTransform())});
      }
      return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult&, bool) override { return 1; }
  };
  struct Key {
    btVector3 from, to;
    const btConvexShape* shape;
    uint32_t mask;
    const PhysicsBody* self;
    uint64_t structure;  // PhysicsWorld::structureRevision()
    bool operator==(const Key& o) const {
      return sameBits(from, o.from) && sameBits(to, o.to) && shape == o.shape && mask == o.mask && self == o.self &&
             structure == o.structure;
    }
  };
  struct Slot {
    bool used = false;
    bool listed = false;  // candidates are what the cast saw, and answer holds for them
    Key key{};
    std::vector<Candidate> candidates;
    Sweep answer;
  };
  std::array<Slot, 4> slots;
  size_t next = 0;  // the slot a new cast takes, oldest first
  std::vector<Candidate> seen;
};

CharacterController::CharacterController() = default;
CharacterController::~CharacterController() = default;

ShapeKey CharacterController::shapeKey(Vec3 scale) const {
  ShapeKey k;
  const float v[] = {center.x, center.y, center.z, radius, height, scale.x, scale.y, scale.z};
  std::copy(std::begin(v), std::end(v), k.values);
  return k;
}

CharacterController::Shape CharacterController::scaledShape() const {
  Vec3 s = object().lossyScale();
  auto sane = [](float v) { return std::isfinite(v) ? std::fabs(v) : 0.0f; };
  float r = std::max(sane(radius) * std::max(sane(s.x), sane(s.z)), 0.001f);
  float half = std::max(sane(height) * sane(s.y) * 0.5f, r);
  return {r, half};
}

void CharacterController::buildShape(Vec3, BuiltShape& out) {
  Shape s = scaledShape();
  out.volume = float(M_PI) * s.radius * s.radius * (2 * (s.halfHeight - s.radius) + s.radius * 4.0f / 3.0f);
  out.shape = std::make_unique<btCapsuleShape>(s.radius, 2 * (s.halfHeight - s.radius));
}

namespace {

// The deepest overlap of the probe with anything solid it may touch.
struct PenetrationCallback final : btCollisionWorld::ContactResultCallback {
  const btCollisionObject* probe;
  const PhysicsBody* self;
  uint32_t mask;
  btScalar deepest = 0;
  btVector3 normal{0, 0, 0};

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const PhysicsBody* b = PhysicsBody::of(static_cast<btCollisionObject*>(proxy->m_clientObject));
    return b != self && queryAccepts(b, mask, false);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (cp.getDistance() < deepest) {
      deepest = cp.getDistance();
      normal = w0->getCollisionObject() == probe ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
    }
    return 0;
  }
};

}  // namespace

void CharacterController::recoverFromPenetration(PhysicsWorld& world, Vec3& centerPos) {
  for (int i = 0; i < 4; ++i) {
    probe_->setWorldTransform(btTransform(btQuaternion::getIdentity(), toBt(centerPos)));
    PenetrationCallback cb;
    cb.probe = probe_.get();
    cb.self = builtBody();
    cb.mask = world.collisionMask(object().layer());
    world.internals().dynamics.contactTest(probe_.get(), cb);
    if (cb.deepest > btScalar(-1e-4) || cb.normal.length2() < btScalar(1e-8)) return;
    centerPos += toQv(cb.normal.normalized() * (-cb.deepest + kContactOffset));
  }
}

void CharacterController::noteHit(const Sweep& s) {
  Collider* c = s.body ? s.body->colliderAt(s.child) : nullptr;
  if (!c) return;
  for (const Hit& h : hits_)
    if (h.collider.get() == c) return;
  hits_.push_back({Ref<Component>(c), Ref<SceneObject>(&c->object()), toQv(s.point), toQv(s.normal)});
}

CharacterController::Sweep CharacterController::cast(PhysicsWorld& world, const btVector3& from, const btVector3& to,
                                                     uint32_t mask) {
  btDiscreteDynamicsWorld& dynamics = world.internals().dynamics;
  const btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
  SweepCallback cb(from, to, mask, false, builtBody());
  if (!memo_) memo_ = std::make_unique<SweepMemo>();
  SweepMemo& memo = *memo_;
  const btConvexShape* shape = sweepShape_.get();
  const SweepMemo::Key key{from, to, shape, mask, builtBody(), world.structureRevision()};
  auto found = std::find_if(memo.slots.begin(), memo.slots.end(),
                            [&key](const SweepMemo::Slot& slot) { return slot.used && slot.key == key; });
  SweepMemo::Slot* slot = nullptr;
  if (found != memo.slots.end()) {
    // The broadphase alone: cheap next to testing the shapes.
    slot = &*found;
    memo.seen.clear();
    SweepMemo::Lister lister(cb, memo.seen);
    dynamics.convexSweepTest(shape, start, end, lister, 0);
    if (slot->listed && memo.seen == slot->candidates) return slot->answer;
    std::swap(memo.seen, slot->candidates);
    slot->listed = true;
  } else {
    // New ends are not listed: a moving character would pay for the list and
    // never use it. The answer is kept, and given once a repeat has listed.
    slot = &memo.slots[memo.next];
    memo.next = (memo.next + 1) % memo.slots.size();
    slot->used = true;
    slot->listed = false;
    slot->key = key;
  }

  dynamics.convexSweepTest(shape, start, end, cb, 0);
  Sweep s;
  if (cb.hasHit()) {
    s.hit = true;
    s.fraction = cb.m_closestHitFraction;
    s.normal = cb.m_hitNormalWorld.safeNormalize();
    s.point = cb.m_hitPointWorld;
    s.body = PhysicsBody::of(cb.m_hitCollisionObject);
    s.child = cb.child;
  }
  slot->answer = s;
  return s;
}

CollisionFlags CharacterController::moveOnce(PhysicsWorld& world, Vec3& centerPos, Vec3 motion, bool allowStep,
                                             Shape shape) {
  const uint32_t mask = world.collisionMask(object().layer());
  const btScalar cosSlope = btCos(btRadians(std::clamp(slopeLimit, 0.0f, 180.0f)));
  const btScalar skin = std::max(skinWidth, 0.0f);
  const btScalar step = std::max(stepOffset, 0.0f);

  // Sweeps the grown capsule from pos along dir for length (plus extra, which
  // only reports ground close below); moves pos as far as it got.
  auto sweep = [&](btVector3& pos, const btVector3& dir, btScalar length, btScalar extra) {
    Sweep s;
    if (length + extra <= btScalar(1e-7)) return s;
    s = cast(world, pos, pos + dir * (length + extra), mask);
    if (!s.hit) {
      pos += dir * length;
      return s;
    }
    s.distance = s.fraction * (length + extra);
    if (s.distance <= length) pos += dir * s.distance + s.normal * kContactOffset;
    else pos += dir * length;
    return s;
  };

  const size_t hitsBefore = hits_.size();
  btVector3 pos = toBt(centerPos);
  const btScalar startY = pos.y();
  const btScalar footY = pos.y() - shape.halfHeight;
  CollisionFlags flags = CollisionFlags::None;
  const btScalar vertical = motion.y;
  const btVector3 horizontal(motion.x, 0, motion.z);
  const bool sideways = horizontal.length2() > btScalar(1e-12);
  const btScalar stepUp = allowStep && sideways && (isGrounded() || vertical <= 0) ? step : 0;

  // Sideways: slide along walls; climb walkable slopes met near the feet.
  // True when something low that a step might clear stood in the way.
  auto slide = [&](btVector3& at, CollisionFlags& touched) {
    bool blockedLow = false;
    btVector3 remaining = horizontal;
    btVector3 lastPlane(0, 0, 0);
    for (int i = 0; i < kSlideIterations && remaining.length2() > btScalar(1e-12); ++i) {
      btScalar length = remaining.length();
      btVector3 dir = remaining / length;
      Sweep s = sweep(at, dir, length, 0);
      if (!s.hit) break;
      noteHit(s);
      remaining = dir * std::max<btScalar>(length - s.distance, 0);
      btVector3 plane = s.normal;
      bool nearFeet = s.point.y() - footY <= step + skin + kContactOffset;
      if (!(plane.y() >= cosSlope && nearFeet)) {
        touched = touched | (plane.y() <= kCeilingNormal ? CollisionFlags::Above : CollisionFlags::Sides);
        blockedLow = blockedLow || nearFeet;
        // Walls and steep slopes block; they do not lift.
        btVector3 flat(plane.x(), 0, plane.z());
        if (flat.length2() > btScalar(1e-8)) plane = flat.normalized();
      }
      remaining -= plane * remaining.dot(plane);
      if (lastPlane.length2() > 0 && remaining.dot(lastPlane) < 0) {
        // Into a corner: follow the crease of both planes.
        btVector3 crease = lastPlane.cross(plane);
        if (crease.length2() > btScalar(1e-8)) {
          crease.normalize();
          remaining = crease * remaining.dot(crease);
        } else {
          remaining.setZero();
        }
      }
      lastPlane = plane;
    }
    return blockedLow;
  };

  const btScalar rising = std::max<btScalar>(vertical, 0);
  btScalar stepRaised = 0;
  bool slid = false;
  if (stepUp > 0 && rising == 0) {
    // Most moves meet nothing low: try without the step first, which saves
    // two sweeps; the step is taken only when a low obstacle blocked.
    btVector3 trial = pos;
    CollisionFlags trialFlags = flags;
    if (!slide(trial, trialFlags)) {
      pos = trial;
      flags = trialFlags;
      slid = true;
    }
  }
  if (!slid) {
    // Up: the upward part of the motion, and the step height to climb ledges.
    if (rising + stepUp > 0) {
      Sweep s = sweep(pos, kUp, rising + stepUp, 0);
      if (s.hit) {
        if (rising > 0) flags = flags | CollisionFlags::Above;
        noteHit(s);
      }
      stepRaised = std::clamp<btScalar>(pos.y() - startY - rising, 0, stepUp);
    }
    if (sideways) slide(pos, flags);
  }

  // Down: undo the step, then the downward part of the motion.
  const btScalar falling = std::max<btScalar>(-vertical, 0) + stepRaised;
  const btScalar probe = vertical <= 0 ? kGroundProbe : 0;
  if (falling + probe > 0) {
    Sweep s = sweep(pos, -kUp, falling, probe);
    if (s.hit) {
      bool walkable = s.normal.y() >= cosSlope - btScalar(1e-4);
      if (!walkable) {
        // The rounded bottom meets edges at a slant: judge by the surface
        // just past the contact, seen from above.
        btVector3 outward(s.point.x() - pos.x(), 0, s.point.z() - pos.z());
        if (outward.length2() > btScalar(1e-8)) outward.normalize();
        Vec3 from = toQv(s.point + outward * btScalar(0.02) + kUp * btScalar(0.1));
        auto below = world.raycast(from, Vec3::down(), 0.2f, mask, QueryTriggers::Ignore);
        if (below && below->normal.y >= cosSlope - 1e-4f) walkable = true;
      }
      bool aboveStep = s.point.y() - footY > step + skin + kContactOffset;
      if ((!walkable || aboveStep) && stepRaised > 0 && pos.y() > startY + btScalar(1e-3)) {
        // The step put us on something too steep or too high: not a step.
        hits_.erase(hits_.begin() + long(hitsBefore), hits_.end());
        return moveOnce(world, centerPos, motion, false, shape);
      }
      flags = flags | CollisionFlags::Below;
      noteHit(s);
    }
  }
  centerPos = toQv(pos);
  return flags;
}

CollisionFlags CharacterController::move(Vec3 motion) {
  PhysicsWorld* world = physicsWorld();
  if (!world || !finite(motion)) {
    if (!world) this->world().log().warning("move called on an inactive character controller", object().name());
    return CollisionFlags::None;
  }
  world->flushChanges();
  SceneObject& self = object();
  const Vec3 start = self.position();
  Shape shape = scaledShape();
  btScalar skin = std::max(skinWidth, 0.0f);
  if (!sweepShape_ || shape.radius != sweepShapeFor_.radius || shape.halfHeight != sweepShapeFor_.halfHeight ||
      skin != sweepSkinFor_) {
    sweepShape_ = std::make_unique<btCapsuleShape>(shape.radius + skin, 2 * (shape.halfHeight - shape.radius));
    if (!probe_) probe_ = std::make_unique<btCollisionObject>();
    probe_->setCollisionShape(sweepShape_.get());
    sweepShapeFor_ = shape;
    sweepSkinFor_ = skin;
    memo_.reset();  // its casts were of the old capsule
  }

  const Vec3 offset = toQv(quatRotate(safeRotation(self.rotation()),
                                      toBt(Vec3{center.x * self.lossyScale().x, center.y * self.lossyScale().y,
                                                center.z * self.lossyScale().z})));
  Vec3 centerPos = start + offset;
  hits_.clear();
  recoverFromPenetration(*world, centerPos);
  CollisionFlags flags = moveOnce(*world, centerPos, motion, true, shape);

  self.setPosition(centerPos - offset);
  if (PhysicsBody* b = builtBody()) world->syncBody(*b, true);
  float dt = this->world().time().deltaTime;
  velocity_ = dt > 0 ? (self.position() - start) / dt : Vec3{};
  flags_ = flags;
  deliverHits(motion);
  return flags;
}

bool CharacterController::simpleMove(Vec3 speed) {
  PhysicsWorld* world = physicsWorld();
  float dt = this->world().time().deltaTime;
  if (!world || !(dt > 0)) return isGrounded();
  if (isGrounded()) fallSpeed_ = 0;
  fallSpeed_ += world->gravity().y * dt;
  move({speed.x * dt, fallSpeed_ * dt, speed.z * dt});
  if (isGrounded()) fallSpeed_ = 0;
  return isGrounded();
}

void CharacterController::deliverHits(Vec3 motion) {
  if (hits_.empty() || !physicsWorld()) return;
  // Callbacks may move this controller again; they get a list of their own.
  std::vector<Hit> delivering = std::move(hits_);
  hits_.clear();
  float length = float(toBt(motion).length());
  Vec3 direction = length > 0 ? motion / length : Vec3{};
  Ref<Component> self(this);
  Ref<SceneObject> owner(&object());
  PhysicsWorld* world = physicsWorld();
  for (const Hit& h : delivering) {
    Component* collider = h.collider.get();
    SceneObject* other = h.object.get();
    SceneObject* me = owner.get();
    if (!self || !me) return;
    if (!collider || !other) continue;
    ControllerHit hit{other, collider, h.point, h.normal, direction, length};
    world->forEachReceiver(*me, kControllerHitCallback, [&](Component& c) { c.onControllerColliderHit(hit); });
  }
  if (self && hits_.empty()) {
    delivering.clear();
    hits_ = std::move(delivering);
  }
}

}  // namespace qv::phys
