/*
 * Pins down the conventions the math code must keep: Euler order and read-back range, left-handed
 * axes, clamping and rounding, and the matrix layout. Expected values are mostly worked out by
 * hand or built a second way, such as from single-axis turns. Rotations are compared through
 * sameRotation by the angle between them, and vectors through near by their distance. Exact
 * equality is used where a result must arrive without error, such as the end of a stepwise turn or
 * the fallback for a zero input.
 */
#include "engine/math/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>

namespace qv {
namespace {

// Two quaternions describe the same rotation (q and -q included).
::testing::AssertionResult sameRotation(Quat a, Quat b, float toleranceDegrees = 1e-3f) {
  // The angle ignores the sign of the quaternions. A NaN angle counts as a failure, since it is
  // not <= the tolerance.
  const float degrees = angle(a, b);
  if (degrees <= toleranceDegrees) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "rotations differ by " << degrees << " degrees";
}

::testing::AssertionResult near(Vec3 a, Vec3 b, float tolerance = 1e-5f) {
  if (length(a - b) <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ")";
}

// Angular distance in degrees, so that 359.9999 and 0 count as close.
float degreesApart(float a, float b) { return std::fabs(deltaAngle(a, b)); }

// ------------------------------------------------------------ Euler angles

struct EulerCase {
  // Degrees of pitch (x), yaw (y) and roll (z), of any size and sign; readBack holds the
  // equivalent in 0 to 360.
  Vec3 in;
  Vec3 readBack;
};

class EulerReadBack : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerReadBack, ReadsBackInZeroTo360) {
  const EulerCase& c = GetParam();
  const Vec3 e = eulerAngles(euler(c.in));
  // The range needs its own check: degreesApart takes 360 for 0 and would let it pass.
  for (float v : {e.x, e.y, e.z}) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 360.0f);
  }
  EXPECT_LT(degreesApart(e.x, c.readBack.x), 1e-3f) << e.x;
  EXPECT_LT(degreesApart(e.y, c.readBack.y), 1e-3f) << e.y;
  EXPECT_LT(degreesApart(e.z, c.readBack.z), 1e-3f) << e.z;
  // The numbers may differ from the input, as when {100, 0, 0} reads back as {80, 180, 180}, but
  // they must still build the same rotation.
  EXPECT_TRUE(sameRotation(euler(e), euler(c.in)));
}

// At the vertical only one combination of yaw and roll matters, and its sign depends on the
// direction. At pitch 90 it is yaw minus roll, so {90, 30, 20} reads back with yaw 30 - 20 = 10.
// At pitch -90 it is yaw plus roll, so {-90, 30, 20} gives 30 + 20 = 50.
INSTANTIATE_TEST_SUITE_P(
    Math, EulerReadBack,
    ::testing::Values(EulerCase{{0, 0, 0}, {0, 0, 0}},
                      EulerCase{{0, 0, -10}, {0, 0, 350}},
                      EulerCase{{-30, 0, 0}, {330, 0, 0}},
                      EulerCase{{0, -90, 0}, {0, 270, 0}},
                      EulerCase{{30, 40, 50}, {30, 40, 50}},
                      EulerCase{{370, -20, 720}, {10, 340, 0}},
                      EulerCase{{-45, 200, 10}, {315, 200, 10}},
                      // Pitch past the vertical reads back as the equivalent
                      // rotation with pitch within +-90.
                      EulerCase{{100, 0, 0}, {80, 180, 180}},
                      // Straight up or down: yaw and roll share one axis, so
                      // the whole turn reads back as yaw.
                      EulerCase{{90, 30, 0}, {90, 30, 0}},
                      EulerCase{{90, 30, 20}, {90, 10, 0}},
                      EulerCase{{-90, 30, 20}, {270, 50, 0}}));

