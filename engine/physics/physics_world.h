#pragma once
// The physics world of one engine world: a Bullet dynamics world stepped once
// per fixed step (after the fixedUpdate callbacks), the layer collision matrix,
// ray and overlap queries, and the delivery of collision and trigger callbacks.
//
// Each step: colliders that are not dynamic are synced from their transforms,
// Bullet steps, dynamic bodies write their pose back, and then enter/stay/exit
// callbacks go to every component of both objects of each touching pair.
// Triggers report overlaps with anything that moves or can move: dynamic and
// kinematic bodies, character controllers and static colliders that have been
// moved by their transform (never with other triggers or with static colliders
// that stay in place). Colliders that are disabled, deactivated or destroyed
// leave their pairs at once with exit callbacks.
//
// Queries see the poses of the last step (character controllers move at once);
// syncTransforms() brings every moved transform in first.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/math/types.h"

namespace qv {
class World;
class SceneObject;
class Component;
}  // namespace qv

class btCollisionObject;

namespace qv::phys {

class Collider;
class Rigidbody;
class CharacterController;
struct PhysicsBody;

inline constexpr int kLayerCount = 32;
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr uint32_t kAllLayers = 0xffffffffu;
inline constexpr uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
inline constexpr float kUnlimited = 1e30f;
// Rays and sweeps are cut at this length: longer ones lose precision.
inline constexpr float kMaxQueryDistance = 10000;

enum class QueryTriggers {
  UseGlobal,  // as queriesHitTriggers says
  Ignore,
  Collide
};

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  SceneObject* object = nullptr;       // the collider's object
  Rigidbody* rigidbody = nullptr;      // the body it belongs to, if any
};

class PhysicsWorld {
  friend class CharacterController;

 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  static PhysicsWorld& of(World& world);

  World& world() const { return world_; }

  // ---- settings ----
  Vec3 gravity() const { return gravity_; }
  void setGravity(Vec3 gravity);
  bool queriesHitTriggers() const { return queriesHitTriggers_; }
  void setQueriesHitTriggers(bool hit) { queriesHitTriggers_ = hit; }

  // The layer collision matrix; every layer collides with every layer at first.
  // Layers outside 0..31 are ignored.
  void setLayerCollision(int layerA, int layerB, bool collide);
  void ignoreLayerCollision(int layerA, int layerB, bool ignore = true) { setLayerCollision(layerA, layerB, !ignore); }
  bool layersCollide(int layerA, int layerB) const;
  // The layers that the given layer collides with, as a mask.
  uint32_t collisionMask(int layer) const;

  // ---- stepping ----
  // One fixed step of dt seconds; the world's frame calls it.
  void step(float dt);
  // Brings transforms that moved since the last step into the physics world.
  void syncTransforms();

