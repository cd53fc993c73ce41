/*
 * Checks how a navigation mesh is built from a world's surfaces and obstacles, how path, sample
 * and ray queries answer on it, how agents walk on it frame by frame, and how the built mesh is
 * stored on disk and read back. A typical test makes a world, places boxes as floor and walls,
 * asks that world's Navigation or its agents, then runs frames and measures positions. A mesh is
 * built on the first query that needs it, so geometry and settings go in before the query. Worlds
 * made within one test share a data folder, which is how a later world finds the mesh an earlier
 * one stored. Most bounds follow from the box sizes and the agent radius of 0.35, with some slack
 * for the mesh's coarseness.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>

#include <DetourNavMesh.h>

#include "engine/core/scenes.h"
#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/navigation/components.h"
#include "engine/navigation/nav_geometry.h"
#include "engine/navigation/navigation.h"

using namespace qv;
using namespace qv::nav;

namespace {

namespace fs = std::filesystem;

// Height is left out because an agent's or obstacle's position may lie above or below the floor,
// while the tests care about the distance on the ground.
float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// True when the segment a-b passes over the rectangle [minX, maxX] x [minZ, maxZ].
bool crossesRect(Vec3 a, Vec3 b, float minX, float maxX, float minZ, float maxZ) {
  // One sample per centimetre, so an 8 m segment gets about 800. At least one step keeps the
  // division below defined when a and b coincide.
  int steps = std::max(1, int(flatDistance(a, b) / 0.01f));
  for (int i = 0; i <= steps; ++i) {
    Vec3 p = lerp(a, b, float(i) / float(steps));
    // The bounds are exclusive: a segment that runs exactly along the rectangle's edge does not
    // count as crossing it.
    if (p.x > minX && p.x < maxX && p.z > minZ && p.z < maxZ) return true;
  }
  return false;
}

// Gives each test an empty data folder and the helpers that furnish a world. The worlds are locals
// of the test body, so they are gone before TearDown deletes the folder under them.
class NavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter separates tests within one process, and the process id separates test processes
    // that run side by side. Two tests sharing a folder would read each other's cached meshes, and
    // the checks on fromCache would depend on their order.
    static std::atomic<int> counter{0};
    folder_ = fs::temp_directory_path() /
              ("qv-nav-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // A process id can come round again, so a folder left by a run that ended early is emptied
    // first.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Each call makes a new world on the same folder_, without console or file logs and without
  // stored settings. What passes from one world to the next within a test is therefore the mesh
  // cache. The log capture starts here, before any mesh is built, so that tests can look for the
  // warnings of a build afterwards.
  std::unique_ptr<World> makeWorld(const std::string& assets = "") {
    WorldOptions o;
    o.assetsFolder = assets;
    o.platform.logToConsole = false;
    o.platform.logToFile = false;
    o.platform.persistentSettings = false;
    o.platform.dataFolder = folder_.string();
    auto w = std::make_unique<World>(o);
    w->log().capture();
    return w;
  }

  // The object's position is the middle of the box, so the top lies half the height above it: a
  // centre at y = -0.05 with a height of 0.1 puts the walking surface at y = 0.
  static SceneObject* box(World& w, const std::string& name, Vec3 center, Vec3 size, int area = WalkableArea) {
    SceneObject* o = w.createObject(name);
    o->setPosition(center);
    auto* s = o->addComponent<NavSurface>();
    s->size = size;
    s->area = area;
    return o;
  }
  // A 20 x 20 floor around the origin, its top at y = 0.
  static void floor(World& w) { box(w, "Floor", {0, -0.05f, 0}, {20, 0.1f, 20}); }
  // A wall across the floor along z from -6 to 6 at x = 0.
  static void wall(World& w) { box(w, "Wall", {0, 1, 0}, {0.4f, 2, 12}, NotWalkableArea); }

  // The agent is created with default speed and radius. Tests that need other values change the
  // returned component's fields before they set a destination.
  static NavMeshAgent* agent(World& w, const std::string& name, Vec3 at) {
    SceneObject* o = w.createObject(name);
    o->setPosition(at);
    return o->addComponent<NavMeshAgent>();
  }

  // Sixty frames stand for one second, and a fraction of a frame is dropped: 0.1 s is 6 frames.
  // The velocity test relies on the same pace when 120 frames at 1 m/s move an agent 2 m.
  static void run(World& w, float seconds) {
    for (int i = 0, n = int(seconds * 60); i < n; ++i) w.frame();
  }
  // Runs the world and returns the smallest value gap() took after a frame.
  template <class Gap>
  static float closestWhileRunning(World& w, float seconds, Gap gap) {
    // Starting at infinity lets the first frame set the value. The gap before the first frame is
    // not measured, and a run too short for a single frame returns infinity.
    float closest = std::numeric_limits<float>::infinity();
    for (int i = 0, n = int(seconds * 60); i < n; ++i) {
      w.frame();
      closest = std::min(closest, gap());
    }
    return closest;
  }

  // Builds the mesh of the floor and the wall, so that its tile is in the
  // cache; file and content are that cache file's path and bytes.
  bool cacheFloorAndWall(std::string& file, std::string& content) {
    auto w = makeWorld();
    floor(*w);
    wall(*w);
    // Asking for the mesh is what builds it and writes the cache file, so lastBuild() is read
    // after this. Without a mesh both strings stay as they were, which is why callers assert the
    // result.
    if (!Navigation::of(*w).mesh()) return false;
    file = Navigation::of(*w).lastBuild().cacheFile;
    std::ifstream in(file, std::ios::binary);
    content.assign(std::istreambuf_iterator<char>(in), {});
    return true;
  }

  // Outlives the worlds of one test, so a cache file written by one world, or overwritten by the
  // test itself, is still there for the next.
  fs::path folder_;
};

// ---------------------------------------------------------------- queries

TEST_F(NavTest, PathAroundAWallKeepsItsCornersOffTheWall) {
  // The wall reaches 0.2 m to each side of x = 0, and the mesh keeps another 0.35 m clear, so
  // corners should stay about 0.55 m away. The forbidden rectangle takes 0.4 m and, past the
  // wall's end at z = 6, 6.2 m, which leaves room for the mesh's rounding.
  auto w = makeWorld();
  floor(*w);
  wall(*w);
  Navigation& nav = Navigation::of(*w);
  NavPath path = nav.calculatePath({-4, 0, 0}, {4, 0, 0});
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  ASSERT_GE(path.corners.size(), 3u);
  EXPECT_LT(flatDistance(path.corners.front(), {-4, 0, 0}), 0.05f);
  EXPECT_LT(flatDistance(path.corners.back(), {4, 0, 0}), 0.05f);
  // The wall plus most of the agent radius is off limits for every segment.
  for (size_t i = 1; i < path.corners.size(); ++i)
    EXPECT_FALSE(crossesRect(path.corners[i - 1], path.corners[i], -0.4f, 0.4f, -6.2f, 6.2f))
        << "segment " << i << " crosses the wall: " << path.corners[i - 1].x << "," << path.corners[i - 1].z
        << " to " << path.corners[i].x << "," << path.corners[i].z;
  // Not crossing the wall is not enough on its own. Some corner must lie beyond one of its ends,
  // on whichever side the path chose.
  bool goesRound = false;
  for (Vec3 c : path.corners) goesRound |= std::fabs(c.z) > 6.2f;
  EXPECT_TRUE(goesRound);
  // A route from x = -4 to x = 4 that passes z = 6.2 at the middle is at least 2 * hypot(4, 6.2),
  // about 14.76 m, against 8 m straight through.
  EXPECT_GT(path.length(), 2 * std::hypot(4.0f, 6.2f) - 0.1f);

  // No wall, no detour: two corners, the straight line.
  auto open = makeWorld();
  floor(*open);
  NavPath straight = Navigation::of(*open).calculatePath({-4, 0, 0}, {4, 0, 0});
  ASSERT_EQ(straight.status, NavPathStatus::Complete);
  // Exactly two corners: start and end, with no extra corner where the path merely passes from one
  // polygon of the mesh to the next.
  EXPECT_EQ(straight.corners.size(), 2u);
}

// The two boxes meet at x = 0 and form one connected floor with two areas. The mask therefore
// decides both what a sample may snap to and where a path may go.
TEST_F(NavTest, SamplePositionSnapsOntoTheMeshWithinReachAndMask) {
  auto w = makeWorld();
  // Walkable on x < 0, the jump area on x > 0.
  box(*w, "Walk", {-5, -0.05f, 0}, {10, 0.1f, 20});
  box(*w, "Jump", {5, -0.05f, 0}, {10, 0.1f, 20}, JumpArea);
  Navigation& nav = Navigation::of(*w);
  const int walkOnly = 1 << WalkableArea, jumpOnly = 1 << JumpArea;
  // expected and area are read just for the cases that hit. The reach counts the full distance,
  // height included: from 0.5 m above the floor a reach of 1 finds it and 0.3 does not. At x = -12
  // the floor, eroded to -9.65, is 2.35 m away, so a reach of 3 hits and 1 misses.
  struct Case {
    Vec3 point;
    float maxDistance;
    int mask;
    bool hit;
    Vec3 expected;
    int area;
  } cases[] = {
      {{-3, 0.5f, 2}, 1.0f, AllAreas, true, {-3, 0, 2}, WalkableArea},   // straight down
      {{-3, 0.5f, 2}, 0.3f, AllAreas, false, {}, 0},                     // beyond the reach
      {{-3, 5.0f, 2}, 1.0f, AllAreas, false, {}, 0},                     // far above
      {{-12, 0, 0}, 3.0f, AllAreas, true, {-9.65f, 0, 0}, WalkableArea}, // beside the eroded edge
      {{-12, 0, 0}, 1.0f, AllAreas, false, {}, 0},
      {{4, 0.2f, 1}, 1.0f, AllAreas, true, {4, 0, 1}, JumpArea},
      {{4, 0.2f, 1}, 1.0f, jumpOnly, true, {4, 0, 1}, JumpArea},
      {{4, 0.2f, 1}, 1.0f, walkOnly, false, {}, 0},                      // the walkable part is 4 m away
      {{4, 0.2f, 1}, 6.0f, walkOnly, true, {0, 0, 1}, WalkableArea},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "point " << c.point.x << "," << c.point.y << "," << c.point.z << " reach "
                                    << c.maxDistance << " mask " << c.mask);
    auto hit = nav.samplePosition(c.point, c.maxDistance, c.mask);
    ASSERT_EQ(hit.has_value(), c.hit);
    // A miss has no position to compare, and the assertion above has already settled that a miss
    // was expected here.
    if (!hit) continue;
    EXPECT_LT(flatDistance(hit->position, c.expected), 0.2f);
    EXPECT_NEAR(hit->position.y, c.expected.y, 0.1f);
    EXPECT_NEAR(hit->distance, distance(hit->position, c.point), 1e-4f);
    EXPECT_LE(hit->distance, c.maxDistance);
    EXPECT_EQ(hit->area, c.area);
  }
  // A path that may only use the walkable area cannot end deep in the jump area.
  NavPath path;
  // The end lies 5 m inside the area the mask shuts out, so this form returns false and leaves an
  // invalid path without corners. The same path object is then filled by the call that allows all
  // areas, which shows that the mask made the difference.
  EXPECT_FALSE(nav.calculatePath({-5, 0, 0}, {5, 0, 0}, walkOnly, path));
  EXPECT_EQ(path.status, NavPathStatus::Invalid);
  EXPECT_TRUE(path.corners.empty());
  EXPECT_TRUE(nav.calculatePath({-5, 0, 0}, {5, 0, 0}, AllAreas, path));
  EXPECT_EQ(path.status, NavPathStatus::Complete);
}

// The islands end at x = -2 and x = 2, leaving a gap of 4 m. An end on the other island still
// gives a path to the nearest reachable place, while an end with no floor near it gives none, so
// callers have to tell Partial from Invalid.
TEST_F(NavTest, PathsToAnotherIslandArePartialAndOffMeshEndsInvalid) {
  auto w = makeWorld();
  box(*w, "Left", {-6, -0.05f, 0}, {8, 0.1f, 8});
  box(*w, "Right", {6, -0.05f, 0}, {8, 0.1f, 8});
  Navigation& nav = Navigation::of(*w);
  NavPath path = nav.calculatePath({-6, 0, 0}, {6, 0, 0});
  EXPECT_EQ(path.status, NavPathStatus::Partial);
  ASSERT_FALSE(path.corners.empty());
  // The near island's floor, eroded by the agent radius, ends at about x = -2.35. The bound of
  // -1.5 leaves slack but still lies short of the gap's middle.
  EXPECT_LT(path.corners.back().x, -1.5f);  // stops at the near island's edge

  NavPath none = nav.calculatePath({-6, 0, 0}, {40, 0, 40});
  EXPECT_EQ(none.status, NavPathStatus::Invalid);
  EXPECT_TRUE(none.corners.empty());
}

TEST_F(NavTest, RaycastStopsAtTheWall) {
  auto w = makeWorld();
  floor(*w);
  wall(*w);
  Navigation& nav = Navigation::of(*w);
  NavRaycastHit blocked = nav.raycast({-4, 0, 0}, {4, 0, 0});
  EXPECT_TRUE(blocked.blocked);
  // The ray ends where the mesh ends, not at the wall's face: -0.2 less the radius of 0.35 is
  // -0.55, which is 3.45 m from the start at x = -4.
  EXPECT_NEAR(blocked.position.x, -0.55f, 0.15f);
  EXPECT_NEAR(blocked.distance, 3.45f, 0.15f);
  EXPECT_LT(blocked.normal.x, -0.9f);  // facing back towards the start
  // At z = 8 the ray passes beyond the wall's end at z = 6, and a free ray reports its full length
  // of 8 m as the distance.
  NavRaycastHit free = nav.raycast({-4, 0, 8}, {4, 0, 8});
  EXPECT_FALSE(free.blocked);
  EXPECT_NEAR(free.distance, 8.0f, 1e-3f);
}

// A surface that cannot be walked on is geometry too, but it gives no floor. Queries then have to
// answer with a miss or an invalid path rather than rely on a mesh being there.
TEST_F(NavTest, NoWalkableGeometryMeansNoMeshAndNoAnswers) {
  auto w = makeWorld();
  wall(*w);  // only something solid
  Navigation& nav = Navigation::of(*w);
  EXPECT_EQ(nav.mesh(), nullptr);
  EXPECT_FALSE(nav.lastBuild().hasMesh);
  EXPECT_FALSE(nav.samplePosition({0, 0, 0}, 100).has_value());
  EXPECT_EQ(nav.calculatePath({-1, 0, 0}, {1, 0, 0}).status, NavPathStatus::Invalid);
  NavMeshAgent* a = agent(*w, "Lost", {0, 0, 0});
  EXPECT_FALSE(a->setDestination({1, 0, 1}));
  EXPECT_FALSE(a->hasPath());
  // Frames must also run with an agent that has no mesh to stand on, which is why the world is
  // stepped before the last check.
  run(*w, 0.1f);
  EXPECT_FALSE(a->isOnNavMesh());
}

// The floor comes as two triangles over four vertices. The second surface names vertex 7 but has
// just two, so it is dropped with a warning while the rest of the scene still becomes a mesh.
TEST_F(NavTest, SurfacesLoadFromSceneDataAndBadTrianglesAreReported) {
  auto w = makeWorld();
  // The component types have to be registered before the scene is instantiated, since the scene
  // data refers to them by name.
  registerNavigationComponents(w->registry());
  Json doc = Json::parse(R"({"objects": [
    {"name": "Floor", "position": [0, 0, 0], "components": [
      {"type": "NavSurface", "shape": 1, "area": 0,
       "vertices": [[-5, 0, -5], [5, 0, -5], [5, 0, 5], [-5, 0, 5]],
       "triangles": [0, 1, 2, 0, 2, 3]}]},
    {"name": "Broken", "position": [20, 0, 0], "components": [
      {"type": "NavSurface", "shape": 1, "vertices": [[0, 0, 0], [1, 0, 0]], "triangles": [0, 1, 7]}]},
    {"name": "Walker", "position": [-3, 0, 0], "components": [
      {"type": "NavMeshAgent", "speed": 2, "obstacleAvoidanceType": 0}]}
  ]})");
  SceneLoader(*w).instantiateScene(doc, "nav-scene", 1);
  Navigation& nav = Navigation::of(*w);
  ASSERT_NE(nav.mesh(), nullptr);
  EXPECT_TRUE(w->log().capture()->contains("NavSurface ignored"));
  // Wound either way, the triangles are floor.
  auto hit = nav.samplePosition({2, 1, 2}, 1.5f);
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->position.y, 0, 0.1f);
  auto* a = w->find("Walker")->getComponent<NavMeshAgent>();
  ASSERT_NE(a, nullptr);
  // The values in the scene data must reach the component: speed 2 as given, and the number 0 as
  // the avoidance type None.
  EXPECT_FLOAT_EQ(a->speed, 2);
  EXPECT_EQ(a->obstacleAvoidanceType, ObstacleAvoidance::None);
  EXPECT_TRUE(a->setDestination({3, 0, 0}));
}

// Two scenes with a 6 x 6 floor, 40 m apart, so a sample at either place tells which scene's mesh
// is in use. One agent lives through both loads.
TEST_F(NavTest, EachSceneLoadBuildsItsOwnMesh) {
  fs::path assets = folder_ / "assets";
  fs::create_directories(assets / "scenes");
  auto writeScene = [&](const std::string& file, float x) {
    std::ofstream(assets / "scenes" / file)
        << R"({"objects": [{"name": "Floor", "position": [)" << x
        << R"(, -0.05, 0], "components": [{"type": "NavSurface", "size": [6, 0.1, 6]}]}]})";
  };
  writeScene("a.json", -20);
  writeScene("b.json", 20);
  auto world = makeWorld(assets.string());
  World& w = *world;
  registerNavigationComponents(w.registry());
  w.scenes().setList({{"A", "scenes/a.json"}, {"B", "scenes/b.json"}});
  NavMeshAgent* a = agent(w, "Survivor", {-20, 0, 0});
  // Without this the second load would destroy the agent along with the first scene, and the
  // pointer a would dangle in the checks that follow.
  w.dontDestroyOnLoad(&a->object());

  ASSERT_TRUE(w.scenes().loadNow(0));
  Navigation* nav = w.findState<Navigation>();
  ASSERT_NE(nav, nullptr);
  EXPECT_TRUE(nav->lastBuild().hasMesh);  // built by the load, before any query
  EXPECT_FALSE(nav->dirty());
  EXPECT_TRUE(a->isOnNavMesh());

  // The Navigation found after the first load is used again here: it belongs to the world, not to
  // the scene, and just its mesh is replaced.
  ASSERT_TRUE(w.scenes().loadNow(1));
  EXPECT_TRUE(nav->lastBuild().hasMesh);
  EXPECT_FALSE(nav->samplePosition({-20, 0, 0}, 1).has_value());
  EXPECT_TRUE(nav->samplePosition({20, 0, 0}, 1).has_value());
  EXPECT_FALSE(a->isOnNavMesh());  // the old floor is gone from under it
  // The agent still stands at x = -20, off the new floor. It has to be put onto the mesh before a
  // destination can give it a path.
  ASSERT_TRUE(a->warp({20, 0, 0}));
  ASSERT_TRUE(a->setDestination({21.5f, 0, 1.5f}));
  // The goal is about 2.1 m away, so three seconds leave time for starting and braking.
  run(w, 3);
  EXPECT_LT(flatDistance(a->object().position(), {21.5f, 0, 1.5f}), 0.5f);
}

// Settings arrive as a component of the scene. Good ones show in how far the mesh's edge is drawn
// in from the floor's edge at 5 m, and values out of range give no mesh and an error instead of a
// mesh built with other numbers.
TEST_F(NavTest, SceneSettingsShapeTheMeshAndBadOnesAreRefused) {
  struct Case {
    const char* settings;
    bool hasMesh;
    float edge;  // where the floor's edge lies, less the radius and one ledge cell
  } cases[] = {
      {R"({"type": "NavMeshSettings"})", true, 4.65f},
      {R"({"type": "NavMeshSettings", "agentRadius": 0.8})", true, 3.95f},
      {R"({"type": "NavMeshSettings", "agentRadius": 0})", false, 0},
      {R"({"type": "NavMeshSettings", "agentMaxSlope": 95})", false, 0},
      {R"({"type": "NavMeshSettings", "cellSize": 50})", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    auto w = makeWorld();
    registerNavigationComponents(w->registry());
    Json doc = Json::parse(R"({"objects": [
      {"name": "Floor", "components": [{"type": "NavSurface", "center": [0, -0.05, 0], "size": [10, 0.1, 10]}]},
      {"name": "Settings", "components": [)" + std::string(c.settings) + "]}]}");
    SceneLoader(*w).instantiateScene(doc, "nav-settings", 1);
    Navigation& nav = Navigation::of(*w);
    // The build's error is printed on failure, so a refusal that was not expected names its
    // reason.
    ASSERT_EQ(nav.mesh() != nullptr, c.hasMesh) << nav.lastBuild().error;
    if (!c.hasMesh) {
      EXPECT_NE(nav.lastBuild().error.find("out of range"), std::string::npos) << nav.lastBuild().error;
      EXPECT_TRUE(w->log().capture()->contains("could not be built"));
      continue;
    }
    // The point lies outside the floor to the west, so the nearest mesh point is the west edge,
    // 3.35 m or 4.05 m away and within the reach of 5. The tolerance of 0.15 is well below the 0.7
    // m between the two expected edges, so a radius that was ignored would fail.
    auto hit = nav.samplePosition({-8, 0, 0}, 5);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->position.x, -c.edge, 0.15f);
  }
}

// Both worlds exist at once and use the same data folder. Each must find its own floor and not the
// other's, so neither the state in memory nor the stored meshes may be mixed up between them.
TEST_F(NavTest, EachWorldHasItsOwnMesh) {
  auto left = makeWorld(), right = makeWorld();
  box(*left, "Floor", {-20, -0.05f, 0}, {4, 0.1f, 4});
  box(*right, "Floor", {20, -0.05f, 0}, {4, 0.1f, 4});
  EXPECT_TRUE(Navigation::of(*left).samplePosition({-20, 0, 0}, 1).has_value());
  EXPECT_FALSE(Navigation::of(*left).samplePosition({20, 0, 0}, 1).has_value());
  EXPECT_TRUE(Navigation::of(*right).samplePosition({20, 0, 0}, 1).has_value());
  EXPECT_FALSE(Navigation::of(*right).samplePosition({-20, 0, 0}, 1).has_value());
}

// ---------------------------------------------------------------- agents

TEST_F(NavTest, AgentWalksRoundTheWallToItsDestination) {
  auto w = makeWorld();
  floor(*w);
  wall(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-4, 0, 0});
  const Vec3 goal{4, 0, 0};
  ASSERT_TRUE(a->setDestination(goal));
  EXPECT_TRUE(a->hasPath());
  EXPECT_FALSE(a->pathPending());
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Complete);
  float first = a->remainingDistance();
  // The way round is at least about 14.7 m by the reckoning in the path test, and the straight
  // line would be 8 m, so 14 separates the two.
  EXPECT_GT(first, 14.0f);  // round the wall, not through it
  NavPath corners;
  ASSERT_TRUE(a->pathCorners(corners));
  EXPECT_GE(corners.corners.size(), 3u);

  // steady drops to false the first time the remaining distance grows by more than 5 cm within a
  // frame and stays false. wasMoving likewise keeps a single sighting. Both are judged after the
  // loop, so one bad walk gives one failure and not hundreds.
  float last = first;
  bool steady = true, wasMoving = false;
  for (int frame = 0; frame < 60 * 20; ++frame) {
    w->frame();
    Vec3 p = a->object().position();
    // This is the wall's own outline without the agent radius: the agent's centre may never enter
    // it, though it may pass closer than the path does.
    EXPECT_FALSE(std::fabs(p.x) < 0.2f && std::fabs(p.z) < 6.0f) << "inside the wall at frame " << frame;
    // Asked first, as the crew do, so that the answer cannot come from the distance kept for the frame.
    const float limits[] = {0.5f, 4.0f, 12.0f};
    bool below[3];
    for (int i = 0; i < 3; ++i) below[i] = a->remainingDistanceBelow(limits[i]);
    float now = a->remainingDistance();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(below[i], now < limits[i]) << limits[i] << " at frame " << frame;
    if (now > last + 0.05f) steady = false;
    last = now;
    wasMoving |= length(a->desiredVelocity()) > 1.0f;
  }
  EXPECT_TRUE(steady) << "remaining distance grew";
  EXPECT_TRUE(wasMoving);
  // Twenty seconds are far more than some 15 m at the default 3.5 m/s need, so the loop also
  // covers a long stand at the goal. The zero desired velocity below depends on that.
  EXPECT_LT(flatDistance(a->object().position(), goal), 0.5f);
  EXPECT_LT(a->remainingDistance(), 0.5f);
  EXPECT_EQ(a->desiredVelocity(), Vec3{});  // standing at the goal
  EXPECT_LT(length(a->velocity()), 0.05f);
  // Facing the way it last walked: roughly along +x towards the goal.
  EXPECT_GT(a->object().forward().x, 0.0f);
}

// A false answer has two meanings. With no floor near the destination the agent has no path and an
// infinite remaining distance. With a destination on another island it still gets a partial path
// and walks it, so a caller that wants it to stay must stop it.
TEST_F(NavTest, DestinationsTheAgentCannotReachReportFalse) {
  auto w = makeWorld();
  box(*w, "Left", {-6, -0.05f, 0}, {8, 0.1f, 8});
  box(*w, "Right", {6, -0.05f, 0}, {8, 0.1f, 8});
  NavMeshAgent* a = agent(*w, "Walker", {-6, 0, 0});

  EXPECT_FALSE(a->setDestination({40, 0, 40}));  // far from any floor
  EXPECT_FALSE(a->hasPath());
  EXPECT_EQ(a->remainingDistance(), std::numeric_limits<float>::infinity());

  EXPECT_FALSE(a->setDestination({6, 0, 0}));  // the other island
  EXPECT_EQ(a->pathStatus(), NavPathStatus::Partial);
  run(*w, 6);
  EXPECT_LT(a->object().position().x, -1.5f);  // at the edge, not across the gap
  // The agent must really have walked from x = -6 to the edge near -2.35. Staying at the start
  // would satisfy the check above on its own.
  EXPECT_GT(a->object().position().x, -3.0f);
  // It never comes near the destination, so it never counts as arrived.
  EXPECT_GT(a->remainingDistance(), 3.0f);
  EXPECT_FALSE(a->remainingDistanceBelow(3.0f));
}

// The two agents swap places along the same line, so without avoidance they meet head on at the
// middle.
TEST_F(NavTest, CrossingAgentsKeepApartOnlyWithAvoidance) {
  struct Case {
    ObstacleAvoidance avoidance;
    bool keepApart;
  } cases[] = {{ObstacleAvoidance::High, true}, {ObstacleAvoidance::Low, true}, {ObstacleAvoidance::None, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.avoidance));
    auto w = makeWorld();
    floor(*w);
    NavMeshAgent* a = agent(*w, "A", {-5, 0, 0});
    NavMeshAgent* b = agent(*w, "B", {5, 0, 0});
    a->obstacleAvoidanceType = b->obstacleAvoidanceType = c.avoidance;
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    ASSERT_TRUE(b->setDestination({-5, 0, 0}));
    // The gap is sampled once per frame. Two agents at 3.5 m/s close about 0.12 m per frame, so
    // when they walk through each other some frame sees them within about 0.06 m, well below the
    // 0.2 checked for None.
    float closest = closestWhileRunning(
        *w, 10, [&] { return flatDistance(a->object().position(), b->object().position()); });
    EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);
    EXPECT_LT(flatDistance(b->object().position(), {-5, 0, 0}), 0.5f);
    // Touching circles would be 0.7 m apart, so 0.6 lets them overlap by up to 0.1 m while they
    // squeeze past.
    if (c.keepApart) EXPECT_GT(closest, 0.6f);  // two radii of 0.35, barely touching
    else EXPECT_LT(closest, 0.2f);              // straight through each other
  }
}

TEST_F(NavTest, TwoGroupsPassingThroughEachOtherKeepApartAndArrive) {
  // Dense enough that most agents see a full list of neighbours, where the
  // crowd steers with less care; standing agents at the far ends wait there.
  for (ObstacleAvoidance avoidance : {ObstacleAvoidance::High, ObstacleAvoidance::Medium, ObstacleAvoidance::Low}) {
    SCOPED_TRACE(int(avoidance));
    auto w = makeWorld();
    box(*w, "Corridor", {0, -0.05f, 0}, {20, 0.1f, 4});
    std::vector<NavMeshAgent*> agents;
    std::vector<Vec3> goals;
    // Eight agents start on each side in two rows of four: Bot0 at (-6, -0.8), Bot7 at (-8.4,
    // 0.8), Bot8 at (6, -0.8). Goals mirror x and keep z, so each row walks straight at the row
    // opposite, and each goal is the starting place of an agent of the other group.
    for (int i = 0; i < 16; ++i) {
      bool east = i < 8;
      float x = (east ? -6.0f : 6.0f) + float(i % 4) * (east ? -0.8f : 0.8f);
      float z = float((i / 4) % 2) * 1.6f - 0.8f;
      NavMeshAgent* a = agent(*w, "Bot" + std::to_string(i), {x, 0, z});
      // With a radius of 0.3, neighbours 0.8 m apart in a row start with 0.2 m between them, so
      // the check on the closest gap is not broken before they move.
      a->radius = 0.3f;
      a->obstacleAvoidanceType = avoidance;
      agents.push_back(a);
      goals.push_back({-x, 0, z});
    }
    NavMeshAgent* bystander = agent(*w, "Bystander", {9, 0, 1.5f});
    // A destination at its own place makes the bystander an agent with a goal that stands there,
    // rather than one that was never asked to go anywhere.
    ASSERT_TRUE(bystander->setDestination({9, 0, 1.5f}));
    for (size_t i = 0; i < agents.size(); ++i) ASSERT_TRUE(agents[i]->setDestination(goals[i]));
    // Takes the smallest gap over all pairs of the sixteen walkers in each frame. The bystander is
    // left out here and is judged by how near it stays to its spot.
    float closest = closestWhileRunning(*w, 20, [&] {
      float d = std::numeric_limits<float>::infinity();
      for (size_t i = 0; i < agents.size(); ++i)
        for (size_t j = i + 1; j < agents.size(); ++j)
          d = std::min(d, flatDistance(agents[i]->object().position(), agents[j]->object().position()));
      return d;
    });
    int arrived = 0;
    for (size_t i = 0; i < agents.size(); ++i) arrived += flatDistance(agents[i]->object().position(), goals[i]) < 0.5f;
    // One of the sixteen may still be held up after 20 s; a second one fails the test.
    EXPECT_GE(arrived, 15);
    EXPECT_GT(closest, 0.4f) << "two radii are 0.6: pressed together, never through each other";
    EXPECT_LT(flatDistance(bystander->object().position(), {9, 0, 1.5f}), 0.5f) << "the one standing stays near its spot";
    EXPECT_EQ(bystander->desiredVelocity(), Vec3{});
  }
}

// Without carving the agent has to steer round the post by avoidance, and with carving the mesh
// has a hole and the path leads round it. The same distances are demanded of both.
TEST_F(NavTest, AgentsWalkAroundObstacles) {
  struct Case {
    ObstacleShape shape;
    bool carving;
  } cases[] = {{ObstacleShape::Cylinder, false}, {ObstacleShape::Box, false}, {ObstacleShape::Cylinder, true},
               {ObstacleShape::Box, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << int(c.shape) << " carving " << c.carving);
    auto w = makeWorld();
    floor(*w);
    SceneObject* post = w->createObject("Post");
    post->setPosition({0, 1, 0});
    auto* obstacle = post->addComponent<NavMeshObstacle>();
    obstacle->shape = c.shape;
    // The cylinder's radius and the box's half width are both 0.6, so one bound fits either shape.
    obstacle->radius = 0.6f;
    obstacle->size = {1.2f, 2, 1.2f};
    obstacle->carving = c.carving;
    NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    if (c.carving) {
      // Cut into the mesh: the path itself bends round it.
      EXPECT_FALSE(Navigation::of(*w).samplePosition({0, 0, 0}, 0.5f).has_value());
      // Three corners or more mean that the planned path bends, so the detour does not come from
      // steering alone.
      NavPath path;
      ASSERT_TRUE(a->pathCorners(path));
      EXPECT_GE(path.corners.size(), 3u);
    }
    float closest =
        closestWhileRunning(*w, 10, [&] { return flatDistance(a->object().position(), post->position()); });
    // The post's 0.6 and the agent's 0.35 make 0.95 m between centres when they touch. With 0.15 m
    // of slack the bound is 0.8.
    EXPECT_GT(closest, 0.6f + 0.35f - 0.15f);
    EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);
  }
}

TEST_F(NavTest, CarvingObstacleIsCutAgainWhereItComesToRest) {
  auto w = makeWorld();
  floor(*w);
  SceneObject* crate = w->createObject("Crate");
  crate->setPosition({0, 0.5f, 0});
  auto* obstacle = crate->addComponent<NavMeshObstacle>();
  obstacle->shape = ObstacleShape::Box;
  obstacle->size = {2, 1, 2};
  obstacle->carving = true;
  Navigation& nav = Navigation::of(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  EXPECT_GE(nav.calculatePath({-5, 0, 0}, {5, 0, 0}).corners.size(), 3u);
  // Counted after the first cut, so that a larger number later can come just from the crate's
  // move.
  int builds = nav.lastBuild().builds;

  // Pushed aside while the agent walks: once it rests, the mesh is cut anew.
  run(*w, 0.5f);
  for (int i = 1; i <= 10; ++i) {
    // Ten steps of 0.6 m take the crate from z = 0 to z = 6, with a new position in each frame, so
    // it does not rest until the loop ends.
    crate->setPosition({0, 0.5f, 0.6f * float(i)});
    w->frame();
  }
  // Twelve frames with the crate standing still give the mesh time to be cut at the new place; the
  // checks below depend on it.
  run(*w, 0.2f);
  EXPECT_GT(nav.lastBuild().builds, builds);
  // The crate now covers z from 5 to 7, so the line along z = 0 is clear again and the path is
  // straight. The old hole must be gone as well as the new one cut.
  EXPECT_EQ(nav.calculatePath({-5, 0, 0}, {5, 0, 0}).corners.size(), 2u);
  EXPECT_FALSE(nav.samplePosition({0, 0, 6}, 0.5f).has_value());
  // The walking agent kept its destination through the rebuild.
  run(*w, 5);
  EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);

  // Switched off, it leaves no hole.
  obstacle->setEnabled(false);
  // No frame runs between switching it off and this query, so the query itself has to bring the
  // mesh up to date.
  EXPECT_TRUE(nav.samplePosition({0, 0, 6}, 0.5f).has_value());
}

// The obstacle starts 8 m off the line and moves after the path is set. Avoidance therefore has to
// use its present position, not the one it had when the destination was given.
TEST_F(NavTest, MovingObstacleIsAvoidedWhereItIsNow) {
  auto w = makeWorld();
  floor(*w);
  SceneObject* player = w->createObject("Player");
  player->setPosition({0, 1, 8});  // out of the way at first
  player->addComponent<NavMeshObstacle>()->radius = 0.5f;
  NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  // In 0.2 s the agent covers at most 0.7 m, so it is still more than 4 m short of the middle when
  // the player steps in and has room to turn aside.
  run(*w, 0.2f);
  player->setPosition({0, 1, 0});  // steps into the agent's way
  float closest =
      closestWhileRunning(*w, 10, [&] { return flatDistance(a->object().position(), player->position()); });
  EXPECT_GT(closest, 0.5f + 0.35f - 0.15f);
  EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);
}

TEST_F(NavTest, WithoutUpdatePositionTheAgentSimulatesButLeavesTheObject) {
  auto w = makeWorld();
  floor(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
  a->updatePosition = false;
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  run(*w, 1);
  // Compared exactly: the object must not be moved at all, while nextPosition() shows the
  // simulated agent already more than a metre ahead.
  EXPECT_EQ(a->object().position(), (Vec3{-5, 0, 0}));
  EXPECT_GT(a->nextPosition().x, -4.0f);

  // Whoever moves the object writes its position back; the agent goes on from there.
  a->object().setPosition({-1, 0, 0.5f});
  // Moves the simulated agent to where the object was put. Without it, the next frames would go on
  // from the place the simulation had reached.
  a->setNextPosition(a->object().position());
  EXPECT_LT(flatDistance(a->nextPosition(), {-1, 0, 0.5f}), 0.05f);
  for (int frame = 0; frame < 60 * 8; ++frame) {
    w->frame();
    // The simulation leads and the object follows after each frame, so both agree again before the
    // next one.
    a->object().setPosition(a->nextPosition());
  }
  EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);
}

TEST_F(NavTest, VelocitySetFromOutsideDrivesTheAgentAlongItsPath) {
  auto w = makeWorld();
  floor(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  // Root motion at walking pace instead of the agent's 3.5 m/s.
  for (int frame = 0; frame < 120; ++frame) {
    // The velocity is given anew before each frame because it holds for that frame alone: once the
    // calls end, the agent goes back to its own pace. 120 frames at 1 m/s lead from x = -5 to x =
    // -3.
    a->setVelocity({1, 0, 0});
    w->frame();
  }
  EXPECT_NEAR(a->object().position().x, -3.0f, 0.1f);
  EXPECT_NEAR(a->velocity().x, 1.0f, 1e-3f);
  EXPECT_GT(length(a->desiredVelocity()), 3.0f);  // it still wants to go faster
  // Without the override the agent walks at its own pace again.
  run(*w, 1);
  // Starting near x = -3, the agent must cover 2 m within this second, which the earlier 1 m/s
  // could not do.
  EXPECT_GT(a->object().position().x, -1.0f);

  // A velocity off the mesh is stopped at the edge of the floor.
  for (int frame = 0; frame < 240; ++frame) {
    // 240 frames at 5 m/s would carry the agent 20 m, far past the floor's edge at z = 10.
    a->setVelocity({0, 0, 5});
    w->frame();
  }
  EXPECT_LT(a->object().position().z, 10.0f - 0.3f);
}

TEST_F(NavTest, AgentMovedByItsOwnForwardMotionTurnsAndArrives) {
  // As a walk animation's root motion does: forward at the pace the agent wants.
  auto w = makeWorld();
  floor(*w);
  wall(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-4, 0, 0});
  a->object().setForward({0, 0, -1});  // facing away from the way round
  ASSERT_TRUE(a->setDestination({4, 0, 0}));
  bool arrived = false;
  for (int frame = 0; frame < 60 * 30 && !arrived; ++frame) {
    // The object can move just the way it faces, so it arrives only if the agent keeps turning it
    // along the path. The speed comes from the desired velocity of the frame before, which also
    // slows it down near the goal.
    a->setVelocity(a->object().forward() * length(a->desiredVelocity()));
    w->frame();
    Vec3 p = a->object().position();
    // Asserted, not expected, so the walk ends at the first frame inside the wall.
    ASSERT_FALSE(std::fabs(p.x) < 0.2f && std::fabs(p.z) < 6.0f) << "inside the wall at frame " << frame;
    arrived = a->remainingDistance() < 0.5f;
  }
  EXPECT_TRUE(arrived);
  EXPECT_LT(flatDistance(a->object().position(), {4, 0, 0}), 0.5f);
}

TEST_F(NavTest, StoppingWarpingAndStoppingDistance) {
  auto w = makeWorld();
  floor(*w);
  NavMeshAgent* a = agent(*w, "Walker", {-5, 0, 0});
  ASSERT_TRUE(a->setDestination({5, 0, 0}));
  run(*w, 0.5f);
  a->setStopped(true);
  run(*w, 1);
  // The first second after the stop is for braking. The place is noted then, and a further second
  // must not move the agent by more than a centimetre.
  Vec3 held = a->object().position();
  run(*w, 1);
  EXPECT_LT(flatDistance(a->object().position(), held), 0.01f);
  EXPECT_TRUE(a->hasPath());
  EXPECT_EQ(a->desiredVelocity(), Vec3{});
  // The destination was kept while the agent stood, so no new setDestination is needed for it to
  // walk on.
  a->setStopped(false);
  run(*w, 4);
  EXPECT_LT(flatDistance(a->object().position(), {5, 0, 0}), 0.5f);

  // Warp keeps the destination; the agent walks on from its new place.
  ASSERT_TRUE(a->setDestination({-5, 0, 5}));
  ASSERT_TRUE(a->warp({5, 0, 5}));
  EXPECT_LT(flatDistance(a->object().position(), {5, 0, 5}), 0.05f);
  // From (5, 5) to the kept destination at (-5, 5) it is 10 m, which shows that the distance is
  // worked out from the new place.
  EXPECT_NEAR(a->remainingDistance(), 10.0f, 0.1f);
  // A warp to a place with no floor near it is refused and changes nothing: the agent then walks
  // to its destination from where it was.
  EXPECT_FALSE(a->warp({50, 0, 50}));
  run(*w, 5);
  EXPECT_LT(flatDistance(a->object().position(), {-5, 0, 5}), 0.5f);

  // Moving the object by hand moves the agent with it, a step or a jump.
  a->resetPath();
  // Without a destination the distance is 0, not infinity as after one that could not be set. A
  // test for arrival therefore needs hasPath() as well when no destination may be set.
  EXPECT_EQ(a->remainingDistance(), 0.0f);
  // A step of about 0.4 m and a jump of about 11 m. In both cases the agent must take over the
  // object's place instead of pulling the object back to its own.
  for (Vec3 to : {Vec3{-4.6f, 0, 5}, Vec3{0, 0, -5}}) {
    a->object().setPosition(to);
    run(*w, 0.1f);
    EXPECT_LT(flatDistance(a->nextPosition(), to), 0.05f);
    EXPECT_LT(flatDistance(a->object().position(), to), 0.05f);
  }

  // A stopping distance ends the walk that far from the destination.
  a->stoppingDistance = 2.0f;
  ASSERT_TRUE(a->setDestination({6, 0, -5}));
  // From (0, -5) the destination is 6 m away, so the agent walks about 4 m and rests with a gap
  // near 2. The lower bound shows that it did not go on, the upper one that it did not halt early.
  run(*w, 5);
  float gap = flatDistance(a->object().position(), {6, 0, -5});
  EXPECT_GT(gap, 1.5f);
  EXPECT_LT(gap, 2.2f);
  EXPECT_EQ(a->desiredVelocity(), Vec3{});
}

TEST_F(NavTest, AManyAgentCrowdGrowsAndKeepsEveryoneMoving) {
  auto w = makeWorld();
  box(*w, "Floor", {0, -0.05f, 0}, {60, 0.1f, 60});
  std::vector<NavMeshAgent*> agents;
  for (int i = 0; i < 150; ++i) {
    // Fifteen agents to a row and ten rows, 2 m apart: the first at (-14, -10), the last at (14,
    // 8). With goals 15 m further along z they end at z = 23 at most, inside the floor's 30.
    NavMeshAgent* a = agent(*w, "Bot" + std::to_string(i), {float(i % 15) * 2 - 14, 0, float(i / 15) * 2 - 10});
    agents.push_back(a);
  }
  for (auto* a : agents) ASSERT_TRUE(a->setDestination(a->object().position() + Vec3{0, 0, 15}));
  // Checked before a frame runs: the crowd must have grown to hold all the agents by the time they
  // have their destinations.
  EXPECT_GE(Navigation::of(*w).crowdCapacity(), 150);
  run(*w, 10);
  int arrived = 0;
  for (auto* a : agents) arrived += a->remainingDistance() < 0.5f;
  // Up to nine of the 150 may still be on their way, since agents in a crowd hold each other up.
  EXPECT_GT(arrived, 140);
}

// ---------------------------------------------------------------- the cache

TEST_F(NavTest, BuiltMeshIsCachedAndReadBack) {
  NavPath built;
  std::string file;
  {
    // The block ends the first world before the second is made, so the second can get the mesh
    // from the disk alone.
    auto w = makeWorld();
    floor(*w);
    wall(*w);
    Navigation& nav = Navigation::of(*w);
    ASSERT_NE(nav.mesh(), nullptr);
    EXPECT_FALSE(nav.lastBuild().fromCache);
    file = nav.lastBuild().cacheFile;
    // rfind with start 0 finds the text at the very beginning or not at all, so this asks whether
    // the path starts with the cache folder.
    EXPECT_EQ(file.rfind(folder_.string() + "/navcache/", 0), 0u) << file;
    EXPECT_TRUE(fs::exists(file));
    built = nav.calculatePath({-4, 0, 0}, {4, 0, 0});
  }
  auto w = makeWorld();
  floor(*w);
  wall(*w);
  Navigation& nav = Navigation::of(*w);
  ASSERT_NE(nav.mesh(), nullptr);
  EXPECT_TRUE(nav.lastBuild().fromCache);
  EXPECT_EQ(nav.lastBuild().cacheFile, file);
  NavPath read = nav.calculatePath({-4, 0, 0}, {4, 0, 0});
  ASSERT_EQ(read.corners.size(), built.corners.size());
  // Compared exactly, without a tolerance: the mesh read back must give the same corners as the
  // one just built.
  for (size_t i = 0; i < read.corners.size(); ++i) EXPECT_EQ(read.corners[i], built.corners[i]);

  // Other geometry or other settings: another key, a fresh build.
  auto moved = makeWorld();
  floor(*moved);
  // The same wall, 1 m further along x. Keeping everything else equal shows that a moved box alone
  // is enough to miss the cache.
  box(*moved, "Wall", {1, 1, 0}, {0.4f, 2, 12}, NotWalkableArea);
  EXPECT_NE(Navigation::of(*moved).mesh(), nullptr);
  EXPECT_FALSE(Navigation::of(*moved).lastBuild().fromCache);
  auto wider = makeWorld();
  floor(*wider);
  wall(*wider);
  NavBuildSettings s;
  s.agentRadius = 0.5f;
  // The settings are set before the mesh is asked for, so the first build already uses them, and
  // the cached mesh of the same geometry with the default radius must not be taken.
  Navigation::of(*wider).setBuildSettings(s);
  EXPECT_NE(Navigation::of(*wider).mesh(), nullptr);
  EXPECT_FALSE(Navigation::of(*wider).lastBuild().fromCache);
}

TEST_F(NavTest, DamagedCacheFilesAreRebuilt) {
  std::string file, original;
  ASSERT_TRUE(cacheFloorAndWall(file, original));
  // The cases below cut 17 bytes off the end and keep the first 20, so the file has to be clearly
  // longer than both.
  ASSERT_GT(original.size(), 100u);
  struct Case {
    const char* name;
    std::string content;
  };
  std::string flipped = original;
  // XOR with a value other than zero changes the byte whatever it held, and the middle of the file
  // is well away from the header's start.
  flipped[flipped.size() / 2] ^= 0x5a;
  std::string badHeader = original;
  badHeader[0] = 'X';
  std::vector<Case> cases = {{"a changed byte", flipped},
                             {"cut short", original.substr(0, original.size() - 17)},
                             {"only half a header", original.substr(0, 20)},
                             {"an empty file", ""},
                             {"a foreign header", badHeader}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The block closes the stream, so the bytes are on their way to the file before the world
      // opens it.
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    auto w = makeWorld();
    floor(*w);
    wall(*w);
    Navigation& nav = Navigation::of(*w);
    ASSERT_NE(nav.mesh(), nullptr);
    EXPECT_FALSE(nav.lastBuild().fromCache);
    EXPECT_TRUE(w->log().capture()->contains("is damaged"));
    EXPECT_EQ(nav.calculatePath({-4, 0, 0}, {4, 0, 0}).status, NavPathStatus::Complete);
    // The rebuilt mesh replaced the damaged file.
    std::ifstream in(file, std::ios::binary);
    std::string now(std::istreambuf_iterator<char>(in), {});
    // The same geometry builds to the same bytes, so the comparison can be exact. It also leaves a
    // good file in place before the next case overwrites it.
    EXPECT_EQ(now, original);
  }
}

// The cache's checksum protects against a damaged disk, not against a person:
// anyone who can write the data folder can recompute it. So a tile is also
// checked against its own length and the indices Detour follows.
TEST_F(NavTest, CraftedCacheTilesWithARecomputedChecksumAreRebuilt) {
  std::string file, original;
  ASSERT_TRUE(cacheFloorAndWall(file, original));
  // The body begins at byte 40. The size lies at bytes 24 to 31 and the checksum at 32 to 39, the
  // two places cacheFileOf writes to.
  constexpr size_t kFileHeader = 40;  // magic, format, key, then the body's size and checksum
  ASSERT_GT(original.size(), kFileHeader + sizeof(dtMeshHeader));
  const std::string body = original.substr(kFileHeader);
  // Keeps the first 24 bytes, so the file still fits this world's geometry, and makes size and
  // checksum match the given tile. The loader therefore gets past both and has to judge the tile's
  // content.
  auto cacheFileOf = [&](const std::string& tile) {
    std::string out = original.substr(0, kFileHeader) + tile;
    uint64_t size = tile.size(), checksum = fnv1a(reinterpret_cast<const uint8_t*>(tile.data()), tile.size());
    std::memcpy(out.data() + 24, &size, 8);
    std::memcpy(out.data() + 32, &checksum, 8);
    return out;
  };
  dtMeshHeader header;
  // Copied out rather than read through a cast pointer, since a string's bytes need not be aligned
  // for the struct.
  std::memcpy(&header, body.data(), sizeof header);
  // Works on a copy of the body and changes one 32-bit field, so each case differs from a good
  // tile in a single number.
  auto withInt = [&](size_t offset, int32_t value) {
    std::string tile = body;
    std::memcpy(tile.data() + offset, &value, 4);
    return tile;
  };
  // Detour puts the vertices after the header, rounded up to a multiple of 4, and the polygons
  // after those. A vertex is three floats, 12 bytes, so with 10 vertices the polygons start 120
  // bytes past the header.
  const size_t polys = ((sizeof(dtMeshHeader) + 3) & ~size_t(3)) + size_t(header.vertCount) * 12;
  // The bounding volume tree and the off-mesh connections are the last two blocks, so the tree is
  // found by counting back from the end, without the sizes of the detail blocks in between.
  const size_t bvTree = body.size() - sizeof(dtBVNode) * size_t(header.bvNodeCount) -
                        sizeof(dtOffMeshConnection) * size_t(header.offMeshConCount);
  // Without a node in the tree, the write at bvTree below would change other data or run past the
  // end.
  ASSERT_GT(header.bvNodeCount, 0);
  std::string vertexBeyond = body, leafBeyond = body;
  // 65520 is far above the vertex count of so small a tile; it goes into the first vertex index of
  // the first polygon.
  uint16_t farVertex = 0xfff0;
  std::memcpy(vertexBeyond.data() + polys + offsetof(dtPoly, verts), &farVertex, 2);
  // In Detour a node's i of zero or more names a polygon, and a negative one says how far to skip.
  // A positive value thus makes the first node a leaf: with 20 polygons it would name polygon 60.
  int32_t farPolygon = header.polyCount + 40;
  std::memcpy(leafBeyond.data() + bvTree + offsetof(dtBVNode, i), &farPolygon, 4);

  struct Case {
    const char* name;
    std::string tile;
    // Part of the message the log must hold, so each case is refused for its own reason and not by
    // some other check that happens to fail first.
    const char* problem;
  };
  const Case cases[] = {
      {"more polygons than the data", withInt(offsetof(dtMeshHeader, polyCount), header.polyCount + 5000),
       "counts describe"},
      {"more vertices", withInt(offsetof(dtMeshHeader, vertCount), header.vertCount + 1000), "counts describe"},
      {"more detail triangles", withInt(offsetof(dtMeshHeader, detailTriCount), 1 << 28), "counts describe"},
      {"a negative link count", withInt(offsetof(dtMeshHeader, maxLinkCount), -8), "negative count"},
      {"a vertex beyond the tile's", vertexBeyond, "names a vertex beyond"},
      {"a tree leaf beyond the polygons", leafBeyond, "tree node names a polygon"},
  };
  // Writes the tile under the path the floor and wall are cached at, then makes a world with just
  // that geometry. Asking for the mesh makes it read the file, and the world is returned so that
  // the caller can look at its log and its build.
  auto load = [&](const std::string& tile) {
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << cacheFileOf(tile);
    }
    auto w = makeWorld();
    floor(*w);
    wall(*w);
    Navigation::of(*w).mesh();
    return w;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = load(c.tile);
    Navigation& nav = Navigation::of(*w);
    ASSERT_NE(nav.mesh(), nullptr);
    EXPECT_FALSE(nav.lastBuild().fromCache);
    EXPECT_TRUE(w->log().capture()->contains(LogLevel::Warning, "is damaged"));
    EXPECT_TRUE(w->log().capture()->contains(c.problem));
    EXPECT_EQ(nav.calculatePath({-4, 0, 0}, {4, 0, 0}).status, NavPathStatus::Complete);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), original) << "rebuilt over the crafted file";
  }

  // Flipped bits anywhere in the tile, the checksum fixed: a tile is either
  // rebuilt or answers queries (under the address sanitizer, without reading
  // outside its data).
  std::mt19937 random(16);
  int rebuilt = 0;
  for (int i = 0; i < 150; ++i) {
    std::string tile = body;
    // Three flips are an odd number: even if two hit the same bit and cancel, one remains, so the
    // tile always differs from the good one.
    for (int bit = 0; bit < 3; ++bit) tile[random() % tile.size()] ^= char(1 << (random() % 8));
    auto w = load(tile);
    Navigation& nav = Navigation::of(*w);
    ASSERT_NE(nav.mesh(), nullptr) << "flip " << i;
    // Both outcomes are allowed. Counting the rebuilds makes sure that at least some of the
    // damaged tiles were noticed.
    if (!nav.lastBuild().fromCache) ++rebuilt;
    // The answers are not compared, since a changed tile may rightly give other ones. What counts
    // is that all three kinds of query walk the tile's data and return.
    nav.calculatePath({-4, 0, 0}, {4, 0, 0});
    nav.samplePosition({3, 0.5f, -2}, 2);
    nav.raycast({-4, 0, 3}, {4, 0, 3});
  }
  EXPECT_GT(rebuilt, 0);
}

}  // namespace
