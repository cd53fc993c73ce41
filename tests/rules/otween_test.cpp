/*
 * Tests tweens in two ways: the easing curves as plain functions, and whole tweens run frame by
 * frame in a headless world. ValueTo puts a tween on an object and registers it with the world;
 * the loop then moves time on, and the tween sends its callbacks by name to a Recorder on the same
 * object. The recorder stamps calls with real time, so order, values and timing can be judged
 * afterwards.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "recorder.h"
#include "src/environment/otween.h"
#include "test_world.h"

using Ease = OTween::EaseType;

// Expected values are for a run from 0 to 1, with p as the elapsed share of the duration. The In
// forms of bounce and elastic mirror the Out forms as 1 - Out(1 - p): BounceIn at 0.25 is 1 -
// 0.97265625 = 0.02734375, and ElasticIn at 0.9 is 1 - 1.25 = -0.25. Elastic curves overshoot, so
// results outside the bounds are valid.
TEST(OTweenCurves, EdgeValues) {
  struct Case {
    Ease ease;
    float p;
    float expected;
  };
  const Case cases[] = {
      {Ease::BounceOut, 0.25f, 0.47265625f}, {Ease::BounceOut, 0.5f, 0.765625f}, {Ease::BounceOut, 0.75f, 0.97265625f},
      {Ease::BounceOut, 0.95f, 0.98453125f}, {Ease::BounceIn, 0.25f, 0.02734375f}, {Ease::BounceIn, 0.75f, 0.52734375f},
      {Ease::CubicIn, 0.5f, 0.125f},         {Ease::CubicOut, 0.5f, 0.875f},       {Ease::Linear, 0.25f, 0.25f},
      {Ease::ElasticOut, 0.1f, 1.25f},       {Ease::ElasticIn, 0.9f, -0.25f},
  };
  // The curves take elapsed time, not a share, so p is multiplied by the duration: p = 0.5 with d
  // = 2 passes t = 1 and must give the same result as t = 0.5 with d = 1.
  for (float d : {1.0f, 2.0f, 0.5f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "ease " << int(c.ease) << " p " << c.p << " d " << d);
      EXPECT_NEAR(OTween::Ease(c.ease, c.p * d, 0.0f, 1.0f, d), c.expected, 2e-6f);
      // Start and end shift and scale the curve.
      EXPECT_NEAR(OTween::Ease(c.ease, c.p * d, 2.0f, 6.0f, d), 2.0f + 4.0f * c.expected, 1e-5f);
    }
  }
  // 0.47265625 is 121/256 and fits a float without rounding, so equality can be demanded here.
  EXPECT_EQ(OTween::BounceOut(0.25f, 0.0f, 1.0f, 1.0f), 0.47265625f);
}

TEST(OTweenCurves, EveryCurveRunsFromStartToEnd) {
  // Walks the numeric values of the enum; a curve added with value 7 stays untested until this
  // bound is raised.
  for (int e = 0; e <= 6; ++e) {
    SCOPED_TRACE(e);
    EXPECT_NEAR(OTween::Ease(Ease(e), 0.0f, 3.0f, 7.0f, 2.0f), 3.0f, 1e-5f);
    EXPECT_NEAR(OTween::Ease(Ease(e), 2.0f, 3.0f, 7.0f, 2.0f), 7.0f, 1e-5f);
  }
  // The elastic curves return the bounds exactly at t = 0 and p = 1.
  EXPECT_EQ(OTween::ElasticIn(0.0f, 3.0f, 7.0f, 2.0f), 3.0f);
  EXPECT_EQ(OTween::ElasticOut(2.0f, 3.0f, 7.0f, 2.0f), 7.0f);
}

class OTweenRun : public ::testing::Test {
 protected:
  void SetUp() override {
    obj = w.world.createObject("Door");
    rec = obj->addComponent<Recorder>();
  }
  void step(int frames) { w.loop.step(frames, dt); }
  // Advances single frames until an OnEnd has been recorded and returns how many it took. The
  // limit keeps a tween that never ends from hanging the test, 1000 frames being 250 s at dt =
  // 0.25, so callers must still check that OnEnd arrived. If one is already recorded, it returns 0
  // without stepping.
  int runUntilEnd(int maxFrames = 1000) {
    int frames = 0;
    while (rec->count("OnEnd") == 0 && frames < maxFrames) step(1), ++frames;
    return frames;
  }
  TestWorld w;
  qv::SceneObject* obj = nullptr;
  Recorder* rec = nullptr;
  double dt = 0.25;  // exact in binary: real times are whole quarters
};

TEST_F(OTweenRun, LinearFollowsRealTimeAndEndsExactly) {
  std::string id = OTween::ValueTo(obj, Ease::Linear, 0.0f, 10.0f, 2.0f, 0.0f, "OnStart", "OnUpdate", "OnEnd");
  EXPECT_EQ(OTween::tweens(w.world).size(), 1u);
  runUntilEnd();
  ASSERT_EQ(rec->count("OnStart"), 1);
  ASSERT_EQ(rec->count("OnEnd"), 1);
  float started = rec->calls.front().realTime;
  EXPECT_EQ(rec->calls.front().name, "OnStart");
  bool sawQuarter = false;
  for (auto& c : rec->calls) {
    // Updates from 2 s on carry the end value and are checked further down. Earlier ones must lie
    // on the line, such as 10 * 0.5 / 2 = 2.5 after half a second.
    if (c.name != "OnUpdate" || c.realTime - started >= 2.0f) continue;
    float v = std::get<float>(c.arg);
    EXPECT_FLOAT_EQ(v, 10.0f * (c.realTime - started) / 2.0f);
    if (c.realTime - started == 0.5f) sawQuarter = (v == 2.5f);
  }
  // Proves that an update came at exactly 0.5 s; the loop alone would also pass with no updates
  // recorded.
  EXPECT_TRUE(sawQuarter);
  // Ends by sending exactly the end value, then the end callback.
  ASSERT_GE(rec->calls.size(), 3u);
  auto last = rec->calls.end() - 1;
  EXPECT_EQ(last->name, "OnEnd");
  EXPECT_EQ((last - 1)->name, "OnUpdate");
  EXPECT_EQ(std::get<float>((last - 1)->arg), 10.0f);
  EXPECT_FLOAT_EQ(last->realTime - started, 2.0f);
  // Two more frames let the finished tween leave the registry and its object, and would expose a
  // second OnEnd.
  step(2);
  EXPECT_TRUE(OTween::tweens(w.world).empty());
  EXPECT_EQ(obj->getComponent<OTween>(), nullptr);
  EXPECT_EQ(rec->count("OnEnd"), 1);
}

// One frame after OnStart, the end value 4 and OnEnd arrive together. Exactly three calls means
// the start value 1 is not sent.
TEST_F(OTweenRun, ZeroDurationEndsOnTheFirstFrameAfterTheStart) {
  OTween::ValueTo(obj, Ease::CubicIn, 1.0f, 4.0f, 0.0f, 0.0f, "OnStart", "OnUpdate", "OnEnd");
  runUntilEnd();
  ASSERT_EQ(rec->calls.size(), 3u);
  EXPECT_EQ(rec->calls[0].name, "OnStart");
  EXPECT_EQ(rec->calls[1].name, "OnUpdate");
  EXPECT_EQ(std::get<float>(rec->calls[1].arg), 4.0f);
  EXPECT_EQ(rec->calls[2].name, "OnEnd");
  EXPECT_FLOAT_EQ(rec->calls[2].realTime - rec->calls[0].realTime, float(dt));
}

TEST_F(OTweenRun, VectorsAreSentByKind) {
  // Starting at zero and ending in the ratio 1:2:3 keeps y = 2x and z = 3x at any moment, so the
  // loop below needs no times.
  OTween::ValueTo(obj, Ease::Linear, qv::Vec3{0, 0, 0}, qv::Vec3{4, 8, 12}, 1.0f, 0.0f, "", "OnUpdate", "OnEnd");
  auto* other = w.world.createObject("Panel");
  auto* rec2 = other->addComponent<Recorder>();
  OTween::ValueTo(other, Ease::Linear, qv::Vec2{1, 1}, qv::Vec2{3, 5}, 1.0f, 0.0f, "", "OnUpdate", "");
  for (int i = 0; i < 10; ++i) step(1);
  ASSERT_GE(rec->count("OnUpdate"), 2);
  for (auto& c : rec->calls) {
    if (c.name != "OnUpdate") continue;
    qv::Vec3 v = std::get<qv::Vec3>(c.arg);
    EXPECT_FLOAT_EQ(v.y, 2 * v.x);
    EXPECT_FLOAT_EQ(v.z, 3 * v.x);
  }
  // OnEnd is the last call here, so the final update is the one before it. The panel's tween names
  // no end callback, which leaves its final update last.
  EXPECT_EQ(std::get<qv::Vec3>(rec->calls[rec->calls.size() - 2].arg), (qv::Vec3{4, 8, 12}));
  ASSERT_GE(rec2->count("OnUpdate"), 2);
  EXPECT_EQ(std::get<qv::Vec2>(rec2->calls.back().arg), (qv::Vec2{3, 5}));
  EXPECT_TRUE(OTween::tweens(w.world).empty());
}

TEST_F(OTweenRun, StopTweenDuringTheDelayCallsNothing) {
  OTween::ValueTo(obj, Ease::Linear, 0.0f, 1.0f, 1.0f, 1.0f, "OnStart", "OnUpdate", "OnEnd");
  OTween::ValueTo(obj, Ease::Linear, 0.0f, 1.0f, 1.0f, 1.0f, "OnStart", "OnUpdate", "OnEnd");
  auto* other = w.world.createObject("Other");
  auto* otherRec = other->addComponent<Recorder>();
  OTween::ValueTo(other, Ease::Linear, 0.0f, 1.0f, 1.0f, 1.0f, "OnStart", "", "");
  // Two frames cover at most 0.5 s of the 1 s delay, so the stop comes before OnStart. The 20
  // frames after it, 5 s, are long enough for a surviving tween to show itself.
  step(2);
  OTween::StopTween(obj);
  EXPECT_EQ(OTween::tweens(w.world).size(), 1u);  // only the other object's tween is left
  step(20);
  EXPECT_TRUE(rec->calls.empty());
  EXPECT_EQ(otherRec->count("OnStart"), 1);
  EXPECT_EQ(obj->getComponent<OTween>(), nullptr);
}

TEST_F(OTweenRun, TimeScaleLengthensOnlyTheDelay) {
  w.world.mutableTime().timeScale = 0.5f;
  float created = w.world.time().realtimeSinceStartup;
  OTween::ValueTo(obj, Ease::Linear, 0.0f, 1.0f, 1.0f, 1.0f, "OnStart", "OnUpdate", "OnEnd");
  runUntilEnd();
  ASSERT_EQ(rec->count("OnStart"), 1);
  float started = rec->calls.front().realTime;
  // One second of game time at half speed takes two of real time ...
  EXPECT_GE(started - created, 2.0f);
  // The upper bound allows two extra frames, 0.5 s, because a start can only happen on a frame.
  EXPECT_LE(started - created, 2.0f + 2 * float(dt));
  // ... while the tween itself runs its one second of real time.
  EXPECT_FLOAT_EQ(rec->calls.back().realTime - started, 1.0f);
}

TEST_F(OTweenRun, SilentAndUnknownCallbacksStillEnd) {
  OTween::ValueTo(obj, Ease::BounceOut, 0.0f, 1.0f, 0.5f, 0.0f);
  OTween::ValueTo(obj, Ease::BounceOut, 0.0f, 1.0f, 0.5f, 0.0f, "NobodyStarts", "NobodyUpdates", "NobodyEnds");
  // Eight frames are 2 s, well past the 0.5 s duration, so both tweens on the object must be gone.
  step(8);
  EXPECT_TRUE(rec->calls.empty());
  EXPECT_TRUE(OTween::tweens(w.world).empty());
  EXPECT_TRUE(obj->getComponents<OTween>().empty());
}

TEST_F(OTweenRun, UpdateEndValue) {
  std::string id = OTween::ValueTo(obj, Ease::Linear, 0.0f, 10.0f, 1.0f, 0.0f, "", "OnUpdate", "OnEnd");
  // The new end value has to arrive while the tween still runs; this is at most 0.5 s into its 1
  // s.
  step(2);
  OTween::UpdateEndValue(w.world, "00000000-0000-4000-8000-000000000000", 99.0f);  // nobody's id
  EXPECT_EQ(OTween::tweens(w.world).front()->endValue1, 10.0f);
  OTween::UpdateEndValue(w.world, id, 20.0f);
  runUntilEnd();
  std::vector<float> v = rec->floats();
  EXPECT_EQ(v.back(), 20.0f);
}

TEST_F(OTweenRun, TweensEndWithTheirTarget) {
  OTween::ValueTo(obj, Ease::Linear, 0.0f, 1.0f, 5.0f, 0.0f, "OnStart", "OnUpdate", "OnEnd");
  step(3);
  // Read before the destroy, because the recorder belongs to the object and goes with it.
  int before = int(rec->calls.size());
  w.world.destroy(obj);
  step(1);
  EXPECT_TRUE(OTween::tweens(w.world).empty());
  step(30);
  EXPECT_EQ(w.world.objectCount(), 0u);
  EXPECT_GE(before, 1);
}

TEST(OTweenIds, GuidTextFormAndDeterminism) {
  // Equal seeds give equal identifiers only while both worlds make the same draws in the same
  // order, so the loop creates one tween in each per round.
  TestWorld a(42), b(42);
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
  auto* oa = a.world.createObject("A");
  auto* ob = b.world.createObject("B");
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string ia = OTween::ValueTo(oa, Ease::Linear, 0.0f, 1.0f, 1.0f, 0.0f);
    std::string ib = OTween::ValueTo(ob, Ease::Linear, 0.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_TRUE(std::regex_match(ia, form)) << ia;
    EXPECT_EQ(ia, ib);  // same seed, same identifiers
    seen.insert(ia);
  }
  EXPECT_EQ(seen.size(), 50u);
  EXPECT_EQ(OTween::ValueTo(nullptr, Ease::Linear, 0.0f, 1.0f, 1.0f, 0.0f), "");
}
