// Where the crew spawner puts crew members: areas drawn by volume, points on
// the navigation mesh lifted by 0.02, a bounded search that names the area.
#include <gtest/gtest.h>

#include "engine/navigation/navigation.h"
#include "src/crew/spawn_bot.h"
#include "tests/net_game/harness.h"

using namespace qv;

namespace {

// Gives each test a world with a floor and a manager object. A test first adds its areas and then
// calls spawner(). The world is declared before the log because members are initialised in that
// order and the log capture needs the world.
struct SpawnFixture : ::testing::Test {
  World world{netgame::quietWorld("spawn", 5)};
  SceneObject* manager = nullptr;
  std::shared_ptr<LogCapture> log = world.log().capture();

  SpawnFixture() {
    nav::Navigation::of(world).setCacheEnabled(false);
    SceneObject* floor = world.createObject("Floor");
    auto* surface = floor->addComponent<nav::NavSurface>();
    surface->size = {40, 0.2f, 40};
    manager = world.createObject("GameManager");
  }
  BoxArea* area(const std::string& name, Vec3 position, Vec3 size, bool active = true) {
    // Areas are made as children of the manager, the object that later gets the spawner.
    SceneObject* o = world.createObject(name, manager);
    o->setPosition(position);
    auto* a = o->addComponent<BoxArea>();
    a->size = size;
    o->setActive(active);
    return a;
  }
  // Call this after the areas are in place: the tests read the list and the volumes straight
  // afterwards, without running a frame.
  SpawnBot* spawner() { return manager->addComponent<SpawnBot>(); }
};

}  // namespace

TEST_F(SpawnFixture, AreasAreMeasuredOnceAndInactiveOnesLeftOut) {
  area("A", {-5, 0.5f, 0}, {1, 1, 1});
  area("Off", {0, 0.5f, 0}, {9, 9, 9}, false);
  area("B", {5, 0.5f, 0}, {1, 1, 3});
  SpawnBot* s = spawner();
  ASSERT_EQ(s->spawnAreas.size(), 2u);
  // 1·1·1 = 1 and 1·1·3 = 3, together 4. The inactive area would have added 9·9·9 = 729.
  EXPECT_EQ(s->volumes, (std::vector<float>{1, 3}));
  EXPECT_FLOAT_EQ(s->totalVolume, 4);
}

TEST_F(SpawnFixture, AreasAreChosenByVolumeAndPointsLieJustAboveTheMesh) {
  area("Small", {-5, 0.5f, 0}, {1, 1, 1});
  area("Large", {5, 0.5f, 0}, {1, 1, 3});
  SpawnBot* s = spawner();
  const int draws = 2000;
  int small = 0;
  for (int i = 0; i < draws; ++i) {
    Vec3 p = s->GetRandomNavMeshPosition();
    // The two areas lie on opposite sides of x = 0, so the sign of x tells which one was drawn.
    bool inSmall = p.x < 0;
    small += inSmall;
    Vec3 centre = inSmall ? Vec3{-5, 0.5f, 0} : Vec3{5, 0.5f, 0};
    float halfDepth = inSmall ? 0.5f : 1.5f;
    ASSERT_LE(std::abs(p.x - centre.x), 0.5f + 1e-3f);
    ASSERT_LE(std::abs(p.z - centre.z), halfDepth + 1e-3f);
    auto hit = nav::Navigation::of(world).samplePosition(p, 1);
    ASSERT_TRUE(hit);
    ASSERT_NEAR(p.y - hit->position.y, SpawnBot::kLift, 1e-4f);
  }
  // The small area holds 1 of 4 units of volume, so a quarter of the draws is expected. With 2000
  // draws the standard deviation is about 0.01, so 0.04 leaves roughly four of them.
  EXPECT_NEAR(double(small) / draws, 0.25, 0.04);
  EXPECT_EQ(log->count(LogLevel::Error), 0);
}

TEST_F(SpawnFixture, AnAreaThatNeverMeetsTheMeshGivesUpNamingItAndUsesTheNearestPoint) {
  // The box spans heights 49 to 51, far above the floor, so no point drawn in it can meet the
  // mesh.
  area("Up In The Air", {3, 50, 4}, {2, 2, 2});
  SpawnBot* s = spawner();
  Vec3 p = s->GetRandomNavMeshPosition();
  EXPECT_TRUE(log->contains(LogLevel::Error, "spawn area \"Up In The Air\" after 1000 attempts"));
  // The fallback keeps the area's place on the map: x and z stay near its centre and only the
  // height drops to the mesh.
  EXPECT_NEAR(p.x, 3, 0.3f);
  EXPECT_NEAR(p.z, 4, 0.3f);
  auto hit = nav::Navigation::of(world).samplePosition(p, 1);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(p.y - hit->position.y, SpawnBot::kLift, 1e-4f);
}

TEST_F(SpawnFixture, WithoutAreasTheSpawnersOwnPositionIsUsed) {
  manager->setPosition({1, 2, 3});
  SpawnBot* s = spawner();
  Vec3 p = s->GetRandomNavMeshPosition();
  // The position is returned exactly: y stays 2, without the lift of 0.02.
  EXPECT_EQ(p, (Vec3{1, 2, 3}));
  EXPECT_TRUE(log->contains(LogLevel::Error, "no spawn areas"));
}
