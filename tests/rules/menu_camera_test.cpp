/*
 * Drives the cameras of the menu frame by frame and checks where they end up. A spline takes its
 * points from its object's children and closes them into a loop; a walker places itself on it,
 * faces where it will be next and rolls its child camera in bends. Beside that, one rig rocks
 * between two roll limits, and another is turned and zoomed by touches. The tests build the
 * objects and fill the fields first, then step the TestWorld's loop and read the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/input.h"
#include "engine/math/math.h"
#include "src/player/menu_camera.h"
#include "test_world.h"

using KameraZeugs::CatmullRomSpline;
using KameraZeugs::SplineWalker;

namespace {

CatmullRomSpline* makeSpline(qv::World& world, const std::vector<qv::Vec3>& points, const std::string& name = "Path") {
  qv::SceneObject* o = world.createObject(name);
  for (size_t i = 0; i < points.size(); ++i) world.createObject("P" + std::to_string(i), o)->setPosition(points[i]);
  return o->addComponent<CatmullRomSpline>();
}

const std::vector<qv::Vec3> kSquare{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

void expectNear(qv::Vec3 a, qv::Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

SplineWalker* makeWalker(qv::World& world, CatmullRomSpline* spline, const std::string& name = "Walker") {
  qv::SceneObject* o = world.createObject(name);
  world.createObject("Camera", o);
  auto* w = o->addComponent<SplineWalker>();
  w->spline = spline;
  return w;
}

KameraRotieren* makeRocker(qv::World& world, int grenze1, int grenze2) {
  auto* rig = world.createObject("Rig");
  auto* k = rig->addComponent<KameraRotieren>();
  k->pivot = world.createObject("Pivot", rig);
  k->grenze1 = grenze1;
  k->grenze2 = grenze2;
  return k;
}

}  // namespace

TEST(CatmullRomSpline, ClosedPathThroughTheSquare) {
  TestWorld w;
  auto* s = makeSpline(w.world, kSquare);
  // At t = 0 only the term 0.5 * (2 * p1) is left, which is p1 to the last bit; at t = 1 several
  // terms are summed, so a tolerance is needed.
  EXPECT_EQ(s->GetPosition(0, 0.0f), kSquare[0]);  // exact at the start of a segment
  for (int seg = 0; seg < 4; ++seg) {
    SCOPED_TRACE(seg);
    expectNear(s->GetPosition(seg, 0.0f), kSquare[size_t(seg)]);
    expectNear(s->GetPosition(seg, 1.0f), kSquare[size_t((seg + 1) % 4)]);
  }
  // Segment 3 runs from point 3 back to point 0 along the edge x = 0.
  for (float t : {0.25f, 0.5f, 0.75f}) {
    qv::Vec3 p = s->GetPosition(3, t);
    EXPECT_LT(p.z, 10.0f);
    EXPECT_GT(p.z, 0.0f);
  }
  // Segment 0 takes point n − 1 as the point before point 0.
  expectNear(s->GetPosition(0, 0.5f), CatmullRomSpline::Evaluate(kSquare[3], kSquare[0], kSquare[1], kSquare[2], 0.5f));
  // The direction at point 0 is parallel to point 3 -> point 1.
  qv::Vec3 dir = qv::normalized(s->GetPosition(0, 1e-4f) - kSquare[0]);
  // The slope at t = 0 is half of the next point minus the one before: (10, 0, 0) - (0, 0, 10)
  // gives the direction (10, 0, -10).
  expectNear(dir, qv::normalized(kSquare[1] - kSquare[3]), 1e-3f);
  EXPECT_EQ(s->WrapIndex(-1), 3);
  EXPECT_EQ(s->WrapIndex(4), 0);
  EXPECT_EQ(s->WrapIndex(6), 2);
}

TEST(CatmullRomSpline, EvaluationOrderInFloat) {
  // With t = 0.5 the formula is fixed to the last bit by its order of operations.
  qv::Vec3 p0{0.1f, -3.7f, 1e4f}, p1{2.3f, 0.7f, -1e-3f}, p2{5.9f, 1.1f, 7.77f}, p3{-4.2f, 9.9f, 3.3f};
  float t = 0.37f;
  // Repeats the formula with each bracket in place. The points mix sizes from 1e-3 to 1e4, where
  // another grouping of the same sums can round differently and fail the exact comparison.
  auto one = [&](float a0, float a1, float a2, float a3) {
    float a = 0.5f * (2.0f * a1);
    float b = 0.5f * (a2 - a0);
    float c = 0.5f * (((2.0f * a0 - 5.0f * a1) + 4.0f * a2) - a3);
    float d = 0.5f * ((((-a0) + 3.0f * a1) - 3.0f * a2) + a3);
    return ((a + b * t) + (c * t) * t) + ((d * t) * t) * t;
  };
  qv::Vec3 r = CatmullRomSpline::Evaluate(p0, p1, p2, p3, t);
  EXPECT_EQ(r.x, one(p0.x, p1.x, p2.x, p3.x));
  EXPECT_EQ(r.y, one(p0.y, p1.y, p2.y, p3.y));
  EXPECT_EQ(r.z, one(p0.z, p1.z, p2.z, p3.z));
}

TEST(SplineWalker, StartPunktPicksTheSegment) {
  TestWorld w;
  auto* s = makeSpline(w.world, kSquare);
  auto* walker = makeWalker(w.world, s);
  walker->startPunkt = s->object().child(2);
  w.loop.step(1);
  EXPECT_EQ(walker->nächster, 2);
  EXPECT_EQ(walker->object().position(), kSquare[2]);
}

TEST(SplineWalker, CrossingTheSegmentEndDropsTheExcess) {
  TestWorld w;
  auto* s = makeSpline(w.world, kSquare);
  auto* walker = makeWalker(w.world, s);
  walker->t = 0.95f;
  // 0.95 + 0.07 = 1.02 passes the end of segment 0, so the walker goes on to segment 1 at t = 0
  // and not at 0.02.
  walker->schritt = 0.07f * 60.0f;  // 0.07 of a segment per 1/60 s frame
  w.loop.step(1);
  EXPECT_EQ(walker->nächster, 1);
  EXPECT_EQ(walker->t, 0.0f);
  expectNear(walker->object().position(), s->GetPosition(0, 0.95f));
  walker->schritt = 0.0f;
  w.loop.step(1);
  EXPECT_EQ(walker->object().position(), kSquare[1]);  // on the point, not 0.02 into the segment
  // The index wraps after the last point.
  walker->nächster = 3;
  walker->t = 1.0f;
  walker->schritt = 1.0f;
  w.loop.step(1);
  EXPECT_EQ(walker->nächster, 0);
}

TEST(SplineWalker, LooksAheadAlongThePath) {
  TestWorld w;
  auto* s = makeSpline(w.world, kSquare);
  auto* walker = makeWalker(w.world, s);
  walker->schritt = 0.5f;
  for (int i = 0; i < 30; ++i) {
    w.loop.step(1);
    // After a step, nächster and t already name the place of the next frame, and the walker faces
    // it. Where the two places nearly coincide there is no usable direction to compare.
    qv::Vec3 toNext = s->GetPosition(walker->nächster, walker->t) - walker->object().position();
    if (qv::length(toNext) > 1e-3f) expectNear(walker->object().forward(), qv::normalized(toNext), 1e-3f);
  }
  // The look-ahead point for u = t + 0.5 past the end of a segment.
  expectNear(walker->LookAheadPoint(1.25f, 0), s->GetPosition(2, 0.25f));
  // The point lies on the segment after the given index even while u is below 1: index 3 wraps to
  // segment 0, just as index 0 with 1.25 gave segment 2.
  expectNear(walker->LookAheadPoint(0.5f, 3), s->GetPosition(0, 0.5f));
}

TEST(SplineWalker, BankingIsUnsignedAndOffAtZero) {
  TestWorld w;
  std::vector<qv::Vec3> mirrored;
  // Mirroring x turns each bend the other way. If the roll had a sign, the two cameras would lean
  // apart; equal rotations show that it has none.
  for (auto p : kSquare) mirrored.push_back({-p.x, p.y, p.z});
  auto* left = makeWalker(w.world, makeSpline(w.world, kSquare, "A"), "Left");
  auto* right = makeWalker(w.world, makeSpline(w.world, mirrored, "B"), "Right");
  auto* flat = makeWalker(w.world, makeSpline(w.world, kSquare, "C"), "Flat");
  for (auto* walker : {left, right, flat}) walker->schritt = 0.5f;
  left->inKurveLegen = right->inKurveLegen = 0.5f;
  float largest = 0;
  for (int i = 0; i < 240; ++i) {
    w.loop.step(1);
    qv::Quat a = left->object().child(0)->localRotation();
    qv::Quat b = right->object().child(0)->localRotation();
    EXPECT_NEAR(qv::angle(a, b), 0.0f, 0.05f) << "frame " << i;
    largest = std::max(largest, qv::angle(a, qv::Quat::identity()));
    EXPECT_EQ(flat->object().child(0)->localRotation(), qv::Quat::identity());
  }
  // Without this, cameras that never roll would pass the comparison above.
  EXPECT_GT(largest, 5.0f);  // the bends do roll the camera
  // A pure roll about the view axis, and to the negative side.
  expectNear(qv::forward(left->object().child(0)->localRotation()), qv::Vec3{0, 0, 1}, 1e-5f);
}

TEST(KameraRotieren, RocksThroughZero) {
  TestWorld w;
  auto* k = makeRocker(w.world, 350, 10);
  qv::SceneObject* pivot = k->pivot.get();
  w.loop.step(1);
  int flips = 0;
  float last = k->zielDrehungZ;
  bool nearZero = false;
  for (int i = 0; i < 60 * 10; ++i) {
    w.loop.step(1);
    float z = pivot->localEulerAngles().z;
    // Angles read back between 0 and 360, so a roll of -5 is 355, and the way between the limits
    // must stay above 350 or below 10.
    EXPECT_TRUE(z >= 349.99f || z <= 10.01f) << z;  // never the long way round
    nearZero = nearZero || z < 0.5f || z > 359.5f;
    if (k->zielDrehungZ != last) {
      ++flips;
      last = k->zielDrehungZ;
    }
  }
  EXPECT_TRUE(nearZero);
  EXPECT_GE(flips, 4);  // 20 degrees at 10 per second: a flip every 2 seconds
}

// A limit of 0 reads back a hair off 0 (or just under 360); it must still be
// recognised, whichever side the roll comes from and whichever limit it is.
TEST(KameraRotieren, KeepsRockingWhenALimitIsZero) {
  struct Case {
    int grenze1, grenze2;
  };
  for (Case c : {Case{0, 20}, Case{20, 0}, Case{0, 340}, Case{340, 0}}) {
    SCOPED_TRACE(testing::Message() << c.grenze1 << " and " << c.grenze2);
    TestWorld w;
    auto* k = makeRocker(w.world, c.grenze1, c.grenze2);
    w.loop.step(1);
    int flips = 0;
    float last = k->zielDrehungZ;
    for (int i = 0; i < 60 * 10; ++i) {
      w.loop.step(1);
      if (k->zielDrehungZ != last) ++flips, last = k->zielDrehungZ;
    }
    EXPECT_GE(flips, 4);  // 20 degrees at 10 per second: a flip every 2 seconds
  }
}

TEST(KameraRotieren, NegativeLimitIsNeverRecognised) {
  TestWorld w;
  auto* k = makeRocker(w.world, 0, -10);
  qv::SceneObject* pivot = k->pivot.get();
  w.loop.runFor(5);
  // -10 reads back as 350 and so never equals the limit: the roll arrives after about a second and
  // stays there, with the target unchanged.
  EXPECT_NEAR(pivot->localEulerAngles().z, 350.0f, 1e-3f);
  w.loop.runFor(5);
  EXPECT_NEAR(pivot->localEulerAngles().z, 350.0f, 1e-3f);
  EXPECT_EQ(k->zielDrehungZ, -10.0f);
}

// Feeds scripted touches to a CameraRotator. The camera gets its place before the component is
// added, because ResetCamera has to bring back exactly this place.
class CameraRotatorTouch : public ::testing::Test {
 protected:
  void SetUp() override {
    rig = w.world.createObject("Rig");
    camera = w.world.createObject("Camera", rig);
    camera->setLocalPosition({0, 2, -5});
    rotator = rig->addComponent<CameraRotator>();
    w.world.input().addSource(touch);
    w.loop.step(1);
  }
  static qv::Touch finger(int id, float x, float y, float dx) {
    qv::Touch t;
    t.fingerId = id;
    t.position = {x, y};
    t.deltaPosition = {dx, 0};
    t.phase = qv::TouchPhase::Moved;
    return t;
  }
  TestWorld w;
  std::shared_ptr<qv::ScriptedInput> touch = std::make_shared<qv::ScriptedInput>();
  qv::SceneObject* rig = nullptr;
  qv::SceneObject* camera = nullptr;
  CameraRotator* rotator = nullptr;
};

TEST_F(CameraRotatorTouch, OneFingerTurnsAboveTheBottomEdgeOnly) {
  EXPECT_EQ(rotator->cameraTransform.get(), camera);
  struct Case {
    float y;
    bool turns;
  };
  for (Case c : {Case{50, false}, Case{100, false}, Case{101, true}, Case{600, true}}) {
    SCOPED_TRACE(c.y);
    rig->setRotation(qv::Quat::identity());
    touch->setTouches({finger(1, 300, c.y, 20)});
    w.loop.step(1);
    // At 1/60 s the first factors make 20 * 3 / 60 = 1, so the turn is rotateSpeed degrees. A
    // touch at exactly 100 still counts as the bottom edge.
    float expected = c.turns ? 20.0f * 3.0f * w.world.time().deltaTime * rotator->rotateSpeed : 0.0f;
    EXPECT_NEAR(qv::angle(rig->rotation(), qv::Quat::identity()), expected, 1e-3f);
    if (c.turns) {
      EXPECT_NEAR(rig->eulerAngles().y, expected, 1e-3f);  // about the vertical axis
    }
  }
}

TEST_F(CameraRotatorTouch, TwoFingersMoveAlongTheViewAndResetRestores) {
  float dt = 1.0f / 60.0f;
  // Spread: the right finger moves right, the left one left (listed right first).
  touch->setTouches({finger(1, 800, 300, 30), finger(2, 200, 300, -30)});
  w.loop.step(1);
  dt = w.world.time().deltaTime;
  float s = (30.0f - -30.0f) * dt * 0.5f;
  // The frame time enters twice, once in s and once in the move: at 1/60 s, s is 60 / 60 * 0.5 =
  // 0.5.
  expectNear(camera->position(), qv::Vec3{0, 2, -5} + qv::Vec3{0, 0, 1} * dt * s * rotator->zoomMultiplier, 1e-5f);
  EXPECT_GT(camera->position().z, -5.0f);
  // Pinch moves it back past the start.
  touch->setTouches({finger(1, 800, 300, -60), finger(2, 200, 300, 60)});
  w.loop.step(1);
  // The fingers close by 120 after spreading by 60, so the camera goes back twice as far as it
  // came and ends behind its start.
  EXPECT_LT(camera->position().z, -5.0f);
  // Two fingers do not turn the rig.
  EXPECT_EQ(rig->rotation(), qv::Quat::identity());

  touch->setTouches({finger(1, 300, 400, 50)});
  w.loop.step(5);
  touch->setTouches({});
  // No frame is stepped between the reset and the checks, so they see its work alone. By now the
  // rig has turned and the camera has moved, and both must come back.
  rotator->ResetCamera();
  EXPECT_EQ(rig->rotation(), qv::Quat::identity());
  EXPECT_EQ(camera->localPosition(), (qv::Vec3{0, 2, -5}));
}
