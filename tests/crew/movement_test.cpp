// Crew members walking between waypoints and waiting at them, on a real
// navigation mesh, as the master client and in the tutorial.
#include <gtest/gtest.h>

#include <limits>

#include "engine/animation/animator.h"
#include "tests/crew/crew_fixture.h"

using namespace crewtest;

namespace {

// One visit of a waypoint as seen after each frame.
struct Visit {
  std::string waypoint;
  double arrived = 0;
  double left = -1;
  float arrivalGap = 0;     // flat distance to the waypoint when it arrived
  float facingError = 0;    // degrees between its forward and the waypoint's, on arrival
  float waypointWait = 0;   // warteZeit of the waypoint
};

struct Journal {
  std::vector<Visit> visits;
  int standingFrames = 0, standingFaults = 0;
  int walkingFrames = 0, walkingFaults = 0;
};

float angleBetween(Vec3 a, Vec3 b) {
  a.y = b.y = 0;
  float c = dot(normalized(a), normalized(b));
  return std::acos(std::clamp(c, -1.0f, 1.0f)) * 57.29578f;
}

// Steps the loop frame by frame and notes what the crew member does.
Journal watch(HeadlessLoop& loop, World& world, SceneObject* crew, double seconds) {
  Journal j;
  auto* finder = crew->getComponent<PathFinder>();
  auto* agent = crew->getComponent<nav::NavMeshAgent>();
  auto* animator = crew->getComponent<Animator>();
  bool wasWaiting = false;
  // The movement step reads the agent before this frame's crowd step, that is
  // as the previous frame left it.
  bool walkedOn = false;
  for (int i = 0, n = int(seconds * 60); i < n; ++i) {
    loop.step();
    double t = world.time().timeAsDouble;
    if (finder->isWaiting && !wasWaiting) {
      Waypoint* w = finder->currentWaypoint.get();
      Visit v;
      v.waypoint = w->object().name();
      v.arrived = t;
      v.arrivalGap = flatDistance(crew->position(), w->object().position());
      v.facingError = angleBetween(crew->forward(), w->LookDirection());
      v.waypointWait = w->warteZeit;
      j.visits.push_back(v);
    } else if (!finder->isWaiting && wasWaiting) {
      j.visits.back().left = t;
    }
    wasWaiting = finder->isWaiting;
    // A second into a wait the crew member stands; far from any waypoint it walks.
    if (finder->isWaiting && t - j.visits.back().arrived > 1.0) {
      ++j.standingFrames;
      if (animator->getFloat("Speed") != 0 || animator->speed != 1) ++j.standingFaults;
    } else if (walkedOn && !finder->isWaiting) {
      ++j.walkingFrames;
      if (animator->getFloat("Speed") != 1 || !(animator->speed > 0 && animator->speed <= 1.0001f)) ++j.walkingFaults;
    }
    walkedOn = !finder->isWaiting && agent->remainingDistance() > 2 && agent->desiredVelocity() != Vec3{};
  }
  return j;
}

}  // namespace

struct WalkCase {
  const char* name;
  const char* templateName;
  bool tutorial;
  float waitFactor;
};

class CrewWalk : public CrewWorlds, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(CrewWalk, ArrivesWithinHalfAUnitWaitsPerItsFactorFacingTheWaypointAndWalksOn) {
  const WalkCase& c = GetParam();
  CrewClient& client = addClient();
  if (c.tutorial) makeTutorial(*client.world);
  else enterRoom();
  deck(*client.world, 10);
  SceneObject* crew = spawn(*client.world, c.templateName, {0, 0, -3});
  ASSERT_EQ(crew->getComponent<PathFinder>()->waitFactor, c.waitFactor);

  Journal j = watch(loop, *client.world, crew, 240);

  int completed = 0;
  for (const Visit& v : j.visits) {
    SCOPED_TRACE(v.waypoint + " at " + std::to_string(v.arrived));
    EXPECT_LT(v.arrivalGap, 0.5f + 0.05f);
    EXPECT_LT(v.facingError, 10.0f);
    if (v.left < 0) continue;
    ++completed;
    double waited = v.left - v.arrived;
    double frame = 1.0 / 60 + 1e-6;
    EXPECT_GE(waited, c.waitFactor * v.waypointWait * 0.5 - frame);
    EXPECT_LE(waited, c.waitFactor * v.waypointWait * 1.0 + frame);
  }
  EXPECT_GE(completed, 4) << "it keeps walking from waypoint to waypoint";
  EXPECT_GT(j.standingFrames, 600);
  EXPECT_EQ(j.standingFaults, 0) << "standing: \"Speed\" 0 and playback speed 1";
  EXPECT_GT(j.walkingFrames, 300);
  EXPECT_EQ(j.walkingFaults, 0) << "walking: \"Speed\" 1, playback speed up to 1";
  for (auto& line : client.log->lines())
    EXPECT_NE(line.level, LogLevel::Error) << line.text;
}

