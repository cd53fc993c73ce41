// What an autopilot reads off the display, its plans' names, and its aim.
#include <gtest/gtest.h>

#include "tests/autopilot/pilot_fixture.h"

namespace pilot_test {
namespace {

// The whole text has to match: a missing half, a stray letter, a decimal point or even one
// trailing space gives no amount rather than a partly read one.
TEST(ShownAmount, ReadsOnlyTheDisplaysWholeNumberPairs) {
  struct Case {
    const char* text;
    std::optional<std::pair<int, int>> expected;
  } cases[] = {
      {"350/1000", std::pair{350, 1000}}, {"0/2500", std::pair{0, 2500}}, {"2500/2500", std::pair{2500, 2500}},
      {"", std::nullopt},                  {"350", std::nullopt},          {"/1000", std::nullopt},
      {"350/", std::nullopt},              {"35x/1000", std::nullopt},     {"350/1000 ", std::nullopt},
      {"3.5/10", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parseShownAmount(c.text);
    // Fatal on a mismatch, so a value in got means below that expected holds one too and may be
    // dereferenced.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) EXPECT_EQ(std::pair(got->value, got->total), *c.expected) << c.text;
  }
}

// The result is in seconds, so 9:59 gives 9 * 60 + 59 = 599, and 0:00 gives 0, which is not the
// same as no clock. Seconds need two digits below 60, minutes cannot be left out, and nothing may
// follow; the label in front is optional.
TEST(ShownClock, ReadsMinutesAndSecondsAtTheEnd) {
  struct Case {
    const char* text;
    std::optional<int> expected;
  } cases[] = {
      {"Traitor discovered: 9:59", 599}, {"Traitor discovered: 0:00", 0}, {"12:05", 725},
      {"", std::nullopt},                {"Traitor discovered", std::nullopt}, {"Zeit: 4:7", std::nullopt},
      {"Zeit: 4:60", std::nullopt},      {"Zeit: :30", std::nullopt},          {"Zeit: 4:30 ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseShownClock(c.text), c.expected) << c.text;
}

TEST(PlanNames, EachSideHasItsOwnPlans) {
  struct Case {
    Side side;
    const char* name;
    std::optional<PlanKind> expected;
  } cases[] = {
      {Side::Traitor, "idle", PlanKind::Idle},           {Side::Security, "idle", PlanKind::Idle},
      {Side::Traitor, "upload", PlanKind::Upload},       {Side::Traitor, "disguise", PlanKind::Disguise},
      {Side::Traitor, "crew", PlanKind::Crew},           {Side::Security, "inspect", PlanKind::Inspect},
      {Side::Traitor, "blend", PlanKind::Blend},         {Side::Security, "deduce", PlanKind::Deduce},
      {Side::Security, "blend", std::nullopt},           {Side::Traitor, "deduce", std::nullopt},
      {Side::Security, "accuse-wrong", PlanKind::AccuseWrong},
      {Side::Security, "accuse-traitor", PlanKind::AccuseTraitor},
      {Side::Security, "upload", std::nullopt},          {Side::Traitor, "accuse-traitor", std::nullopt},
      {Side::Traitor, "Upload", std::nullopt},           {Side::Traitor, "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(planFromName(c.side, c.name), c.expected) << c.name;
  // Compared as one string, so the order and the separators are fixed too, and a plan added to a
  // side changes this text.
  EXPECT_EQ(planNames(Side::Traitor), "idle, upload, disguise, crew, blend");
  EXPECT_EQ(planNames(Side::Security), "idle, inspect, accuse-wrong, accuse-traitor, deduce");
}

class Aim : public PilotFixture {};

// Turned by the mouse axes as the controller turns the view, the camera comes
// to rest on the point, at a person's pace, wherever the point lies.
TEST_F(Aim, ViewSettlesOnThePointThroughTheMouseAxes) {
  attach(PlanKind::Idle);
  ClientView view(*world);
  Steering steering;
  const qv::Vec3 points[] = {{0, 1.65f, 5}, {0, 1.65f, -5}, {-3, 3, 1}, {2, 0.2f, 2}, {0.5f, 1.0f, -0.5f}};
  for (qv::Vec3 point : points) {
    // Each point starts from the same stance, but steering is shared, so whatever it keeps from
    // one point must not upset the next.
    standAt({0, 0, 0}, 30, -10);
    float off = 180;
    for (int frame = 0; frame < 120; ++frame) {
      PilotControls c;
      off = steering.lookAt(view, point, 1.f / 60.f, c);
      // Mouse movement times sensitivity is the angle turned in this frame. The limit is one and a
      // half times an even share of the turn rate: 240 degrees a second would allow 240 / 60 * 1.5
      // = 6.
      float step = std::hypot(c.mouseX, c.mouseY) * kSensitivity;
      EXPECT_LE(step, Steering::kTurnRate / 60.f * 1.5f);
      // Multiplying on the right turns the view about its own axes. The result goes back to the
      // eye so that the next lookAt starts from it.
      eyeRotation = eyeRotation * qv::euler(-c.mouseY * kSensitivity, c.mouseX * kSensitivity, 0);
      eye->setRotation(eyeRotation);
    }
    EXPECT_LT(off, 1.f) << point.x << "," << point.y << "," << point.z;
    // The last off was worked out before that frame's turn was applied, so the resting view is
    // measured again.
    ViewOffset rest = viewOffset(*eye, point);
    EXPECT_LT(std::hypot(rest.yaw, rest.pitch), 1.f);
  }
}

}  // namespace
}  // namespace pilot_test