  // ---- queries ----
  // The nearest collider hit by the ray (direction need not be normalised).
  std::optional<RaycastHit> raycast(Vec3 origin, Vec3 direction, float maxDistance = kUnlimited,
                                    uint32_t layerMask = kDefaultRaycastLayers,
                                    QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Every collider hit by the ray, nearest first.
  std::vector<RaycastHit> raycastAll(Vec3 origin, Vec3 direction, float maxDistance = kUnlimited,
                                     uint32_t layerMask = kDefaultRaycastLayers,
                                     QueryTriggers triggers = QueryTriggers::UseGlobal);
  // The nearest collider that a sphere moved along the ray touches.
  std::optional<RaycastHit> sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance = kUnlimited,
                                       uint32_t layerMask = kDefaultRaycastLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  // Colliders overlapping a sphere, or a capsule between two cap centres.
  std::vector<Collider*> overlapSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::UseGlobal);
  std::vector<Collider*> overlapCapsule(Vec3 point0, Vec3 point1, float radius, uint32_t layerMask = kAllLayers,
                                        QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool checkSphere(Vec3 center, float radius, uint32_t layerMask = kAllLayers,
                   QueryTriggers triggers = QueryTriggers::UseGlobal);
  bool checkCapsule(Vec3 point0, Vec3 point1, float radius, uint32_t layerMask = kAllLayers,
                    QueryTriggers triggers = QueryTriggers::UseGlobal);

  // ---- figures ----
  size_t bodyCount() const { return bodies_.size(); }
  size_t touchingPairCount() const { return pairs_.size(); }

  // ---- for the components; not for game code ----
  void addCollider(Collider* collider);
  void removeCollider(Collider* collider, bool notify);
  void addRigidbody(Rigidbody* body);
  void removeRigidbody(Rigidbody* body, bool notify);
  // Builds what was added or changed since the last step.
  void flushChanges();
  struct Internals;
  Internals& internals() { return *bt_; }
  // Counts the bodies put into and taken out of the simulation (a rebuild does
  // both): what a query saw stays valid only while it stands still.
  uint64_t structureRevision() const { return structure_; }

 private:
  struct Pair {
    uint64_t serialA = 0, serialB = 0;  // serialA < serialB
    bool trigger = false;
    Ref<SceneObject> objectA, objectB;
    Ref<Component> colliderA, colliderB;
    Vec3 point;
    Vec3 normal;            // from B towards A
    Vec3 relativeVelocity;  // B's velocity less A's
    bool operator<(const Pair& o) const {
      return serialA != o.serialA ? serialA < o.serialA : serialB < o.serialB;
    }
  };
  enum class Phase : uint8_t { Enter, Stay, Exit };
  struct Event {
    Phase phase;
    Pair pair;
  };

  PhysicsBody* createBody();
  void destroyBody(PhysicsBody* body, bool notify);
  void rebuild(PhysicsBody& body);
  void insert(PhysicsBody& body);
  void takeOut(PhysicsBody& body);
  void markPending(Collider* collider);
  void detachCollider(Collider* collider, std::vector<PhysicsBody*>& touched, bool notify);
  void syncBody(PhysicsBody& body, bool force);
  void writeBack();
  void gatherPairs();
  void dropPairsOf(uint64_t serial);
  void wakePartners(uint64_t serial);
  void deliverEvents();
  void deliver(const Event& event);
  // Calls fn for every active and enabled component of object whose class
  // overrides one of the callbacks, safe against callbacks that add, remove or
  // destroy components.
  template <class Fn>
  void forEachReceiver(SceneObject& object, CallbackBits callbacks, Fn&& fn);  // defined in physics_body.h
  void applySettings(PhysicsBody& body);
  void overlap(btCollisionObject& probe, uint32_t layerMask, QueryTriggers triggers, std::vector<Collider*>& out,
               bool stopAtFirst);
  void sphereOverlap(Vec3 center, float radius, uint32_t layerMask, QueryTriggers triggers,
                     std::vector<Collider*>& out, bool stopAtFirst);
  void capsuleOverlap(Vec3 point0, Vec3 point1, float radius, uint32_t layerMask, QueryTriggers triggers,
                      std::vector<Collider*>& out, bool stopAtFirst);
  bool hitsTriggers(QueryTriggers q) const {
    return q == QueryTriggers::Collide || (q == QueryTriggers::UseGlobal && queriesHitTriggers_);
  }

  World& world_;
  int hook_ = 0;
  std::unique_ptr<Internals> bt_;
  Vec3 gravity_{0, -9.81f, 0};
  bool queriesHitTriggers_ = true;
  uint32_t matrix_[kLayerCount];
  uint64_t nextSerial_ = 1;
  uint64_t structure_ = 0;
  float lastStep_ = 0.02f;

  std::vector<std::unique_ptr<PhysicsBody>> bodies_;
  std::vector<Collider*> pendingColliders_;
  std::vector<Rigidbody*> pendingRigidbodies_;
  std::vector<Collider*> registered_;  // every collider this world knows
  std::vector<Rigidbody*> registeredBodies_;
  bool dirty_ = false;
  bool stepping_ = false;  // syncing for a step, which updates active bounds anyway

  std::vector<Pair> pairs_;    // touching after the last step, sorted
  std::vector<Pair> current_;  // scratch for the step being gathered
  std::vector<Event> events_;
  bool delivering_ = false;
  std::deque<std::vector<Ref<Component>>> receivers_;  // scratch per nesting depth
  int deliverDepth_ = 0;
  std::vector<PhysicsBody*> touchedScratch_;
};

}  // namespace qv::phys