INSTANTIATE_TEST_SUITE_P(Crew, CrewWalk,
                         ::testing::Values(WalkCase{"BlueMaster", "crewBlue", false, 1},
                                           WalkCase{"GreenMaster", "crewGreen", false, 2},
                                           WalkCase{"YellowTutorial", "crewYellow", true, 1},
                                           WalkCase{"GreenTutorial", "crewGreen", true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CrewWorlds, WaypointsWithoutWaitTimeAreLeftInTheFrameOfArrival) {
  CrewClient& client = addClient();
  enterRoom();
  deck(*client.world, 0);
  SceneObject* crew = spawn(*client.world, "crewYellow", {0, 0, -3});
  auto* finder = crew->getComponent<PathFinder>();
  std::vector<std::string> destinations;
  for (int i = 0; i < 60 * 90; ++i) {
    loop.step();
    ASSERT_FALSE(finder->isWaiting) << "no frame ends with the crew member waiting";
    ASSERT_TRUE(finder->currentWaypoint);
    const std::string& name = finder->currentWaypoint->object().name();
    if (destinations.empty() || destinations.back() != name) destinations.push_back(name);
  }
  EXPECT_GE(destinations.size(), 5u) << "it walks on from every waypoint it reaches";
}

TEST_F(CrewWorlds, WalkingPaceComesFromTheWalkAnimationOnTheMasterAndFromTheAgentInTheTutorial) {
  // The walk clip moves 1.4 m/s at playback speed 1; an agent allowed 3 m/s
  // still walks at the clip's pace on the master client, and at its own in the tutorial.
  double masterSpeed = 0, tutorialSpeed = 0;
  for (bool tutorial : {false, true}) {
    SCOPED_TRACE(tutorial ? "tutorial" : "master");
    CrewClient& client = addClient();
    if (tutorial) makeTutorial(*client.world);
    else enterRoom();
    floor(*client.world, {0, 0, 0}, {40, 0, 6});
    waypoints(*client.world, {{{{15, 0, 0}, 0, 100}}});
    SceneObject* crew = spawn(*client.world, "crewBlue", {-15, 0, 0});
    crew->getComponent<nav::NavMeshAgent>()->speed = 3;
    crew->setEulerAngles({0, 90, 0});  // already facing the waypoint
    run(3);
    float x0 = crew->position().x;
    run(4);
    (tutorial ? tutorialSpeed : masterSpeed) = (crew->position().x - x0) / 4;
  }
  EXPECT_NEAR(masterSpeed, 1.4, 0.15);
  EXPECT_NEAR(tutorialSpeed, 3.0, 0.2);
}

TEST_F(CrewWorlds, AnUnreachableWaypointIsLoggedOncePerCrewMemberWhoKeepTrying) {
  CrewClient& client = addClient();
  enterRoom();
  floor(*client.world, {0, 0, 0}, {20, 0, 20});
  floor(*client.world, {40, 0, 0}, {6, 0, 6}, "Island");
  waypoints(*client.world, {{{{40, 0, 0}, 0, 5}}});
  SceneObject* a = spawn(*client.world, "crewBlue", {0, 0, 0});
  SceneObject* b = spawn(*client.world, "crewGreen", {0, 0, 4});
  run(60);
  for (SceneObject* crew : {a, b}) {
    auto* finder = crew->getComponent<PathFinder>();
    EXPECT_FALSE(finder->isWaiting);
    ASSERT_TRUE(finder->currentWaypoint);
    EXPECT_EQ(finder->currentWaypoint->object().name(), "Waypoint0.0");
    EXPECT_GT(crew->position().x, 8.5f) << "it walked as far as the floor goes";
    EXPECT_EQ(client.log->count("Crew member \"" + crew->name() + "\" cannot reach waypoint \"Waypoint0.0\""), 1);
  }
}
