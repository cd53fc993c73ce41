// The head twist: its state machine on one client, and who turns the crew's
// heads (only blue crew members, only when the rules allow it, only the
// master client) as both clients see it.
#include <gtest/gtest.h>

#include <map>

#include "engine/animation/animator.h"
#include "engine/animation/rig.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/random_shoulder_check.h"
#include "tests/crew/crew_fixture.h"

using namespace crewtest;

namespace {

// Stands in for the animation: poses the head with a nod and a yaw of its own
// every frame, before the late-frame step.
struct NoddingHead : Component {
  Ref<SceneObject> head;
  void update() override {
    if (head) head->setLocalEulerAngles({10, 33, 0});
  }
};

struct HeadRig {
  explicit HeadRig(World& world) {
    SceneObject* body = world.createObject("Body");
    SceneObject* head = world.createObject(headBoneName, body);
    body->addComponent<NoddingHead>()->head = head;
    turner = body->addComponent<SyncHeadRotation>();
    bone = head;
  }
  SyncHeadRotation* turner;
  SceneObject* bone;
};

// A command at a moment, in frames of 1/60 s from the start.
struct Command {
  int frame;
  bool forward;
};

struct TwistCase {
  const char* name;
  std::vector<Command> commands;
  int frames;
  // The angle after the given frames (frame count, degrees).
  std::vector<std::pair<int, float>> angles;
};

class HeadTwist : public ::testing::TestWithParam<TwistCase> {};

}  // namespace

TEST_P(HeadTwist, FollowsItsCommandsAndAlwaysTurnsTheSameWayRound) {
  const TwistCase& c = GetParam();
  World world(netgame::quietWorld("twist", 1));
  HeadRig rig(world);
  std::map<int, float> seen;
  float unwrapped = 0, last = 0;
  bool wentBack = false;
  for (int f = 1; f <= c.frames; ++f) {
    for (const Command& cmd : c.commands)
      if (cmd.frame == f) rig.turner->CmdSetHeadDir(cmd.forward);
    world.frame(1.0 / 60);
    float now = rig.turner->currentRotation();
    // Unwrap through the snap from 360 to 0.
    float step = now - last;
    if (step < -180) step += 360;
    if (step < -1e-3f) wentBack = true;
    unwrapped += step;
    last = now;
    seen[f] = now;
    Vec3 e = rig.bone->localEulerAngles();
    ASSERT_NEAR(e.x, 10, 0.01) << "the animation's nod stays, frame " << f;
    float yaw = std::fmod(e.y + 360, 360), expected = std::fmod(now, 360);
    ASSERT_NEAR(std::min(std::fabs(yaw - expected), 360 - std::fabs(yaw - expected)), 0, 0.05)
        << "the twist replaces the animation's yaw, frame " << f;
  }
  for (auto [frame, angle] : c.angles) EXPECT_NEAR(seen[frame], angle, 0.01) << "after frame " << frame;
  EXPECT_FALSE(wentBack) << "the head never turns back the way it came";
}