TEST(Math, EulerAppliesRollThenPitchThenYaw) {
  const Vec3 cases[] = {{30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {10, 20, 30}, {-70, 150, 290}};
  for (Vec3 e : cases) {
    // In a quaternion product the right factor acts first, so roll stands last here although it is
    // applied first.
    const Quat composed = angleAxis(e.y, Vec3::up()) * angleAxis(e.x, Vec3::right()) *
                          angleAxis(e.z, Vec3::forward());
    EXPECT_TRUE(sameRotation(euler(e), composed)) << e.x << " " << e.y << " " << e.z;

    // The same order, spelled as successive rotations of a vector.
    const Vec3 v{0.3f, -0.5f, 0.8f};
    const Vec3 stepped =
        angleAxis(e.y, Vec3::up()) * (angleAxis(e.x, Vec3::right()) * (angleAxis(e.z, Vec3::forward()) * v));
    EXPECT_TRUE(near(euler(e) * v, stepped));
  }
  // The order matters: yaw then pitch is not pitch then yaw.
  EXPECT_FALSE(sameRotation(euler(30, 40, 0), angleAxis(30, Vec3::right()) * angleAxis(40, Vec3::up())));
}

TEST(Math, AxisDirectionsAreLeftHanded) {
  // Yaw 90 turns forward to the right; positive pitch looks down; positive
  // roll turns right towards up.
  EXPECT_TRUE(near(forward(euler(0, 90, 0)), Vec3::right()));
  EXPECT_TRUE(near(forward(euler(90, 0, 0)), Vec3::down()));
  EXPECT_TRUE(near(right(euler(0, 0, 90)), Vec3::up()));
}

TEST(Math, EulerRoundTripsRandomRotations) {
  // The fixed seed repeats the same rotations on each run, so the index printed on a failure leads
  // back to the same case.
  std::mt19937 gen(1234);
  std::uniform_real_distribution<float> any(-1.0f, 1.0f);
  std::uniform_real_distribution<float> degrees(-720.0f, 720.0f);
  for (int i = 0; i < 2000; ++i) {
    Quat q;
    // Of the 2000 rounds a quarter is within 0.01 degrees of the vertical, a quarter exactly on
    // it, and half are free quaternions. sign gives 1 for zero, so the pitch in the first two
    // kinds cannot collapse to 0.
    if (i % 4 == 0) {
      // Near the vertical, where yaw and roll are hard to tell apart.
      q = euler(90.0f * sign(any(gen)) + any(gen) * 0.01f, degrees(gen), degrees(gen));
    } else if (i % 4 == 1) {
      // Exactly vertical: the whole turn must read back as yaw, roll 0.
      q = euler(90.0f * sign(any(gen)), degrees(gen), degrees(gen));
      // Compared exactly, because at the vertical the roll is set to 0 rather than computed to
      // something close.
      ASSERT_EQ(eulerAngles(q).z, 0.0f) << i;
    } else {
      q = normalized(Quat{any(gen), any(gen), any(gen), any(gen)});
    }
    const Vec3 e = eulerAngles(q);
    for (float v : {e.x, e.y, e.z}) {
      ASSERT_GE(v, 0.0f);
      ASSERT_LT(v, 360.0f);
    }
    ASSERT_TRUE(sameRotation(euler(e), q, 2e-3f)) << i;
  }
}

// ------------------------------------------------------------ rotations

TEST(Math, LookRotation) {
  const Quat toRight = lookRotation({1, 0, 0});
  EXPECT_NEAR(eulerAngles(toRight).y, 90.0f, 1e-4f);
  EXPECT_TRUE(near(forward(toRight), Vec3::right()));
  EXPECT_TRUE(near(up(toRight), Vec3::up()));

  EXPECT_NEAR(eulerAngles(lookRotation({0, 0, -1})).y, 180.0f, 1e-4f);
  // Only the direction counts, not its length. A zero direction, in the next check, gives the
  // identity instead of NaN.
  EXPECT_TRUE(sameRotation(lookRotation({0, 0, 5}), Quat::identity()));
  EXPECT_TRUE(sameRotation(lookRotation(Vec3::zero()), Quat::identity()));

  // Up is kept as close to the wish as forward allows.
  const Vec3 f = normalized(Vec3{1, 1, 1});
  const Quat q = lookRotation(f);
  EXPECT_TRUE(near(forward(q), f));
  EXPECT_NEAR(dot(up(q), f), 0.0f, 1e-5f);
  // A horizontal right axis means the view is not rolled, even though up itself has to tilt away
  // from the vertical.
  EXPECT_NEAR(dot(right(q), Vec3::up()), 0.0f, 1e-5f);  // no roll
  EXPECT_GT(up(q).y, 0.0f);

  // A custom up rolls the view.
  const Quat rolled = lookRotation(Vec3::forward(), Vec3::right());
  EXPECT_TRUE(near(up(rolled), Vec3::right()));

  // Looking straight along up still faces the wanted way.
  EXPECT_TRUE(near(forward(lookRotation(Vec3::up())), Vec3::up()));
  // Only the facing is checked: when forward lies along up, up cannot determine the roll.
  EXPECT_TRUE(near(forward(lookRotation({0, -2, 0})), Vec3::down()));
}

TEST(Math, FromToRotationTurnsFromIntoTo) {
  // The inputs need not be unit vectors. Opposite pairs are the hard case: their cross product is
  // zero, so it gives no axis and another perpendicular one has to be found.
  const std::pair<Vec3, Vec3> cases[] = {
      {{1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {0, 0, 1}},   {{0, 0, 1}, {0, 0, -1}},
      {{1, 0, 0}, {-1, 0, 0}}, {{1, 2, 3}, {-3, 0.5f, 2}}, {{0, 3, 0}, {0, -1, 0}}};
  for (auto [from, to] : cases) {
    const Quat q = fromToRotation(from, to);
    EXPECT_TRUE(near(q * normalized(from), normalized(to), 1e-5f));
    // Turning by exactly the angle between the vectors shows that the rotation is the shortest
    // one, without an extra twist about the target.
    EXPECT_NEAR(angle(q, Quat::identity()), angle(from, to), 1e-3f);
  }
}

TEST(Math, QuaternionAlgebra) {
  const Quat a = euler(10, 20, 30), b = euler(-40, 100, 5);
  const Vec3 v{1, 2, 3};
  EXPECT_TRUE(near((a * b) * v, a * (b * v)));  // b first, then a
  EXPECT_TRUE(sameRotation(a * inverse(a), Quat::identity()));
  EXPECT_TRUE(near(inverse(a) * (a * v), v));
  EXPECT_NEAR(angle(angleAxis(0, Vec3::up()), angleAxis(170, Vec3::up())), 170.0f, 1e-3f);
  // q and -q are one rotation; angles never exceed 180.
  EXPECT_NEAR(angle(Quat::identity(), angleAxis(270, Vec3::up())), 90.0f, 1e-3f);
  // Small angles keep their precision.
  EXPECT_NEAR(angle(Quat::identity(), angleAxis(0.01f, Vec3::up())), 0.01f, 1e-4f);
  // A zero quaternion has no direction to keep, so it becomes the identity instead of being
  // divided by its zero length.
  EXPECT_EQ(normalized(Quat{0, 0, 0, 0}), Quat::identity());

  float degrees;
  Vec3 axis;
  // The axis goes in with length 2 and must come back with length 1, and its length must not
  // change the angle.
  toAngleAxis(angleAxis(75, Vec3{0, 2, 0}), degrees, axis);
  EXPECT_NEAR(degrees, 75.0f, 1e-4f);
  EXPECT_TRUE(near(axis, Vec3::up()));
}

TEST(Math, RotateTowardsStepsThenArrivesExactly) {
  const Quat from = Quat::identity(), to = euler(0, 90, 0);
  const Quat step = rotateTowards(from, to, 30);
  EXPECT_NEAR(angle(from, step), 30.0f, 1e-3f);
  EXPECT_NEAR(angle(step, to), 60.0f, 1e-3f);

  // Once the step covers the remaining angle, the target itself is returned rather than an
  // interpolated value close to it. The loop below compares with != and relies on this to end.
  EXPECT_EQ(rotateTowards(from, to, 90), to);
  EXPECT_EQ(rotateTowards(from, to, 1000), to);
  EXPECT_EQ(rotateTowards(to, to, 5), to);

  Quat current = from;
  int steps = 0;
  // The cap turns a turn that never arrives into a failed check instead of a hang.
  while (current != to && steps < 100) {
    current = rotateTowards(current, to, 7);
    ++steps;
  }
  EXPECT_EQ(current, to);
  // Twelve steps of 7 make 84 degrees, and the thirteenth covers the remaining 6.
  EXPECT_EQ(steps, 13);  // ceil(90 / 7)
}

TEST(Math, InterpolationTakesTheShortWay) {
  const Quat a = Quat::identity();
  const Quat b = angleAxis(90, Vec3::up());
  // Interpolating towards the negated quaternion without first flipping its sign would go the long
  // way round and be at 225 degrees halfway instead of 45.
  const Quat bFlipped{-b.x, -b.y, -b.z, -b.w};  // the same rotation
  for (Quat target : {b, bFlipped}) {
    // lerp and slerp agree here because the halfway point is symmetric; in between the ends and
    // the middle their speeds differ.
    EXPECT_TRUE(sameRotation(lerp(a, target, 0.5f), angleAxis(45, Vec3::up())));
    EXPECT_TRUE(sameRotation(slerp(a, target, 0.5f), angleAxis(45, Vec3::up())));
  }
  // Endpoints and clamping.
  const Quat c = euler(20, 130, -40), d = euler(-60, 10, 80);
  EXPECT_TRUE(sameRotation(slerp(c, d, 0), c));
  EXPECT_TRUE(sameRotation(slerp(c, d, 1), d));
  EXPECT_TRUE(sameRotation(slerp(c, d, -1), c));
  EXPECT_TRUE(sameRotation(slerp(c, d, 3), d));
  EXPECT_TRUE(sameRotation(lerp(c, d, 3), d));
  // Slerp moves at constant speed.
  const float total = angle(c, d);
  EXPECT_NEAR(angle(c, slerp(c, d, 0.25f)), total * 0.25f, 1e-2f);
  // The unclamped form carries on past the target. Since angle never exceeds 180, this check needs
  // a pair c and d whose angle times 1.25 stays below that.
  EXPECT_NEAR(angle(c, slerpUnclamped(c, d, 1.25f)), total * 1.25f, 1e-2f);
}

// ------------------------------------------------------------ scalars

TEST(Math, Approximately) {
  // The tolerance grows with the size of the numbers: at a million a difference of 0.5 passes and
  // 2 fails, while at 1 a difference of 0.00001 already fails. Near zero a tiny absolute limit
  // takes over, and NaN equals nothing, itself included.
  struct Case {
    float a, b;
    bool expected;
  };
  const Case cases[] = {
      {0, 0, true},
      {0, 1e-45f, true},        // one denormal step
      {0, 1e-44f, true},        // seven steps: below eight
      {0, 1.2e-44f, false},     // nine steps
      {0, -1.2e-44f, false},
      {0, 1e-30f, false},
      {1, 1.0000001f, true},
      {1, 1.00001f, false},
      {1e6f, 1e6f + 0.5f, true},
      {1e6f, 1e6f + 2.0f, false},
      {-1e6f, -1e6f - 0.5f, true},
      {1e30f, 1.0000005e30f, true},
      {1e30f, 1.00001e30f, false},
      {1, -1, false},
      {NAN, NAN, false},
      {0, NAN, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(approximately(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(approximately(c.b, c.a), c.expected) << c.b << " vs " << c.a;
  }
}

TEST(Math, RoundsHalfToEven) {
  // 8388607.5 is the largest float that still has a fraction, a tie that goes up to the even
  // 8388608. From there on floats are whole numbers and must come back unchanged.
  const std::pair<float, float> cases[] = {
      {2.5f, 2},   {3.5f, 4},   {-2.5f, -2}, {-3.5f, -4},       {0.5f, 0},
      {1.5f, 2},   {-0.5f, 0},  {2.4999f, 2}, {2.5001f, 3},     {-2.5001f, -3},
      {7.0f, 7},   {0.0f, 0},   {8388607.5f, 8388608.0f},       {16777216.0f, 16777216.0f},
  };
  for (auto [in, out] : cases) {
    EXPECT_EQ(roundHalfEven(in), out) << in;
    EXPECT_EQ(roundToInt(in), static_cast<int>(out)) << in;
  }
  // Out of range saturates instead of overflowing.
  EXPECT_EQ(roundToInt(3e9f), INT_MAX);
  // Three billion does not fit a 32-bit int, and a plain cast of such a value is undefined in C++,
  // so the limits have to be applied before converting.
  EXPECT_EQ(roundToInt(-3e9f), INT_MIN);
  EXPECT_EQ(roundToInt(INFINITY), INT_MAX);
  EXPECT_EQ(roundToInt(NAN), 0);
  EXPECT_TRUE(std::isnan(roundHalfEven(NAN)));
  // Floor goes down, not towards zero as a cast would, so -0.5 gives -1.
  EXPECT_EQ(floorToInt(-0.5f), -1);
  EXPECT_EQ(ceilToInt(-0.5f), 0);
}

TEST(Math, ScalarHelpers) {
  // Zero counts as positive, so sign never returns 0.
  EXPECT_EQ(sign(0.0f), 1.0f);
  EXPECT_EQ(sign(-0.1f), -1.0f);
  EXPECT_EQ(lerp(0, 10, 1.5f), 10.0f);
  EXPECT_EQ(lerpUnclamped(0, 10, 1.5f), 15.0f);
  // Equal ends leave no width to divide by, and the result is 0.
  EXPECT_EQ(inverseLerp(5, 5, 7), 0.0f);
  EXPECT_EQ(inverseLerp(0, 10, 2.5f), 0.25f);
  EXPECT_EQ(inverseLerp(0, 10, 20), 1.0f);
  EXPECT_EQ(moveTowards(0, 10, 3), 3.0f);
  EXPECT_EQ(moveTowards(9, 10, 3), 10.0f);
  EXPECT_EQ(moveTowards(0, -10, 3), -3.0f);
  EXPECT_NEAR(repeat(-1, 3), 2.0f, 1e-6f);
  EXPECT_NEAR(repeat(7.5f, 3), 1.5f, 1e-6f);
  EXPECT_EQ(repeat(5, 0), 0.0f);  // no division by zero
  // The value runs up to 2 and back with a period of 4, so 3.5 is on the way down at 4 - 3.5 =
  // 0.5.
  EXPECT_NEAR(pingPong(3.5f, 2), 0.5f, 1e-6f);
  EXPECT_NEAR(pingPong(1.5f, 2), 1.5f, 1e-6f);
  EXPECT_EQ(smoothStep(0, 10, 0.5f), 5.0f);
  EXPECT_EQ(smoothStep(0, 10, 2), 10.0f);
  // 3t² - 2t³ at 0.25 is 0.1875 - 0.03125 = 0.15625.
  EXPECT_NEAR(smoothStep(0, 1, 0.25f), 0.15625f, 1e-6f);

  // Differences lie above -180 and up to 180 inclusive: a half turn stays +180, and 181 becomes
  // -179.
  const std::tuple<float, float, float> deltas[] = {
      {10, 350, -20}, {350, 10, 20}, {0, 180, 180}, {0, 181, -179}, {720, 0, 0}, {-90, 90, 180}};
  for (auto [from, to, delta] : deltas) EXPECT_NEAR(deltaAngle(from, to), delta, 1e-4f) << from << "->" << to;
  EXPECT_NEAR(moveTowardsAngle(350, 10, 5), 355.0f, 1e-4f);
  // When the step reaches the target, the target's own number is returned, 10 and not the equal
  // angle 370.
  EXPECT_EQ(moveTowardsAngle(350, 10, 30), 10.0f);
  // The result is not wrapped: 350 plus half of the 20 degree difference is 360, not 0.
  EXPECT_NEAR(lerpAngle(350, 10, 0.5f), 360.0f, 1e-4f);
}

// ------------------------------------------------------------ vectors

TEST(Math, VectorHelpers) {
  // Vectors that are very short but not zero also become zero, because their direction is mostly
  // rounding error.
  EXPECT_EQ(normalized(Vec3{0, 0, 5e-6f}), Vec3::zero());
  EXPECT_EQ(normalized(Vec3{0, 0, 0}), Vec3::zero());
  EXPECT_TRUE(near(normalized(Vec3{0, 3, 4}), {0, 0.6f, 0.8f}));
  EXPECT_EQ(normalized(Vec2{5e-6f, 0}), Vec2{});
  EXPECT_FLOAT_EQ(length(normalized(Vec2{3, 4})), 1.0f);
  EXPECT_FLOAT_EQ(distance(Vec2{1, 1}, Vec2{4, 5}), 5.0f);

  EXPECT_NEAR(angle(Vec3::forward(), Vec3::right()), 90.0f, 1e-4f);
  EXPECT_NEAR(angle(Vec3::forward(), Vec3::back()), 180.0f, 1e-4f);
  EXPECT_EQ(angle(Vec3::zero(), Vec3::right()), 0.0f);
  // The cosine of 0.01 degrees rounds to exactly 1 in a float, so an angle taken from a float dot
  // product alone would come out as 0.
  EXPECT_NEAR(angle(Vec3::forward(), forward(euler(0, 0.01f, 0))), 0.01f, 1e-4f);
  // Turning forward to right is clockwise seen from above: positive about up.
  EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::right(), Vec3::up()), 90.0f, 1e-4f);
  EXPECT_NEAR(signedAngle(Vec3::forward(), Vec3::left(), Vec3::up()), -90.0f, 1e-4f);

  EXPECT_EQ(project({1, 2, 3}, Vec3::zero()), Vec3::zero());
  // The length of the axis must cancel out: 20 / 100 * 10 = 2.
  EXPECT_TRUE(near(project({1, 2, 3}, {0, 10, 0}), {0, 2, 0}));
  EXPECT_TRUE(near(projectOnPlane({1, 2, 3}, {0, 10, 0}), {1, 0, 3}));
  EXPECT_EQ(moveTowards(Vec3{0, 0, 0}, Vec3{0, 0, 1}, 2), (Vec3{0, 0, 1}));
  EXPECT_TRUE(near(moveTowards(Vec3{0, 0, 0}, Vec3{0, 0, 10}, 2), {0, 0, 2}));
  // The length is 50, so the vector is scaled by 5 / 50 = 0.1.
  EXPECT_TRUE(near(clampMagnitude({0, 30, 40}, 5), {0, 3, 4}));
  EXPECT_EQ(clampMagnitude({0, 1, 0}, 5), (Vec3{0, 1, 0}));
  EXPECT_EQ(scale({1, 2, 3}, {2, 3, 4}), (Vec3{2, 6, 12}));
  EXPECT_EQ(min(Vec3{1, 5, 3}, Vec3{2, 4, 3}), (Vec3{1, 4, 3}));
  EXPECT_EQ(max(Vec3{1, 5, 3}, Vec3{2, 4, 3}), (Vec3{2, 5, 3}));
  EXPECT_EQ(lerp(Vec3{0, 0, 0}, Vec3{2, 4, 6}, 2), (Vec3{2, 4, 6}));
}

// ------------------------------------------------------------ colours

TEST(Math, ColourConversions) {
  EXPECT_EQ(toColor32({0, 1, 0.5f, 1}), (Color32{0, 255, 128, 255}));  // 127.5 rounds to even
  // Components are clamped to 0 to 1 before scaling, and NaN becomes 0.
  EXPECT_EQ(toColor32({-1, 2, NAN, 0}), (Color32{0, 255, 0, 0}));
  for (int v : {0, 1, 77, 128, 254, 255}) {
    const auto b = static_cast<std::uint8_t>(v);
    EXPECT_EQ(toColor32(toColor(Color32{b, b, b, b})), (Color32{b, b, b, b}));
  }
  EXPECT_EQ(lerp(Color::black(), Color::white(), 2), Color::white());

  struct HsvCase {
    float h, s, v;
    Color rgb;
  };
  // Hue is a fraction of a full turn, so 1 is red again like 0. In the last case the weakest
  // channel is 0.8 * (1 - 0.5) = 0.4.
  const HsvCase cases[] = {{0, 1, 1, {1, 0, 0}},          {1.0f / 3, 1, 1, {0, 1, 0}},
                           {2.0f / 3, 1, 1, {0, 0, 1}},   {1, 1, 1, {1, 0, 0}},
                           {1.0f / 6, 1, 1, {1, 1, 0}},   {0, 0, 0.5f, {0.5f, 0.5f, 0.5f}},
                           {0.5f, 0.5f, 0.8f, {0.4f, 0.8f, 0.8f}}};
  for (const HsvCase& c : cases) {
    const Color rgb = hsvToRgb(c.h, c.s, c.v);
    EXPECT_NEAR(rgb.r, c.rgb.r, 1e-5f) << c.h;
    EXPECT_NEAR(rgb.g, c.rgb.g, 1e-5f) << c.h;
    EXPECT_NEAR(rgb.b, c.rgb.b, 1e-5f) << c.h;
    float h, s, v;
    // The way back is compared as colours, not as hue and saturation: a grey has no definite hue,
    // and red may return as hue 0 when it went in as 1.
    rgbToHsv(rgb, h, s, v);
    const Color back = hsvToRgb(h, s, v);
    EXPECT_NEAR(back.r, rgb.r, 1e-5f);
    EXPECT_NEAR(back.g, rgb.g, 1e-5f);
    EXPECT_NEAR(back.b, rgb.b, 1e-5f);
  }
}

// ------------------------------------------------------------ matrices

TEST(Math, TrsAndInverseRoundTrip) {
  const Vec3 position{3, -2, 7};
  const Quat rot = euler(25, -60, 110);
  const Vec3 s{2, 0.5f, 3};
  const Mat4 m = trs(position, rot, s);
  const Mat4 inv = inverse(m);

  const Vec3 p{0.7f, -1.3f, 2.2f};
  // Scale acts first, then rotation, then translation. multiplyVector below leaves the translation
  // out.
  EXPECT_TRUE(near(multiplyPoint(m, p), rot * scale(s, p) + position, 1e-4f));
  EXPECT_TRUE(near(multiplyVector(m, p), rot * scale(s, p), 1e-4f));
  EXPECT_TRUE(near(multiplyPoint(inv, multiplyPoint(m, p)), p, 1e-4f));
  const Mat4 product = m * inv;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0f : 0.0f, 1e-5f);
  // A rotation does not change volume, so only the scales count: 2 * 0.5 * 3 = 3.
  EXPECT_NEAR(determinant(m), s.x * s.y * s.z, 1e-4f);

  // Column-major storage: translation sits in elements 12..14.
  EXPECT_EQ(m.m[12], position.x);
  EXPECT_EQ(m.m[13], position.y);
  EXPECT_EQ(m.m[14], position.z);

  // A zero scale flattens the space and cannot be undone; the zero matrix stands for "no inverse".
  EXPECT_EQ(inverse(scaling({1, 0, 1})), Mat4::zero());  // singular
}

TEST(Math, CameraMatrices) {
  // A camera at (0,0,-5) facing +z sees the origin straight ahead.
  const Mat4 view = viewMatrix({0, 0, -5}, Quat::identity());
  // View space looks along +z, so a point ahead of the camera has a positive depth, here 5.
  EXPECT_TRUE(near(multiplyPoint(view, Vec3::zero()), {0, 0, 5}));
  // Facing +x: a point to its right (world -z) is at view +x.
  const Mat4 turned = lookAtView({0, 0, 0}, {10, 0, 0});
  EXPECT_TRUE(near(multiplyPoint(turned, {10, 0, 0}), {0, 0, 10}, 1e-4f));
  EXPECT_TRUE(near(multiplyPoint(turned, {0, 0, -1}), {1, 0, 0}, 1e-5f));
  EXPECT_TRUE(near(multiplyPoint(turned, {0, 1, 0}), {0, 1, 0}, 1e-5f));

  // Perspective: near plane to -1, far plane to +1, y edge of the view to +1.
  const Mat4 proj = perspective(90, 2, 0.5f, 100);
  EXPECT_NEAR(multiplyPoint(proj, {0, 0, 0.5f}).z, -1.0f, 1e-5f);
  EXPECT_NEAR(multiplyPoint(proj, {0, 0, 100}).z, 1.0f, 1e-5f);
  // At 90 degrees the view's half height equals the depth, 10, and the aspect of 2 makes the half
  // width 20, so this point is the top right corner.
  const Vec3 edge = multiplyPoint(proj, {20, 10, 10});
  EXPECT_NEAR(edge.x, 1.0f, 1e-5f);
  EXPECT_NEAR(edge.y, 1.0f, 1e-5f);

  const Mat4 ortho = orthographic(-4, 4, -2, 2, 1, 11);
  // The bottom right corner on the near plane: right maps to +1, bottom and near to -1.
  EXPECT_TRUE(near(multiplyPoint(ortho, {4, -2, 1}), {1, -1, -1}));
  EXPECT_TRUE(near(multiplyPoint(ortho, {0, 0, 11}), {0, 0, 1}));
}

}  // namespace
}  // namespace qv
