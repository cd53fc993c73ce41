/*
 * Checks the physics engine through what a game sees of it: queries, bodies, character
 * controllers, triggers, the layer matrix and components loaded from scene data. Tests build their
 * worlds from quietOptions, fill them with the add helpers, let time pass and compare positions,
 * velocities and recorded callbacks with worked-out values. The recorder components must be
 * attached before the frames whose events they are to hear. Frames are a sixtieth of a second and
 * fixed steps 0.02 s, so a second is 60 frames but 50 steps. Transform and collider edits are
 * mostly followed by two frames, while a controller's move() acts at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/physics_body.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/registration.h"
#include "engine/physics/rigidbody.h"

using namespace qv;
using namespace qv::phys;

namespace {

// Worlds built from this write no log and keep no settings, so tests leave nothing behind for one
// another. A test that wants to read the log passes a capture, which ends up owned by the options
// as well.
WorldOptions quietOptions(std::shared_ptr<LogCapture> capture = nullptr) {
  WorldOptions o;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.platform.persistentSettings = false;
  o.platform.dataFolder = std::filesystem::temp_directory_path().string() + "/qv-physics-test";
  o.platform.capture = std::move(capture);
  return o;
}

// The size is the full edge length and the position the middle: size 1 at z = 5 spans 4.5 to 5.5.
// Without a Rigidbody added afterwards the box is static.
SceneObject* addBox(World& w, const std::string& name, Vec3 position, Vec3 size, bool trigger = false,
                    int layer = 0) {
  SceneObject* o = w.createObject(name);
  o->setPosition(position);
  o->setLayer(layer);
  auto* box = o->addComponent<BoxCollider>();
  box->size = size;
  box->isTrigger = trigger;
  return o;
}

// One metre thick and centred at y = -0.5, which puts its top at y = 0. Resting heights in the
// tests can be read straight from that, and it reaches 20 m from the origin along x and z.
SceneObject* addFloor(World& w) { return addBox(w, "Floor", {0, -0.5f, 0}, {40, 1, 40}); }

// A dynamic unit cube. Its origin is its middle, so on the floor it rests at y = 0.5.
SceneObject* addCrate(World& w, const std::string& name, Vec3 position, float mass = 1) {
  SceneObject* o = addBox(w, name, position, {1, 1, 1});
  o->addComponent<Rigidbody>()->mass = mass;
  return o;
}

// A character of the usual proportions standing with its feet at position.
CharacterController* addCharacter(World& w, const std::string& name, Vec3 position) {
  SceneObject* o = w.createObject(name);
  o->setPosition(position);
  auto* cc = o->addComponent<CharacterController>();
  // Raised by half the height of 2, the capsule spans 0 to 2 above the object's origin, which
  // makes the object's position that of the feet.
  cc->center = {0, 1, 0};
  cc->radius = 0.4f;
  cc->height = 2;
  return cc;
}

// Moves a controller for a number of frames at a horizontal speed, under gravity.
void walk(World& w, CharacterController& cc, Vec3 speed, int frames) {
  float fall = 0;
  for (int i = 0; i < frames; ++i) {
    // The frame comes first, so that the move below uses this frame's deltaTime. isGrounded() then
    // still answers for the move before.
    w.frame();
    float dt = w.time().deltaTime;
    // On the ground a steady 1 m/s downward keeps the feet pressed to the floor, so that the next
    // move touches it and stays grounded. In the air the speed grows by about 0.16 m/s a frame.
    fall = cc.isGrounded() ? -1.0f : fall - 9.81f * dt;
    cc.move({speed.x * dt, fall * dt, speed.z * dt});
  }
}

// Counts what enters and leaves a trigger, by object name.
struct TriggerCounter : Component {
  // Holds one entry for each enter not yet matched by an exit. A doubled enter shows up as a count
  // of 2, which a plain set would hide.
  std::multiset<std::string> inside;
  // Keeps the history after a body has left, so that a test can tell one visit from several.
  std::vector<std::string> journal;
  void onTriggerEnter(Component& other) override {
    inside.insert(other.object().name());
    journal.push_back("enter " + other.object().name());
  }
  void onTriggerExit(Component& other) override {
    auto it = inside.find(other.object().name());
    // Erasing by iterator takes out a single entry; erasing by name would drop all bodies of that
    // name. An exit without an enter leaves the set alone but is still written to the journal.
    if (it != inside.end()) inside.erase(it);
    journal.push_back("exit " + other.object().name());
  }
};

// The normal is taken on enter, not on stay, so it keeps the direction in which the latest contact
// began.
struct CollisionRecorder : Component {
  std::vector<std::string> enters, exits;
  int stays = 0;
  Vec3 lastNormal;
  void onCollisionEnter(const Collision& c) override {
    enters.push_back(c.other->name());
    lastNormal = c.normal;
  }
  void onCollisionStay(const Collision&) override { ++stays; }
  void onCollisionExit(const Collision& c) override { exits.push_back(c.other->name()); }
};

// Keeps repeats, so the count of a name is the number of reports about that object over all moves.
struct HitRecorder : Component {
  std::multiset<std::string> hits;
  void onControllerColliderHit(const ControllerHit& hit) override { hits.insert(hit.other->name()); }
};

}  // namespace

// ---------------------------------------------------------------- rays

TEST(Raycast, FindsTheNearestColliderThatTheMaskAndTriggerChoiceAllow) {
  // Four boxes in a row along z, each 1 deep. Their near faces lie at 1.5, 2.5, 4.5 and 9.5, which
  // are the distances expected from the origin.
  World w(quietOptions());
  addBox(w, "Ignored", {0, 0, 2}, {1, 1, 1}, false, kIgnoreRaycastLayer);
  addBox(w, "Zone", {0, 0, 3}, {1, 1, 1}, true);
  addBox(w, "Near", {0, 0, 5}, {1, 1, 1}, false, 8);
  addBox(w, "Far", {0, 0, 10}, {1, 1, 1});
  auto& physics = PhysicsWorld::of(w);

  struct Case {
    const char* what;
    Vec3 origin;
    float maxDistance;
    uint32_t mask;
    QueryTriggers triggers;
    const char* expected;  // nullptr: no hit
    float distance;
  };
  // The short ray ends at 4.0, before Near's face at 4.5, and its mask and trigger choice rule out
  // the two boxes in front. The ray from z = 5 begins in the middle of Near, which is not
  // reported, and travels 9.5 - 5 = 4.5 to Far.
  const Case cases[] = {
      {"default mask skips layer 2, hits the trigger", {}, kUnlimited, kDefaultRaycastLayers,
       QueryTriggers::UseGlobal, "Zone", 2.5f},
      {"triggers ignored when asked", {}, kUnlimited, kDefaultRaycastLayers, QueryTriggers::Ignore, "Near", 4.5f},
      {"a mask naming layer 2 hits it", {}, kUnlimited, kAllLayers, QueryTriggers::Ignore, "Ignored", 1.5f},
      {"a mask without layer 8 passes Near", {}, kUnlimited, kDefaultRaycastLayers & ~(1u << 8),
       QueryTriggers::Ignore, "Far", 9.5f},
      {"too short", {}, 4.0f, kDefaultRaycastLayers, QueryTriggers::Ignore, nullptr, 0},
      {"starting inside Near hits what lies beyond", {0, 0, 5}, kUnlimited, kDefaultRaycastLayers,
       QueryTriggers::Ignore, "Far", 4.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The direction has length 2 on purpose: distances must come back in metres, 2.5 for Zone, and
    // not in multiples of the vector passed.
    auto hit = physics.raycast(c.origin, {0, 0, 2}, c.maxDistance, c.mask, c.triggers);
    if (!c.expected) {
      EXPECT_FALSE(hit.has_value());
      continue;
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object->name(), c.expected);
    // The hit names both collider and object, and the two must belong together.
    EXPECT_EQ(&hit->collider->object(), hit->object);
    EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    EXPECT_NEAR(hit->point.z, c.origin.z + c.distance, 1e-3f);
    EXPECT_NEAR(hit->normal.z, -1, 1e-3f);
  }

  // The first case above left the choice to this setting and hit Zone. With it off, the same kind
  // of query passes through to Near.
  physics.setQueriesHitTriggers(false);
  auto hit = physics.raycast({}, {0, 0, 1});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object->name(), "Near") << "the global setting decides when the query does not";

  // Collide overrules the setting just turned off, and the full mask lets in layer 2. The names
  // are compared unsorted, so the hits must come back nearest first.
  auto all = physics.raycastAll({}, {0, 0, 1}, kUnlimited, kAllLayers, QueryTriggers::Collide);
  std::vector<std::string> names;
  for (auto& h : all) names.push_back(h.object->name());
  EXPECT_EQ(names, (std::vector<std::string>{"Ignored", "Zone", "Near", "Far"}));
}

TEST(Raycast, SeesMovedCollidersAfterAStepAndOverlapQueriesFindShapes) {
  World w(quietOptions());
  SceneObject* door = addBox(w, "Door", {0, 0, 5}, {2, 2, 0.2f});
  auto& physics = PhysicsWorld::of(w);
  // Shows that the door is in the way to begin with, without which the miss further down would
  // prove nothing.
  ASSERT_TRUE(physics.raycast({}, {0, 0, 1}));
  door->setPosition({10, 0, 5});
  // Two frames last about 33 ms, longer than a step of 20 ms, so at least one step falls within
  // them. A single frame may pass without any.
  w.frame();
  w.frame();
  EXPECT_FALSE(physics.raycast({}, {0, 0, 1})) << "the door moved out of the way";
  auto capsule = physics.overlapCapsule({10, -3, 5}, {10, 3, 5}, 0.2f);
  ASSERT_EQ(capsule.size(), 1u);
  EXPECT_EQ(&capsule[0]->object(), door);
  EXPECT_FALSE(physics.checkSphere({0, 0, 5}, 0.5f));
  // The sphere's lowest point is at 1.2 - 0.3 = 0.9, just under the door's top edge at 1.
  EXPECT_TRUE(physics.checkSphere({10, 1.2f, 5}, 0.3f));
  auto cast = physics.sphereCast({10, 0, 0}, 0.5f, {0, 0, 1});
  ASSERT_TRUE(cast);
  // The distance is how far the sphere's centre travels: the door's face is at 4.9, and the sphere
  // touches it one radius earlier, at 4.4.
  EXPECT_NEAR(cast->distance, 5 - 0.1f - 0.5f, 0.01f);
}

// ---------------------------------------------------------------- bodies

TEST(Rigidbody, FallsOntoTheFloorRestsThereAndReportsTheContact) {
  World w(quietOptions());
  SceneObject* floor = addFloor(w);
  SceneObject* crate = addCrate(w, "Crate", {0, 3, 0});
  auto* crateLog = crate->addComponent<CollisionRecorder>();
  auto* floorLog = floor->addComponent<CollisionRecorder>();
  // Three seconds. The drop from 3 to 0.5 takes about 0.7 s, which leaves the rest for settling.
  for (int i = 0; i < 180; ++i) w.frame();
  EXPECT_NEAR(crate->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(crate->position().x, 0, 1e-3f);
  EXPECT_LT(angle(crate->rotation(), Quat::identity()), 0.5f);
  EXPECT_LT(length(crate->getComponent<Rigidbody>()->velocity()), 0.05f);
  // One enter in all that time: a lasting contact goes on as stays and must not end and begin
  // again while the crate settles.
  EXPECT_EQ(crateLog->enters, std::vector<std::string>{"Floor"});
  EXPECT_EQ(floorLog->enters, std::vector<std::string>{"Crate"});
  // About 2.3 s on the floor would be some 114 steps, so 50 leaves ample room for the landing.
  EXPECT_GT(crateLog->stays, 50);
  EXPECT_NEAR(crateLog->lastNormal.y, 1, 1e-3f) << "the normal points away from the other body";
  EXPECT_NEAR(floorLog->lastNormal.y, -1, 1e-3f);

  // Setting the transform of a dynamic body teleports it; it falls again.
  crate->setPosition({5, 4, 0});
  // One step is enough for the floor contact to end and for gravity to pull the crate below 4.
  w.frame();
  w.frame();
  EXPECT_NEAR(crate->position().x, 5, 1e-3f);
  EXPECT_LT(crate->position().y, 4);
  EXPECT_EQ(crateLog->exits, std::vector<std::string>{"Floor"});
  for (int i = 0; i < 180; ++i) w.frame();
  EXPECT_NEAR(crate->position().y, 0.5f, 0.02f);
}

// The position read back must be that of the object's origin, wherever the mass lies. A box raised
// by half its height has its underside at the origin, so that object rests at y = 0.
TEST(Rigidbody, BodiesOfOffsetAndSeveralCollidersRestOnTheirLowestPoint) {
  struct Case {
    const char* what;
    Vec3 center;       // of the object's own box
    bool childBox;     // a second box on a child, one metre up
    float restingY;    // of the object
  };
  const Case cases[] = {
      {"centred box", {}, false, 0.5f},
      {"box above the origin", {0, 0.5f, 0}, false, 0.0f},
      {"tower of two boxes, one on a child", {}, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w(quietOptions());
    addFloor(w);
    SceneObject* o = addBox(w, "Body", {0, 3, 0}, {1, 1, 1});
    o->getComponent<BoxCollider>()->center = c.center;
    SceneObject* top = nullptr;
    if (c.childBox) {
      // The child gets a collider but no Rigidbody, so its box belongs to the parent's body and
      // moves with it.
      top = w.createObject("Top", o);
      top->setLocalPosition({0, 1, 0});
      top->addComponent<BoxCollider>();
    }
    o->addComponent<Rigidbody>()->mass = 2;
    for (int i = 0; i < 180; ++i) w.frame();
    EXPECT_NEAR(o->position().y, c.restingY, 0.02f);
    EXPECT_LT(angle(o->rotation(), Quat::identity()), 1.0f);
    if (top) {
      EXPECT_NEAR(top->position().y, c.restingY + 1, 0.02f) << "the child rides along";
      // Coming from above, the ray meets the upper box first. The hit then names the child as the
      // object but the parent's Rigidbody as the body.
      auto hit = PhysicsWorld::of(w).raycast({0, 5, 0}, {0, -1, 0});
      ASSERT_TRUE(hit);
      EXPECT_EQ(hit->object, top) << "rays name the child's own collider";
      EXPECT_EQ(hit->rigidbody, o->getComponent<Rigidbody>());
    }
  }
}

// Force is scaled by time and divided by mass, 10 * 0.02 / 2 = 0.1. Acceleration leaves out the
// mass (0.2), Impulse leaves out the time (5), and VelocityChange leaves out both (10).
TEST(Rigidbody, ForceModesChangeVelocityByTheirOwnRules) {
  struct Case {
    ForceMode mode;
    float expectedSpeed;  // after one 0.02 s step, mass 2, push of 10
  };
  const Case cases[] = {
      {ForceMode::Force, 10 * 0.02f / 2},
      {ForceMode::Acceleration, 10 * 0.02f},
      {ForceMode::Impulse, 10.0f / 2},
      {ForceMode::VelocityChange, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    World w(quietOptions());
    SceneObject* o = addCrate(w, "Crate", {0, 10, 0}, 2);
    auto* rb = o->getComponent<Rigidbody>();
    // Leaves the push as the sole cause of motion.
    rb->useGravity = false;
    rb->addForce({10, 0, 0}, c.mode);
    // Stepped by hand because a frame may hold no step at all, and the expected values are for
    // exactly one.
    PhysicsWorld::of(w).step(0.02f);
    EXPECT_NEAR(rb->velocity().x, c.expectedSpeed, 1e-3f);
    // The step moves the body with its new speed, so a Force push already shifts it by 0.1 * 0.02
    // = 0.002 m. With the speed from before the push it would not have moved.
    EXPECT_NEAR(o->position().x, c.expectedSpeed * 0.02f, 1e-4f);
  }
}

TEST(Rigidbody, AnImpulseOffCentreMovesAndSpinsTheBody) {
  World w(quietOptions());
  SceneObject* o = addCrate(w, "Crate", {0, 10, 0}, 1);
  auto* rb = o->getComponent<Rigidbody>();
  rb->useGravity = false;
  rb->addForceAtPosition({0, 0, 1}, {0.5f, 10, 0}, ForceMode::Impulse);
  // Read before any step: an impulse changes the velocities straight away.
  EXPECT_NEAR(rb->velocity().z, 1, 1e-4f);
  // Torque r x J = (0.5, 0, 0) x (0, 0, 1) = (0, -0.5, 0); a unit cube's inertia is 1/6.
  EXPECT_NEAR(rb->angularVelocity().y, -3, 1e-3f);
  // Half a second at 1 m/s is 0.5 m, and at 3 rad/s about 86 degrees. The limits below leave room
  // for some damping.
  for (int i = 0; i < 30; ++i) w.frame();
  EXPECT_GT(o->position().z, 0.4f);
  EXPECT_NEAR(o->position().y, 10, 1e-3f);
  EXPECT_GT(angle(o->rotation(), Quat::identity()), 45.0f);
  // Central pushes do not spin.
  rb->setAngularVelocity({});
  // The spin was cleared first, so whatever is measured now comes from this push alone.
  rb->addForceAtPosition({0, 0, 1}, rb->worldCenterOfMass(), ForceMode::Impulse);
  EXPECT_NEAR(length(rb->angularVelocity()), 0, 1e-5f);
}

TEST(Rigidbody, TwoWorldsRunTheSameSimulationAlike) {
  auto run = [](std::vector<Vec3>& out) {
    World w(quietOptions());
    addFloor(w);
    std::vector<SceneObject*> crates;
    // The crates start 0.1 apart in height and each 0.3 further to the side. The upper five have
    // their common middle 0.9 from that of the lowest, past its edge at 0.5, so the pile topples
    // and small differences between runs would grow.
    for (int i = 0; i < 6; ++i) crates.push_back(addCrate(w, "C" + std::to_string(i), {0.3f * i, 1.0f + 1.1f * i, 0}));
    for (int i = 0; i < 120; ++i) w.frame();
    for (auto* c : crates) out.push_back(c->position());
  };
  std::vector<Vec3> a, b;
  run(a);
  run(b);
  // Compared exactly, with no tolerance: the same start must give the same floats.
  EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------- character controller

TEST(CharacterController, StandsOnTheGroundAndReportsBelow) {
  World w(quietOptions());
  addFloor(w);
  auto* cc = addCharacter(w, "Player", {0, 1, 0});
  walk(w, *cc, {}, 60);
  EXPECT_TRUE(cc->isGrounded());
  // Compared as a whole and not with hasFlag, so a stray Sides or Above fails too.
  EXPECT_EQ(cc->collisionFlags(), CollisionFlags::Below);
  EXPECT_NEAR(cc->object().position().y, cc->skinWidth, 0.01f) << "feet rest skinWidth above the floor";
  EXPECT_NEAR(length(cc->velocity()), 0, 0.05f);
}

TEST(CharacterController, StandingStillFollowsWhateverChangesUnderIt) {
  // A character that stands still casts the same probe frame after frame;
  // each change below it must still reach it.
  World w(quietOptions());
  SceneObject* ground = addBox(w, "Lift", {0, -0.5f, 0}, {4, 1, 4});
  ground->addComponent<Rigidbody>()->isKinematic = true;
  // At x = 1.5 the feet are on the lift while its edge is at 2. Once it is narrowed to 2 the edge
  // is at 1, which is 0.5 away and out of reach of the 0.4 radius.
  auto* cc = addCharacter(w, "Player", {1.5f, 0.5f, 0});
  walk(w, *cc, {}, 30);
  ASSERT_TRUE(cc->isGrounded());
  const float standing = cc->object().position().y;

  // Moved, not rebuilt; by less than the broadphase's bounds grow, then by more.
  for (float drop : {0.01f, 0.02f, 0.2f}) {
    // The drops count from the starting height and do not add up: the lift's top goes to -0.01,
    // -0.02 and -0.2.
    ground->setPosition({0, -0.5f - drop, 0});
    walk(w, *cc, {}, 30);
    EXPECT_TRUE(cc->isGrounded()) << drop;
    // The tolerance is well under the smallest drop of 0.01, so a probe result kept from before
    // the change would fail.
    EXPECT_NEAR(cc->object().position().y, standing - drop, 0.002f) << drop;
  }
  // The same lift in the same place, narrowed so that it ends short of the feet.
  ground->getComponent<BoxCollider>()->size = {2, 1, 4};
  walk(w, *cc, {}, 10);
  EXPECT_FALSE(cc->isGrounded());
  // The height in standing dates from before the drops, and the last of them took 0.2 already. The
  // limit therefore asks for another 0.1 m of real falling.
  EXPECT_LT(cc->object().position().y, standing - 0.3f);
}

TEST(CharacterController, SlidesAlongAWallAndReportsItsSides) {
  World w(quietOptions());
  addFloor(w);
  addBox(w, "Wall", {2, 1.5f, 0}, {1, 3, 20});
  auto* cc = addCharacter(w, "Player", {0, 0.1f, 0});
  auto* hits = cc->object().addComponent<HitRecorder>();
  // Lets the character settle on the floor before it is sent sideways.
  walk(w, *cc, {0, 0, 0}, 10);
  // Diagonally into the wall: x stops at the wall, z goes on.
  CollisionFlags seen = CollisionFlags::None;
  float fall = 0;
  // The same loop as walk(), written out because walk() drops the flags that move() returns.
  for (int i = 0; i < 60; ++i) {
    w.frame();
    float dt = w.time().deltaTime;
    fall = cc->isGrounded() ? -1.0f : fall - 9.81f * dt;
    seen = seen | cc->move({3 * dt, fall * dt, 3 * dt});
  }
  Vec3 p = cc->object().position();
  float wallFace = 1.5f;
  // The face is at 2 - 0.5 = 1.5, and the capsule's axis stops one radius and the skin width short
  // of it.
  EXPECT_NEAR(p.x, wallFace - cc->radius - cc->skinWidth, 0.02f);
  // Unhindered, 3 m/s for a second would make 3 m, so at most a tenth may be lost to the wall.
  EXPECT_GT(p.z, 2.7f) << "sliding keeps most of the motion along the wall";
  EXPECT_TRUE(hasFlag(seen, CollisionFlags::Sides));
  // These flags are from the last move alone: the character is still pressing against the wall and
  // standing on the floor.
  EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
  EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Below));
  EXPECT_TRUE(cc->isGrounded());
  EXPECT_GT(hits->hits.count("Wall"), 0u);
  EXPECT_GT(hits->hits.count("Floor"), 0u);
  EXPECT_LE(hits->hits.count("Wall"), 60u) << "at most one report per collider and move";
}

// The heights bracket the climbing limit: 0.3 must still be climbed and 0.6 must already block.
TEST(CharacterController, StepsOntoLowLedgesButNotOntoWalls) {
  struct Case {
    float height;
    bool climbs;
  };
  for (Case c : {Case{0.3f, true}, Case{0.15f, true}, Case{1.0f, false}, Case{0.6f, false}}) {
    SCOPED_TRACE(c.height);
    World w(quietOptions());
    addFloor(w);
    // Centred at half its height, the ledge stands on the floor with its top at c.height. Its
    // front face is at z = 4 - 2 = 2.
    addBox(w, "Ledge", {0, c.height / 2, 4}, {6, c.height, 4});
    auto* cc = addCharacter(w, "Player", {0, 0.1f, 0});
    // Two seconds at 2 m/s lead to about z = 4 if nothing blocks the way, well onto the ledge.
    walk(w, *cc, {0, 0, 2}, 120);
    Vec3 p = cc->object().position();
    if (c.climbs) {
      EXPECT_GT(p.z, 2.5f);
      EXPECT_NEAR(p.y, c.height + cc->skinWidth, 0.02f);
      EXPECT_TRUE(cc->isGrounded());
    } else {
      // A blocked capsule touches the face at z = 2 with its front, so its axis stays a radius
      // back, at 1.6 or less.
      EXPECT_LT(p.z, 2 - cc->radius + 0.01f);
      EXPECT_NEAR(p.y, cc->skinWidth, 0.02f);
      EXPECT_TRUE(hasFlag(cc->collisionFlags(), CollisionFlags::Sides));
    }
  }
}

TEST(CharacterController, ReportsAboveUnderALowCeilingAndIsBlockedByOtherControllers) {
  World w(quietOptions());
  addFloor(w);
  // The underside is at 2.5, which leaves about half a metre above a character 2 m tall.
  addBox(w, "Ceiling", {0, 2.6f, 0}, {4, 0.2f, 4});
  auto* cc = addCharacter(w, "Player", {0, 0.1f, 0});
  walk(w, *cc, {}, 10);
  w.frame();
  // Asks for a whole metre at once, more than the room there is, so the move must be cut short at
  // the ceiling.
  CollisionFlags f = cc->move({0, 1, 0});
  EXPECT_TRUE(hasFlag(f, CollisionFlags::Above));
  EXPECT_LT(cc->object().position().y + 2, 2.5f + 1e-3f);

  auto* other = addCharacter(w, "Crew", {0, 0.1f, 3});
  walk(w, *other, {}, 10);
  walk(w, *cc, {0, 0, 3}, 60);
  // Free to walk it would reach z = 3, where the other stands. Two capsules touch when their axes
  // are two radii apart, so it has to stop before 2.2.
  EXPECT_LT(cc->object().position().z, 3 - 2 * cc->radius);
  EXPECT_NEAR(other->object().position().z, 3, 1e-3f) << "a controller does not push another";
}

// ---------------------------------------------------------------- triggers

TEST(Trigger, CountsBodiesEnteringAndLeavingWhateverMovesThem) {
  World w(quietOptions());
  addFloor(w);
  // Spans x from -2 to 2, y from 0 to 3 and z from -1 to 1. The positions further down are chosen
  // against these bounds.
  SceneObject* door = addBox(w, "Door", {0, 1.5f, 0}, {4, 3, 2}, true);
  auto* counter = door->addComponent<TriggerCounter>();
  addBox(w, "Frame", {0, 2.9f, 0}, {4.2f, 0.2f, 0.2f});  // static, never moves: not counted
  auto* player = addCharacter(w, "Player", {0, 0.1f, -4});
  auto* playerSide = player->object().addComponent<TriggerCounter>();
  // Its underside starts at 3.5, above the trigger's top at 3, so it can get inside only by
  // falling.
  SceneObject* crate = addCrate(w, "Crate", {1.5f, 4, 0});
  SceneObject* cart = addBox(w, "Cart", {8, 0.5f, 0}, {1, 1, 1});
  SceneObject* crew = w.createObject("Crew");  // a kinematic capsule, moved as agents move it
  crew->setPosition({-8, 0, 0});
  crew->addComponent<CapsuleCollider>()->center = {0, 1, 0};
  crew->addComponent<Rigidbody>()->isKinematic = true;

  for (int i = 0; i < 60; ++i) w.frame();
  // Comparing the whole set also shows that the static Floor and Frame, which touch or overlap the
  // trigger, are not counted.
  EXPECT_EQ(counter->inside, (std::multiset<std::string>{"Crate"})) << "a falling body lands inside";

  walk(w, *player, {0, 0, 3}, 60);  // z from -4 to about -1: inside the trigger
  EXPECT_EQ(counter->inside, (std::multiset<std::string>{"Crate", "Player"}));
  EXPECT_EQ(playerSide->inside, (std::multiset<std::string>{"Door"})) << "both sides hear of it";

  cart->setPosition({-1.2f, 0.5f, 0.5f});  // a static collider moved by its transform
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Cart"), 1u);

  crew->setPosition({-1.2f, 0, -0.6f});
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Crew"), 1u);
  crew->setPosition({-8, 0, 0});
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Crew"), 0u);

  w.destroy(crate);
  w.frame();
  EXPECT_EQ(counter->inside.count("Crate"), 0u) << "destroyed bodies leave";

  // No frame runs before the check below, so the exit has to be delivered during this call.
  cart->setActive(false);
  EXPECT_EQ(counter->inside.count("Cart"), 0u) << "deactivated bodies leave at once";

  walk(w, *player, {0, 0, 3}, 60);  // through and out the other side
  EXPECT_TRUE(counter->inside.empty());
  EXPECT_TRUE(playerSide->inside.empty());
  // An empty set would not reveal an exit and a second enter on the way through; the journal does.
  EXPECT_EQ(std::count(counter->journal.begin(), counter->journal.end(), "enter Player"), 1);
  EXPECT_EQ(std::count(counter->journal.begin(), counter->journal.end(), "enter Frame"), 0);

  // A trigger that is itself switched off lets everyone go, on both sides.
  walk(w, *player, {0, 0, -3}, 60);
  // The walk back leads from about z = 2 to about -1, into the trigger again.
  ASSERT_EQ(counter->inside, (std::multiset<std::string>{"Player"}));
  // As with the cart, no frame follows: both sides must hear the exit during the call.
  door->getComponent<BoxCollider>()->setEnabled(false);
  EXPECT_TRUE(counter->inside.empty());
  EXPECT_TRUE(playerSide->inside.empty());
}

// Pairs that rest skip their contact work; whatever then changes, on either
// side or by whichever path, is heard of at once.
TEST(Trigger, BodiesRestingInsideStayUntilAnythingChanges) {
  // Adds the stays to the inherited enter and exit bookkeeping. The count does not tell bodies
  // apart.
  struct StayCounter : TriggerCounter {
    int stays = 0;
    void onTriggerStay(Component&) override { ++stays; }
  };
  World w(quietOptions());
  SceneObject* zone = addBox(w, "Zone", {0, 1, 0}, {2, 2, 2}, true);
  auto* counter = zone->addComponent<StayCounter>();
  SceneObject* crew = w.createObject("Crew");  // a kinematic capsule, as crew members are
  crew->setPosition({0, 1, 0});
  auto* capsule = crew->addComponent<CapsuleCollider>();
  // Kept small so that short moves decide: at x = 1.3 its near side is at 1.2, outside the zone's
  // edge at 1.
  capsule->radius = 0.1f;
  capsule->height = 0.4f;
  crew->addComponent<Rigidbody>()->isKinematic = true;
  auto* player = addCharacter(w, "Player", {3, 0, 0});
  const int steps = 50;  // one second of fixed steps
  for (int i = 0; i < 60; ++i) w.frame();
  ASSERT_EQ(counter->inside, (std::multiset<std::string>{"Crew"}));
  // Up to two steps may be missing, since the first contact counts as an enter and frames and
  // steps do not line up exactly.
  EXPECT_GE(counter->stays, steps - 2) << "a body at rest stays every step";

  crew->setPosition({1.3f, 1, 0});  // just outside
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Crew"), 0u);
  crew->setPosition({0.5f, 1, 0});
  for (int i = 0; i < 60; ++i) w.frame();
  EXPECT_EQ(counter->inside.count("Crew"), 1u);

  // The edge moves in to x = 0.25, while the capsule at 0.5 reaches back to 0.4. The body itself
  // has not moved, so the trigger's change alone must end the contact.
  zone->getComponent<BoxCollider>()->size = {0.5f, 2, 0.5f};  // the trigger shrinks round the one resting in it
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Crew"), 0u);

  // Sends the crew member away, so that the stays counted from here on can only be the player's.
  crew->setPosition({6, 1, 6});
  w.frame();
  player->move({-3, 0, 0});  // a controller moves at once, outside the step
  w.frame();
  w.frame();
  EXPECT_EQ(counter->inside.count("Player"), 1u);
  int before = counter->stays;
  for (int i = 0; i < 60; ++i) w.frame();
  EXPECT_GE(counter->stays - before, steps - 2);
  player->move({3, 0, 0});
  w.frame();
  w.frame();
  EXPECT_TRUE(counter->inside.empty());
}

TEST(Trigger, ABodyGoneForgetsOnlyItsOwnKeptPairs) {
  // Crew resting in one zone keep many trigger pairs; a crate in another
  // keeps one. Removing a body looks at its own pairs, not at all of them.
  World w(quietOptions());
  SceneObject* hall = addBox(w, "Hall", {0, 1, 0}, {20, 2, 20}, true);
  SceneObject* closet = addBox(w, "Closet", {30, 1, 0}, {2, 2, 2}, true);
  auto* inHall = hall->addComponent<TriggerCounter>();
  auto* inCloset = closet->addComponent<TriggerCounter>();
  const int crewCount = 40;
  for (int i = 0; i < crewCount; ++i) {
    SceneObject* crew = w.createObject("Crew" + std::to_string(i));
    // Places the crew from x = -9 to 8.55, inside the hall's 10 m to either side. At 0.45 apart,
    // capsules 0.4 wide do not touch.
    crew->setPosition({-9.0f + 0.45f * float(i), 1, 0});
    crew->addComponent<CapsuleCollider>()->radius = 0.2f;
    crew->addComponent<Rigidbody>()->isKinematic = true;
  }
  SceneObject* crate = w.createObject("Crate");
  crate->setPosition({30, 1, 0});
  crate->addComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  crate->addComponent<Rigidbody>()->isKinematic = true;
  for (int i = 0; i < 5; ++i) w.frame();
  ASSERT_EQ(inHall->inside.size(), size_t(crewCount));
  ASSERT_EQ(inCloset->inside.size(), 1u);

  // Looks into the dispatcher, because the saving cannot be seen from callbacks. forgetVisits() is
  // a running total, so the test compares readings taken before and after.
  const SettledPairs& kept = PhysicsWorld::of(w).internals().dispatcher.settled;
  // Forty crew with the hall and one crate with the closet make 41 pairs.
  ASSERT_EQ(kept.size(), size_t(crewCount) + 1);
  size_t visits = kept.forgetVisits();
  w.destroy(crate);
  w.frame();
  // A search through all the pairs would have counted 41 visits here instead of 1.
  EXPECT_EQ(kept.forgetVisits() - visits, 1u);
  EXPECT_EQ(kept.size(), size_t(crewCount));
  EXPECT_TRUE(inCloset->inside.empty());

  // The hall, second in none of its pairs, first in all: each of them once.
  visits = kept.forgetVisits();
  w.destroy(hall);
  w.frame();
  // The hall takes part in all 40 remaining pairs, and none of them may be visited twice.
  EXPECT_EQ(kept.forgetVisits() - visits, size_t(crewCount));
  EXPECT_EQ(kept.size(), 0u);
}

// ---------------------------------------------------------------- layers

TEST(Layers, TheMatrixDecidesWhatCollidesAndTriggers) {
  World w(quietOptions());
  auto& physics = PhysicsWorld::of(w);
  // Given as (9, 0) and asked both ways round below, since the matrix has to be symmetric.
  physics.ignoreLayerCollision(9, 0);
  EXPECT_FALSE(physics.layersCollide(0, 9));
  EXPECT_FALSE(physics.layersCollide(9, 0));
  EXPECT_TRUE(physics.layersCollide(9, 9));
  // A layer out of range collides with nothing, and asking about it is allowed.
  EXPECT_FALSE(physics.layersCollide(-1, 0));
  // One bit for each layer: bit 0 is cleared, the others are still set.
  EXPECT_EQ(physics.collisionMask(9), ~1u);

  addFloor(w);
  SceneObject* zone = addBox(w, "Zone", {5, 1, 0}, {2, 2, 2}, true);
  auto* counter = zone->addComponent<TriggerCounter>();
  SceneObject* ghost = addCrate(w, "Ghost", {0, 2, 0});
  ghost->setLayer(9);
  SceneObject* solid = addCrate(w, "Solid", {3, 2, 0});
  SceneObject* ghostInZone = addCrate(w, "GhostInZone", {5, 1, 0});
  ghostInZone->setLayer(9);
  // Without gravity it stays in the zone through the first second, so that it is still there when
  // the matrix changes.
  ghostInZone->getComponent<Rigidbody>()->useGravity = false;
  for (int i = 0; i < 60; ++i) w.frame();
  // A second of free fall is about 4.9 m, which takes it from 2 to nearly -3, far below the floor.
  EXPECT_LT(ghost->position().y, -1) << "layer 9 falls through layer 0";
  EXPECT_NEAR(solid->position().y, 0.5f, 0.02f);
  EXPECT_TRUE(counter->inside.empty());

  // Changing the matrix applies to bodies that already exist.
  physics.setLayerCollision(9, 0, true);
  w.frame();
  w.frame();
  // The body has not moved, so this enter is due to the matrix change alone.
  EXPECT_EQ(counter->inside, (std::multiset<std::string>{"GhostInZone"}));
  // Floor and Solid are both on layer 0, so this takes the floor from under a crate already at
  // rest.
  physics.ignoreLayerCollision(0, 0);
  for (int i = 0; i < 30; ++i) w.frame();
  EXPECT_LT(solid->position().y, 0) << "the resting crate drops once layer 0 ignores itself";

  // A layer change on an object takes effect at the next step.
  physics.setLayerCollision(0, 0, true);
  // Layer 0 is solid to itself again, while layer 9 passes through it as at the start.
  physics.ignoreLayerCollision(9, 0);
  SceneObject* late = addCrate(w, "Late", {-5, 2, 0});
  late->setLayer(9);
  // Lets the body be simulated on layer 9 first. It falls only a little in two frames and is still
  // well above the floor when its layer changes.
  w.frame();
  w.frame();
  late->setLayer(0);
  for (int i = 0; i < 90; ++i) w.frame();
  EXPECT_NEAR(late->position().y, 0.5f, 0.02f);
}

// ---------------------------------------------------------------- scene data

TEST(SceneData, CarriesPhysicsComponentsWithTheirFields) {
  auto capture = std::make_shared<LogCapture>();
  World w(quietOptions(capture));
  // Has to come before the loader runs, which finds the component types by the names in the data.
  registerPhysicsComponents(w.registry());
  // Ramp is a flat square at y = 0, from 0 to 4 in x and z, made of two triangles. Broken has two
  // vertices but an index of 7, which must be reported without stopping the load. Vertices are
  // given once as a flat list and once as triples.
  Json doc = Json::parse(R"({"objects": [
    {"name": "Ramp", "components": [{"type": "MeshCollider",
        "vertices": [0,0,0, 4,0,0, 4,0,4, 0,0,4], "indices": [0,2,1, 0,3,2]}]},
    {"name": "Crate", "position": [1, 3, 1], "components": [
        {"type": "BoxCollider", "size": [0.5, 0.5, 0.5], "center": [0, 0.25, 0]},
        {"type": "Rigidbody", "mass": 3, "drag": 0.5}]},
    {"name": "Sensor", "position": [10, 0, 0], "components": [
        {"type": "CapsuleCollider", "radius": 0.3, "height": 1.5, "direction": 2, "isTrigger": true}]},
    {"name": "Hero", "position": [20, 0, 0], "components": [
        {"type": "CharacterController", "center": [0, 1, 0], "radius": 0.35, "stepOffset": 0.25}]},
    {"name": "Broken", "components": [{"type": "MeshCollider",
        "vertices": [[0,0,0], [1,0,0]], "indices": [0, 1, 7]}]}
  ]})");
  SceneLoader loader(w);
  loader.instantiateScene(doc, "physics-test", 1);
  for (int i = 0; i < 120; ++i) w.frame();

  auto* crate = w.find("Crate");
  ASSERT_TRUE(crate);
  auto* rb = crate->getComponent<Rigidbody>();
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->mass, 3);
  EXPECT_EQ(rb->drag, 0.5f);
  // The box is 0.5 high and raised by 0.25, so its underside is level with the object's origin,
  // which comes to rest at 0.
  EXPECT_NEAR(crate->position().y, 0, 0.02f) << "the crate rests on the mesh with its centred box";

  auto* sensor = w.find("Sensor")->getComponent<CapsuleCollider>();
  EXPECT_TRUE(sensor->isTrigger);
  EXPECT_EQ(sensor->direction, CapsuleCollider::Z);
  auto& physics = PhysicsWorld::of(w);
  // The sensor is a trigger, and this ray finds it because queries hit triggers unless told
  // otherwise. The height of 1.5 includes the round ends, so the near end is 0.75 from the middle.
  auto along = physics.raycast({10, 0, -5}, {0, 0, 1});
  ASSERT_TRUE(along);
  EXPECT_NEAR(along->distance, 5 - 0.75f, 1e-3f) << "the capsule lies along z";

  auto* hero = w.find("Hero")->getComponent<CharacterController>();
  EXPECT_EQ(hero->stepOffset, 0.25f);
  EXPECT_EQ(hero->radius, 0.35f);

  EXPECT_TRUE(capture->contains(LogLevel::Error, "index 7 names no vertex"));
  // Comes down at x and z of 0.5, over the Ramp but beside the Crate, whose box covers 0.75 to
  // 1.25.
  auto down = physics.raycast({0.5f, 5, 0.5f}, {0, -1, 0});
  ASSERT_TRUE(down);
  EXPECT_EQ(down->object->name(), "Ramp") << "the broken mesh has no shape";
}
