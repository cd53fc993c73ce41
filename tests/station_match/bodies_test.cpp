// Bodies in a match keep apart: the crew walk round each other and round both
// players (each player object is a navigation obstacle on the master client),
// and still walk smoothly from waypoint to waypoint.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/math/math.h"
#include "engine/physics/character_controller.h"
#include "src/crew/path_finder.h"
#include "tests/station_match/station_match_fixture.h"

using namespace qv;
using stationmatch::StationMatch;

namespace {

float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Closest {
  float crew = 1e9f, traitor = 1e9f, security = 1e9f;
  void note(float& slot, float d) { slot = std::min(slot, d); }
};

}  // namespace

TEST_F(StationMatch, CrewKeepApartFromEachOtherAndFromBothPlayers) {
  StationWorld& host = addClient("bodies-host", 31);
  StationWorld& other = addClient("bodies-other", 32);
  // A crowded station: 36 crew members.
  GameplaySettings rules = *GameplaySettings::PublicDefault();
  rules.blueAmount = rules.greenAmount = rules.yellowAmount = 12;
  startMatch(rules);

  // Each player stands just inside a doorway the crew walk through.
  SceneObject* traitor = ownPlayer(host);
  SceneObject* security = ownPlayer(other);
  ASSERT_TRUE(traitor && security);
  traitor->setPosition({6.5f, traitor->position().y, 0});
  security->setPosition({0, security->position().y, 6.5f});
  auto* traitorBody = traitor->getComponent<phys::CharacterController>();
  auto* securityBody = security->getComponent<phys::CharacterController>();

  auto mine = crew(host);
  std::map<SceneObject*, int> arrivals;
  std::map<SceneObject*, bool> waiting;
  std::map<SceneObject*, Vec3> last;
  for (auto& [id, o] : mine) last[o] = o->position();
  float largestStep = 0;
  Closest onHost, onOther;
  auto measure = [&](StationWorld& c, Closest& closest) {
    SceneObject* t = ownPlayer(c, &c == &host);
    SceneObject* s = ownPlayer(c, &c == &other);
    auto bodies = crew(c);
    for (auto i = bodies.begin(); i != bodies.end(); ++i) {
      Vec3 p = i->second->position();
      for (auto j = std::next(i); j != bodies.end(); ++j) closest.note(closest.crew, flatDistance(p, j->second->position()));
      closest.note(closest.traitor, flatDistance(p, t->position()));
      closest.note(closest.security, flatDistance(p, s->position()));
    }
  };
  for (int f = 0; f < 150 * 60; ++f) {
    // They stand: a character controller presses down every frame.
    traitorBody->move({0, -0.05f, 0});
    securityBody->move({0, -0.05f, 0});
    loop.step();
    for (auto& [id, o] : mine) {
      bool now = o->getComponent<PathFinder>()->isWaiting;
      arrivals[o] += now && !waiting[o];
      waiting[o] = now;
      largestStep = std::max(largestStep, distance(o->position(), last[o]));
      last[o] = o->position();
    }
    measure(host, onHost);
    measure(other, onOther);
  }

  // Crew radii are 0.3, the players' obstacles 0.35: pressed together at worst, never through.
  for (auto [where, closest] : {std::pair{"master", onHost}, std::pair{"other client", onOther}}) {
    SCOPED_TRACE(where);
    EXPECT_GT(closest.crew, 0.45f) << "crew members never walk through each other";
    EXPECT_GT(closest.traitor, 0.5f) << "the crew walk round the traitor";
    EXPECT_GT(closest.security, 0.5f) << "the crew walk round the security";
  }
  EXPECT_LT(flatDistance(security->position(), {0, 0, 6.5f}), 0.1f) << "nobody shoved the security aside";
  EXPECT_LT(flatDistance(traitor->position(), {6.5f, 0, 0}), 0.1f) << "nor the traitor";
  EXPECT_LT(largestStep, 0.15f) << "smoothly: no frame jumps";
  int stuck = 0;
  for (auto& [o, n] : arrivals) stuck += n < 2;
  EXPECT_EQ(stuck, 0) << "every crew member goes on reaching its waypoints";
  EXPECT_EQ(host.log->count(LogLevel::Error), 0) << host.errors();
  EXPECT_EQ(other.log->count(LogLevel::Error), 0) << other.errors();
}
