/*
 * Checks how waypoints are drawn at random, how long they ask a visitor to wait and where they
 * face. Waypoints sit two levels below a root, with groups in between, and a draw picks a group
 * first and then a waypoint in it. The world keeps track of the root, which is found from the
 * waypoints themselves or set by hand. Small hierarchies are built in code; tests of loading and
 * of faulty scenes write JSON files to a temporary folder and load them through the scene list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/math/math.h"
#include "src/crew/crew_components.h"
#include "src/crew/waypoint.h"
#include "test_world.h"

namespace {

// Root -> groups -> waypoints, made in code; sizes give each group's count.
qv::SceneObject* buildHierarchy(qv::World& world, const std::vector<int>& sizes, std::vector<Waypoint*>* out = nullptr) {
  // The collected pointers follow group order: sizes {1, 4} put the lone waypoint at index 0 and
  // the second group at 1 to 4. The world owns the objects.
  qv::SceneObject* root = world.createObject("Waypoints");
  for (size_t g = 0; g < sizes.size(); ++g) {
    qv::SceneObject* group = world.createObject("Group" + std::to_string(g), root);
    for (int i = 0; i < sizes[g]; ++i) {
      auto* wp = world.createObject("WP" + std::to_string(g) + "_" + std::to_string(i), group)->addComponent<Waypoint>();
      if (out) out->push_back(wp);
    }
  }
  return root;
}

// A folder of scene files for one test.
struct SceneFolder {
  explicit SceneFolder(const std::string& name)
      : path(std::filesystem::path(::testing::TempDir()) / ("qv-rules-" + name)) {
    // An existing folder is accepted, so files from an earlier run are simply overwritten.
    std::filesystem::create_directories(path);
  }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before a world loads it.
  void write(const std::string& file, const nlohmann::json& doc) { std::ofstream(path / file) << doc.dump(2); }
  std::filesystem::path path;
};

}  // namespace

TEST(Waypoints, GroupsFirstThenWithinTheGroup) {
  TestWorld w;
  std::vector<Waypoint*> all;
  buildHierarchy(w.world, {1, 4}, &all);
  w.loop.step(1);
  ASSERT_NE(Waypoint::waypointsRoot(w.world), nullptr);
  std::map<Waypoint*, int> drawn;
  // With 8000 draws the shares scatter by about 0.006 at most, so the tolerances below are wide
  // enough for chance and still tell 0.5 and 0.125 from 0.2.
  const int draws = 8000;
  for (int i = 0; i < draws; ++i) {
    Waypoint* wp = Waypoint::GetRandom(w.world);
    ASSERT_NE(wp, nullptr);
    drawn[wp]++;
  }
  EXPECT_NEAR(drawn[all[0]] / double(draws), 0.5, 0.03);  // the lone waypoint
  for (int i = 1; i <= 4; ++i) EXPECT_NEAR(drawn[all[size_t(i)]] / double(draws), 0.125, 0.02) << i;
  EXPECT_TRUE(w.log->lines().empty());
}

TEST(Waypoints, WaitTimeLiesBetweenHalfAndFull) {
  TestWorld w;
  std::vector<Waypoint*> all;
  buildHierarchy(w.world, {2}, &all);
  all[0]->warteZeit = 10;
  all[1]->warteZeit = 0;
  // Both start values lie outside the possible range, so the first draw replaces them. For a
  // warteZeit of 10 the range is 5 to 10; for 0 the result must be exactly 0.
  float lo = 100, hi = -1;
  for (int i = 0; i < 5000; ++i) {
    float s = all[0]->GetRandomWaitTime();
    lo = std::min(lo, s);
    hi = std::max(hi, s);
    EXPECT_EQ(all[1]->GetRandomWaitTime(), 0.0f);
  }
  EXPECT_GE(lo, 5.0f);
  EXPECT_LE(hi, 10.0f);
  EXPECT_LT(lo, 5.1f);  // the whole range is used
  EXPECT_GT(hi, 9.9f);
}

TEST(Waypoints, LookDirectionFollowsTheObject) {
  TestWorld w;
  std::vector<Waypoint*> all;
  buildHierarchy(w.world, {1}, &all);
  Waypoint* wp = all[0];
  EXPECT_TRUE(qv::approximately(wp->LookDirection(), qv::Vec3{0, 0, 1}));
  // A turn of 90 degrees about y takes the forward axis from +z to +x.
  wp->object().setRotation(qv::euler(0, 90, 0));
  qv::Vec3 d = wp->LookDirection();
  EXPECT_NEAR(d.x, 1.0f, 1e-5f);
  EXPECT_NEAR(d.y, 0.0f, 1e-5f);
  EXPECT_NEAR(d.z, 0.0f, 1e-5f);
  wp->LookDirection(qv::Vec3{-3, 0, 0});  // any length turns the object
  d = wp->object().forward();
  EXPECT_NEAR(d.x, -1.0f, 1e-5f);
  EXPECT_NEAR(d.z, 0.0f, 1e-5f);
}

TEST(Waypoints, SecondSceneLoadDrawsFromTheNewScene) {
  SceneFolder folder("waypoints-reload");
  folder.write("station.json", nlohmann::json::parse(R"({"objects": [
    {"name": "WaypointRoot", "children": [
      {"name": "Hall", "children": [
        {"name": "A", "components": [{"type": "Waypoint", "warteZeit": 5}]},
        {"name": "B", "components": [{"type": "Waypoint", "warteZeit": 5}]}]},
      {"name": "Lab", "children": [
        {"name": "C", "components": [{"type": "Waypoint", "warteZeit": 5}]}]}]}]})"));
  TestWorld w(7, folder.path.string());
  // The component types must be registered before the load, because the scene file names them.
  registerCrewComponents(w.world.registry());
  w.world.scenes().setList({{"SpaceStation", "station.json"}});
  ASSERT_TRUE(w.world.scenes().loadNow(0));
  w.loop.step(1);
  qv::SceneObject* firstRoot = Waypoint::waypointsRoot(w.world);
  ASSERT_NE(firstRoot, nullptr);
  // Kept as a number, since the second load may take the first root's object away.
  int firstScene = firstRoot->scene();

  ASSERT_TRUE(w.world.scenes().loadNow(0));
  w.loop.step(1);
  qv::SceneObject* root = Waypoint::waypointsRoot(w.world);
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->scene(), firstScene);
  // 200 draws over three waypoints make it practically certain that one left from the first load
  // would turn up.
  for (int i = 0; i < 200; ++i) {
    Waypoint* wp = Waypoint::GetRandom(w.world);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->object().scene(), w.world.scenes().activeHandle());
    EXPECT_TRUE(wp->object().isChildOf(root));
  }
  for (auto& line : w.log->lines()) EXPECT_NE(line.level, qv::LogLevel::Error) << line.text;
}

// The scene has four faults: a group without children, a plain object beside a waypoint, a group
// with only a plain object, and a waypoint outside the hierarchy. The first error report must name
// them, and Good is the only waypoint left to draw.
TEST(Waypoints, BrokenHierarchyIsReportedAndSkipped) {
  SceneFolder folder("waypoints-broken");
  folder.write("station.json", nlohmann::json::parse(R"({"objects": [
    {"name": "WaypointRoot", "children": [
      {"name": "EmptyRoom"},
      {"name": "Hall", "children": [
        {"name": "Crate"},
        {"name": "Good", "components": [{"type": "Waypoint", "warteZeit": 5}]}]},
      {"name": "Storage", "children": [{"name": "Barrel"}]}]},
    {"name": "Loose", "components": [{"type": "Waypoint", "warteZeit": 5}]}]})"));
  TestWorld w(3, folder.path.string());
  registerCrewComponents(w.world.registry());
  w.world.scenes().setList({{"SpaceStation", "station.json"}});
  ASSERT_TRUE(w.world.scenes().loadNow(0));
  w.loop.step(1);
  for (const char* name : {"EmptyRoom", "Crate", "Barrel", "Loose"}) {
    bool named = false;
    for (auto& line : w.log->lines())
      named = named || (line.level == qv::LogLevel::Error && line.text.find(name) != std::string::npos);
    EXPECT_TRUE(named) << name;
  }
  // Cleared so that the final check covers the draws alone: faults are reported when the hierarchy
  // is read, and drawing must not repeat them.
  w.log->clear();
  for (int i = 0; i < 300; ++i) {
    Waypoint* wp = Waypoint::GetRandom(w.world);
    ASSERT_NE(wp, nullptr);
    EXPECT_EQ(wp->object().name(), "Good");
  }
  EXPECT_TRUE(w.log->lines().empty());
}

TEST(Waypoints, NothingToDrawGivesNullAndAnError) {
  TestWorld w;
  EXPECT_EQ(Waypoint::GetRandom(w.world), nullptr);  // no root at all
  EXPECT_TRUE(w.log->contains("No waypoint root"));

  qv::SceneObject* root = w.world.createObject("Root");
  w.world.createObject("Crate", w.world.createObject("Room", root));
  // Setting a root examines its hierarchy at once, so the report about Crate is there without a
  // frame being run.
  Waypoint::setWaypointsRoot(w.world, root);
  EXPECT_TRUE(w.log->contains("Crate"));
  // The next check looks for "Root" in the log, so older lines must go first; only the failed draw
  // may supply it.
  w.log->clear();
  EXPECT_EQ(Waypoint::GetRandom(w.world), nullptr);
  EXPECT_TRUE(w.log->contains("Root"));

  qv::SceneObject* bare = w.world.createObject("BareRoot");
  // Setting a second root replaces the first. This one has no groups at all, which is reported and
  // also leaves nothing to draw.
  Waypoint::setWaypointsRoot(w.world, bare);
  EXPECT_TRUE(w.log->contains("BareRoot"));
  EXPECT_EQ(Waypoint::GetRandom(w.world), nullptr);
}

TEST(Waypoints, DrawBeforeAnyWaypointStartedFindsTheRoot) {
  TestWorld w;
  std::vector<Waypoint*> all;
  buildHierarchy(w.world, {3}, &all);
  // No frame has run: no waypoint has started yet.
  Waypoint* wp = Waypoint::GetRandom(w.world);
  ASSERT_NE(wp, nullptr);
  // The draw looked up the root on its own, two levels above a waypoint, and kept it for later
  // calls.
  EXPECT_EQ(Waypoint::waypointsRoot(w.world), all[0]->object().parent()->parent());
}