// Two circles a second: 12 degrees a frame at 60 frames a second.
INSTANTIATE_TEST_SUITE_P(
    Sync, HeadTwist,
    ::testing::Values(
        TwistCase{"LookBackHoldsThenForwardCompletesTheCircle",
                  {{1, false}, {60, true}},
                  100,
                  {{5, 60}, {10, 120}, {30, 180}, {59, 180}, {65, 252}, {80, 0}, {100, 0}}},
        TwistCase{"ForwardWhileStillTurningBackGoesOnThrough",
                  {{1, false}, {5, true}},
                  60,
                  {{4, 48}, {14, 168}, {16, 192}, {20, 240}, {40, 0}}},
        TwistCase{"BackWhileFinishingFreezesUntilForward",
                  {{1, false}, {20, true}, {25, false}, {40, true}},
                  80,
                  {{24, 240}, {25, 240}, {39, 240}, {40, 252}, {45, 312}, {55, 0}}},
        TwistCase{"RepeatedForwardWhileIdleDoesNothing", {{1, true}, {2, true}, {3, true}, {30, true}}, 60,
                  {{10, 0}, {60, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeadTwist, AFrameLongerThanTheRestOfTheCircleCompletesItAtOnce) {
  World world(netgame::quietWorld("twist", 1));
  HeadRig rig(world);
  rig.turner->CmdSetHeadDir(false);
  for (int i = 0; i < 30; ++i) world.frame(1.0 / 60);
  EXPECT_FLOAT_EQ(rig.turner->currentRotation(), 180);
  rig.turner->CmdSetHeadDir(true);
  world.frame(0.3);  // 0.6 of a circle in one frame
  EXPECT_FLOAT_EQ(rig.turner->currentRotation(), 0);
  EXPECT_EQ(rig.turner->turnProgress, 0);
  EXPECT_EQ(rig.turner->targetRotation, 0);
  EXPECT_TRUE(rig.turner->headForward);
}

// ---------------------------------------------------------------- who turns heads

namespace {

// Every change of a head's direction, with its moment.
struct HeadJournal {
  std::vector<std::pair<double, bool>> changes;
  void note(World& w, const SyncHeadRotation& h) {
    if (changes.empty() ? !h.headForward : changes.back().second != h.headForward)
      changes.emplace_back(w.time().timeAsDouble, h.headForward);
  }
};

}  // namespace

struct TurnCase {
  const char* name;
  const char* templateName;
  bool allowHeadTurn;
  bool tutorial;
  bool turns;
};

class CrewHeadTurns : public CrewWorlds, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(CrewHeadTurns, OnlyBlueCrewTurnTheirHeadsWhenAllowedAndOnlyTheMasterDecides) {
  const TurnCase& c = GetParam();
  CrewClient& host = addClient();
  CrewClient* other = nullptr;
  if (c.tutorial) {
    makeTutorial(*host.world);
  } else {
    other = &addClient();
    enterRoom();
  }
  for (auto& client : clients) {
    auto rules = GameplaySettings::PublicDefault();
    rules->allowHeadTurn = c.allowHeadTurn;
    GameplaySettings::setSingleton(*client.world, rules);
    deck(*client.world, 10);
  }
  SceneObject* crew = spawn(*host.world, c.templateName, {0, 0, -3});
  run(1);
  SyncHeadRotation* copy = nullptr;
  if (other) {
    for (auto* h : other->world->findComponents<SyncHeadRotation>()) copy = h;
    ASSERT_TRUE(copy) << "the other client has the crew member too";
  }
  auto* head = crew->getComponent<SyncHeadRotation>();
  HeadJournal mine, theirs;
  for (int i = 0; i < 60 * 400; ++i) {
    loop.step();
    mine.note(*host.world, *head);
    if (copy) theirs.note(*other->world, *copy);
  }
  if (!c.turns) {
    EXPECT_TRUE(mine.changes.empty());
    EXPECT_TRUE(theirs.changes.empty());
    EXPECT_TRUE(head->headForward);
    return;
  }
  ASSERT_GE(mine.changes.size(), 8u);
  // The first thing is a wait of 15 to 50 seconds, never a turn.
  EXPECT_GE(mine.changes[0].first, 1 + 15 - 0.02);
  EXPECT_LE(mine.changes[0].first, 1 + 50 + 0.02);
  for (size_t i = 1; i < mine.changes.size(); ++i) {
    double held = mine.changes[i].first - mine.changes[i - 1].first;
    bool wasForward = mine.changes[i - 1].second;
    EXPECT_EQ(mine.changes[i].second, !wasForward);
    if (wasForward) {
      EXPECT_GE(held, 15 - 0.02);
      EXPECT_LE(held, 50 + 0.02);
    } else {
      EXPECT_GE(held, 0.3 - 0.02);
      EXPECT_LE(held, 2 + 0.02);
    }
  }
  // The other client follows every change and adds none of its own.
  ASSERT_EQ(theirs.changes.size(), mine.changes.size());
  for (size_t i = 0; i < mine.changes.size(); ++i) {
    EXPECT_EQ(theirs.changes[i].second, mine.changes[i].second);
    EXPECT_NEAR(theirs.changes[i].first, mine.changes[i].first, 0.2) << "within the message delay";
  }
  EXPECT_EQ(other->world->findComponents<RandomShoulderCheck>().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Crew, CrewHeadTurns,
                         ::testing::Values(TurnCase{"BlueAllowed", "crewBlue", true, false, true},
                                           TurnCase{"BlueForbidden", "crewBlue", false, false, false},
                                           TurnCase{"YellowAllowed", "crewYellow", true, false, false},
                                           TurnCase{"GreenAllowed", "crewGreen", true, false, false},
                                           TurnCase{"BlueInTheTutorial", "crewBlue", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
