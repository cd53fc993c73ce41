/*
 * Drives the sliding and vertical doors through real trigger physics. The fixture builds both
 * kinds from an inline scene and moves two kinematic bodies in and out of the sensors by setting
 * their positions. The door managers react to the bodies while frames run, so a change of position
 * shows in the doors only after run(). Tests then read the managers' counts, the panels'
 * positions, the running tweens and the number of sounds played. The timings in the tests follow
 * from the easeTime and waitTime values in the scene.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio_system.h"
#include "engine/audio/headless_backend.h"
#include "engine/math/math.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "src/environment/doors.h"
#include "src/environment/otween.h"
#include "station_fixture.h"

using namespace qv;

namespace {

// A sliding pair across x = 0 with its sensor, and two bodies that walk in
// and out of the sensor on the real physics.
struct DoorWorld : ::testing::Test {
  // Must be declared before w, which is bound to the world inside it; members are initialised in
  // declaration order.
  StationWorld s{"doors"};
  World& w = *s.world;
  DoorHori* left = nullptr;
  DoorHori* right = nullptr;
  HoriDoorManager* manager = nullptr;
  DoorVert* vertical = nullptr;
  SceneObject* bodies[2] = {};

  void SetUp() override {
    Json doc = Json::parse(R"({"objects": [
      {"name": "Tuer", "children": [
        {"name": "Links", "position": [-1, 1.5, 0], "scale": [2, 3, 0.12], "components": [
          {"type": "BoxCollider"}, {"type": "AudioSource", "clip": "doorSlide", "playOnAwake": false},
          {"type": "DoorHori", "translateValue": 1.9, "easeTime": 1, "ease": 0, "waitTime": 3}]},
        {"name": "Rechts", "position": [1, 1.5, 0], "rotation": [0, 180, 0], "scale": [2, 3, 0.12], "components": [
          {"type": "BoxCollider"}, {"type": "AudioSource", "clip": "doorSlide", "playOnAwake": false},
          {"type": "DoorHori", "translateValue": 1.9, "easeTime": 1, "ease": 0, "waitTime": 3}]},
        {"name": "Sensor", "position": [0, 1.5, 0], "components": [
          {"type": "BoxCollider", "isTrigger": true, "size": [4, 3, 6]},
          {"type": "HoriDoorManager", "door1": "Tuer/Links", "door2": "Tuer/Rechts"}]}]},
      {"name": "Schott", "position": [30, 1.5, 0], "components": [
        {"type": "BoxCollider"}, {"type": "AudioSource", "clip": "doorSlide", "playOnAwake": false},
        {"type": "DoorVert", "translateValue": 3, "easeTime": 1, "ease": 0, "waitTime": 4}]},
      {"name": "Schott Sensor", "position": [30, 1.5, 0], "components": [
        {"type": "BoxCollider", "isTrigger": true, "size": [4, 3, 6]},
        {"type": "VertDoorManager", "door1": "Schott"}]},
      {"name": "Koerper 1", "position": [0, 1, 40], "components": [
        {"type": "BoxCollider", "size": [0.5, 1.8, 0.5]}, {"type": "Rigidbody", "isKinematic": true}]},
      {"name": "Koerper 2", "position": [3, 1, 40], "components": [
        {"type": "BoxCollider", "size": [0.5, 1.8, 0.5]}, {"type": "Rigidbody", "isKinematic": true}]}
    ]})");
    SceneLoader(w).instantiateScene(doc, "doors", 1);
    left = w.find("Tuer/Links")->getComponent<DoorHori>();
    right = w.find("Tuer/Rechts")->getComponent<DoorHori>();
    manager = w.find("Tuer/Sensor")->getComponent<HoriDoorManager>();
    vertical = w.find("Schott")->getComponent<DoorVert>();
    bodies[0] = w.find("Koerper 1");
    bodies[1] = w.find("Koerper 2");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use these
    // pointers without checking them again.
    ASSERT_TRUE(left && right && manager && vertical);
    ASSERT_EQ(s.log->count(LogLevel::Error), 0) << s.errors();
    run(0.1);
  }

  void run(double seconds) { s.run(seconds); }
  // The default point lies inside the pair's sensor, which is 4 x 3 x 6 around (0, 1.5, 0) and so
  // reaches 2 to either side in x and 3 in z.
  void enter(int body, Vec3 at = {0, 1, 1}) { bodies[body]->setPosition(at); }
  // Returns the body to its starting place in the scene: body 0 to (0, 1, 40), body 1 to (3, 1,
  // 40), far outside both sensors.
  void leave(int body) { bodies[body]->setPosition({float(body) * 3, 1, 40}); }
  bool closed() const {
    return distance(left->object().localPosition(), Vec3{-1, 1.5f, 0}) < 1e-3f &&
           distance(right->object().localPosition(), Vec3{1, 1.5f, 0}) < 1e-3f;
  }
  // Each panel slides 1.9 against its own x axis. The left one goes from -1 to -2.9; the right one
  // is turned by 180 degrees, so the same movement takes it from 1 to 2.9.
  bool open() const {
    return distance(left->object().localPosition(), Vec3{-2.9f, 1.5f, 0}) < 1e-3f &&
           distance(right->object().localPosition(), Vec3{2.9f, 1.5f, 0}) < 1e-3f;
  }
  // Counts since the world was made, for both panels together. The result is -1 when the backend
  // is not the headless one, which makes the exact comparisons fail instead of passing on a zero.
  int doorSounds() const {
    auto* rec = dynamic_cast<HeadlessAudioBackend*>(&AudioSystem::of(w).backend());
    return rec ? rec->countPlays("doorSlide") : -1;
  }
};

}  // namespace

TEST_F(DoorWorld, TwoBodiesOpenThePairOnceAndItClosesAfterTheLastHasLeft) {
  ASSERT_TRUE(closed());
  enter(0);
  run(0.1);
  EXPECT_EQ(manager->triggerCount, 1);
  EXPECT_TRUE(left->doorIsOpen && right->doorIsOpen);
  EXPECT_EQ(doorSounds(), 2) << "each panel plays its sound";
  run(1.0);
  EXPECT_TRUE(open()) << "both panels slid apart, each against its own x axis";

  enter(1, {1, 1, -1});
  run(0.2);
  EXPECT_EQ(manager->triggerCount, 2);
  // The opening tween lasts 1 s and 1.3 s have passed since the first body entered, so a tween
  // found here could only come from the second one.
  EXPECT_TRUE(OTween::tweens(w).empty()) << "the second body starts no movement";

  leave(0);
  // Longer than opening and waiting together (1 + 3 s), so the pair would have closed by now if
  // the remaining body did not hold it open.
  run(6);
  EXPECT_EQ(manager->triggerCount, 1);
  EXPECT_TRUE(open()) << "stays open while anyone is inside";

  leave(1);
  run(0.1);
  EXPECT_EQ(manager->triggerCount, 0);
  EXPECT_TRUE(left->canClose && right->canClose);
  run(1.0);  // the next close check
  EXPECT_FALSE(left->doorIsOpen);
  run(1.1);
  EXPECT_TRUE(closed());
  // Two panels sounding once on opening and once on closing.
  EXPECT_EQ(doorSounds(), 4);
}

TEST_F(DoorWorld, ThePairStartsClosingWaitTimeAfterItsOpeningEnded) {
  enter(0);
  run(0.05);
  leave(0);
  // Opening ends 1 s after it began; with waitTime 3 closing begins 3 s later.
  run(0.95 + 2.8);
  // At 0.05 + 0.95 + 2.8 = 3.8 s the pair is still open, because closing is due at about 4 s. The
  // next step goes to 4.2 s, just past it.
  EXPECT_TRUE(left->doorIsOpen);
  run(0.4);
  EXPECT_FALSE(left->doorIsOpen);
  run(0.5);
  // About 0.7 s into a closing of 1 s, so a linear tween puts the panel near -2.9 + 0.7 * 1.9 =
  // -1.57, clear of both ends.
  Vec3 halfway = left->object().localPosition();
  EXPECT_GT(halfway.x, -2.9f);
  EXPECT_LT(halfway.x, -1.0f) << "the closing tween places the panel frame by frame";
  run(1);
  EXPECT_TRUE(closed());
}

TEST_F(DoorWorld, ALinearTweenPlacesThePanelAlongItsOwnAxis) {
  left->OpenDoor();
  right->OpenDoor();
  run(0.5);
  // Half the time gives half of 1.9, which is 0.95. A frame moves the panel by about 0.03, so the
  // tolerance covers a start that is one frame late.
  EXPECT_NEAR(left->object().localPosition().x, -1 - 0.95f, 0.05f);
  EXPECT_NEAR(right->object().localPosition().x, 1 + 0.95f, 0.05f) << "the turned panel slides the other way";
  EXPECT_NEAR(left->object().localPosition().y, 1.5f, 1e-4f);
  run(0.6);
  EXPECT_TRUE(open());
  EXPECT_EQ(left->endlocalPos, left->object().localPosition());
}

TEST_F(DoorWorld, ALockedPairCountsButOpensOnlyAfterTheCountdownOrAnUnlock) {
  manager->warteZeit = 2;
  manager->TurSperren();
  enter(0);
  run(0.2);
  EXPECT_EQ(manager->triggerCount, 1);
  EXPECT_FALSE(left->doorIsOpen) << "locked: entering opens nothing";
  // 2.2 s after the body entered, past the warteZeit of 2 set above.
  run(2);
  EXPECT_TRUE(left->doorIsOpen) << "the countdown opens for the body inside";
  EXPECT_TRUE(manager->turGesperrt) << "and the lock stays";

  // Leaving is counted while locked too; the pair then closes.
  leave(0);
  run(0.1);
  EXPECT_EQ(manager->triggerCount, 0);
  // Enough for the wait of 3 s and the closing of 1 s, so the second half starts from a closed
  // pair.
  run(6);
  ASSERT_TRUE(closed());

  // Unlocking with a body inside opens at once and cancels the countdown.
  manager->TurSperren();
  enter(0);
  run(0.5);
  EXPECT_FALSE(left->doorIsOpen);
  int before = doorSounds();
  manager->TurEntSperren();
  EXPECT_TRUE(left->doorIsOpen);
  EXPECT_FALSE(manager->turGesperrt);
  EXPECT_EQ(doorSounds(), before + 2);
  // Brings the time since entering to 3 s, beyond the 2 s countdown. A countdown that survived the
  // unlock would have fired by now and raised the sound count.
  run(2.5);
  EXPECT_EQ(doorSounds(), before + 2) << "no countdown opens the pair a second time";
}

TEST_F(DoorWorld, AVerticalDoorClosesByItselfWhoeverStandsInTheWay) {
  Vec3 start = vertical->object().localPosition();
  // This point is inside the vertical door's own sensor, which is centred on x = 30.
  enter(0, {30, 1, 1});
  run(1.1);
  EXPECT_NEAR(vertical->object().localPosition().y, start.y - 3, 1e-3f) << "moved against its own y axis";
  // Now at 5.1 s: 1 s of opening and 4 s of waiting are over, so the panel has only just begun to
  // return and is still well away from its start.
  run(4.0);
  EXPECT_LT(vertical->object().localPosition().y, start.y - 0.5f) << "closing, with the body still inside";
  run(1.0);
  EXPECT_NEAR(vertical->object().localPosition().y, start.y, 1e-3f);
}
