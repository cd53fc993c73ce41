/*
 * Tests the line that shows a walker the way to a destination over a walkable floor. A test builds
 * its own RouteWorld, calls Route's static functions with that world, steps it by frames or by
 * seconds, and then reads whether the line shows and which points it holds. New points appear only
 * once frames have run, while hiding without a delay is checked with no step between.
 */
#include "engine/render/renderers.h"
#include "tests/ui/hud_fixture.h"

namespace {

// A 20 x 20 walkable floor around the origin, its top at y = 0, and the
// walker the route starts from.
struct RouteWorld : HudWorld {
  RouteWorld() : HudWorld(Seat::Security) {
    qv::SceneObject* floor = world->createObject("Floor");
    // Half the floor's 0.1 thickness, so that its top comes out at 0.
    floor->setPosition({0, -0.05f, 0});
    floor->addComponent<qv::nav::NavSurface>()->size = {20, 0.1f, 20};
    walker = world->createObject("Walker");
    walker->setPosition({-8, 0, -8});
    frames();
  }
  qv::LineRenderer& line() const { return *object("Route").getComponent<qv::LineRenderer>(); }
  // Both parts must be on, so a false result means that at least one is off.
  bool routeShown() const { return Route::singleton(*world)->enabled() && line().enabled(); }

  qv::SceneObject* walker;
};

}  // namespace

TEST(Route, HiddenUntilTheFirstDestination) {
  RouteWorld w;
  EXPECT_FALSE(w.routeShown());
}

TEST(Route, LineFollowsTheCornersOneMetreUpAndEndsAtTheDestination) {
  RouteWorld w;
  qv::Vec3 target{6, 0.4f, 7};
  Route::SetDestination(*w.world, *w.walker, target);
  w.frames();
  ASSERT_TRUE(w.routeShown());
  const std::vector<qv::Vec3>& points = w.line().positions;
  // The path is asked for on the ground below the target, at y 0 instead of 0.4. The line's one
  // extra point is the target itself, not raised.
  qv::nav::NavPath path = qv::nav::Navigation::of(*w.world).calculatePath({-8, 0, -8}, {6, 0, 7}, 1);
  ASSERT_EQ(points.size(), path.corners.size() + 1);
  for (size_t i = 0; i < path.corners.size(); ++i) EXPECT_NEAR(points[i].y, path.corners[i].y + 1, 1e-4) << i;
  EXPECT_NEAR(points.front().x, -8, 0.1);
  EXPECT_EQ(points.back(), target);
}

TEST(Route, DestinationFarFromAnyFloorKeepsTheOldLine) {
  RouteWorld w;
  Route::SetDestination(*w.world, *w.walker, {5, 0, 5});
  w.frames();
  std::vector<qv::Vec3> before = w.line().positions;
  ASSERT_FALSE(before.empty());
  // More than 3 m above the floor: no nearest walkable point.
  Route::SetDestination(*w.world, *w.walker, {5, 3.5f, 5});
  w.frames(3);
  EXPECT_TRUE(w.routeShown());
  EXPECT_EQ(w.line().positions, before);

  RouteWorld fresh;
  // The floor ends at 10, so this point is 40 m past its edge on both axes.
  Route::SetDestination(*fresh.world, *fresh.walker, {50, 0, 50});
  fresh.frames(3);
  EXPECT_TRUE(fresh.line().positions.empty());
}

TEST(Route, ArrivalHidesInTheNextFrameUntilTheNextDestination) {
  RouteWorld w;
  Route::SetDestination(*w.world, *w.walker, {-8.5f, 0, -8.2f});  // 0.54 m away
  EXPECT_TRUE(Route::singleton(*w.world)->enabled());
  w.frames();
  EXPECT_FALSE(w.routeShown());
  // Walking away after the arrival must not bring the line back.
  w.walker->setPosition({0, 0, 0});
  w.frames(5);
  EXPECT_FALSE(w.routeShown());
  Route::SetDestination(*w.world, *w.walker, {5, 0, 5});
  w.frames();
  EXPECT_TRUE(w.routeShown());
}

TEST(Route, DelayedHideIsNotCancelledByALaterDestination) {
  RouteWorld w;
  Route::SetDestination(*w.world, *w.walker, {5, 0, 5}, 25);
  w.run(20);
  EXPECT_TRUE(w.routeShown());
  Route::SetDestination(*w.world, *w.walker, {-5, 0, 5});
  // 24.9 s have passed since the 25 s delay was set; the next step makes it 25.1. The second
  // destination, given at 20 s, neither stops nor restarts the countdown.
  w.run(4.9);
  EXPECT_TRUE(w.routeShown());
  w.run(0.2);
  EXPECT_FALSE(w.routeShown());
}

TEST(Route, HideWithoutDelayHidesAtOnce) {
  RouteWorld w;
  Route::SetDestination(*w.world, *w.walker, {5, 0, 5});
  w.frames();
  Route::Hide(*w.world, 0);
  EXPECT_FALSE(w.routeShown());
}
