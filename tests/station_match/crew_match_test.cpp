// A match's crew end to end, on the game's own station over the in-memory
// service: the master client fills the station with 4 blue, 4 yellow and 4
// green crew members who walk, wait and turn their heads; the other client
// receives the same 12 under the same names and sees them move smoothly; the
// doors open for crew and players and close behind them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/core/scenes.h"
#include "engine/math/math.h"
#include "engine/navigation/navigation.h"
#include "engine/physics/character_controller.h"
#include "src/crew/bot_aussehen.h"
#include "src/crew/haut_und_haare.h"
#include "src/interaction/interakt_besatzung.h"
#include "src/crew/path_finder.h"
#include "src/crew/random_shoulder_check.h"
#include "src/crew/spawn_bot.h"
#include "src/environment/doors.h"
#include "tests/station_match/station_match_fixture.h"

using namespace qv;
using stationmatch::StationMatch;

namespace {

// What the long run gathers about one crew member, from the master's object and from the other
// client's copy. Heads start as forward, so a member already looking ahead adds no change on the
// first frame.
struct CrewTrack {
  int arrivals = 0, departures = 0;
  bool wasWaiting = false;
  int headChanges = 0;
  bool lastForward = true;
  // On the other client's copy.
  int copyHeadChanges = 0;
  bool copyLastForward = true;
  float copyPath = 0, copyLargestStep = 0, largestGap = 0;
  Vec3 copyLast;
};

// Only crew members that turn their heads carry the head turner.
bool headForward(const SceneObject* o) {
  // A member without a head turner counts as facing forward, which keeps its number of changes at
  // zero.
  auto* head = o->getComponent<SyncHeadRotation>();
  return !head || head->headForward;
}

struct DoorTrack {
  bool opened = false, closedAgain = false, lastOpen = false;
  // Called once a frame and reacts to changes only. Closed, open, closed sets opened on the second
  // call and closedAgain on the third; a door that stays shut sets neither.
  void note(bool open) {
    if (open && !lastOpen) opened = true;
    if (!open && lastOpen) closedAgain = true;
    lastOpen = open;
  }
};

}  // namespace

TEST_F(StationMatch, MasterCrewWalkWaitAndTurnHeadsAndTheOtherClientSeesTheSameCrewMoveSmoothly) {
  StationWorld& host = addClient("match-host", 21);
  StationWorld& other = addClient("match-other", 22);
  auto rules = GameplaySettings::PublicDefault();
  ASSERT_EQ(rules->blueAmount + rules->yellowAmount + rules->greenAmount, 12);
  ASSERT_TRUE(rules->allowHeadTurn);
  startMatch(*rules);
  ASSERT_EQ(host.world->scenes().activeName(), "SpaceStation");
  ASSERT_EQ(other.world->scenes().activeName(), "SpaceStation");
  // The traitor starts in the same outfit, an appearance of the game's data, on both screens.
  const BotAussehen* outfit = manager(host).GetTraitorOutfit();
  ASSERT_TRUE(outfit);
  ASSERT_TRUE(manager(other).GetTraitorOutfit());
  EXPECT_EQ(outfit->name, manager(other).GetTraitorOutfit()->name);
  EXPECT_EQ(outfit->name, manager(host).outfits.at(size_t(manager(host).traitorOutfitIndex)));

  loop.runFor(1);

  auto mine = crew(host), theirs = crew(other);
  ASSERT_EQ(mine.size(), 12u);
  std::map<std::string, int> colours;
  std::set<std::string> names;
  for (auto& [id, o] : mine) {
    SCOPED_TRACE(o->name());
    ASSERT_TRUE(theirs.count(id));
    EXPECT_EQ(theirs[id]->name(), o->name()) << "the same name on both clients";
    std::string templateName = o->name().substr(0, o->name().find("(Clone)"));
    EXPECT_EQ(o->name(), templateName + "(Clone)" + std::to_string(id));
    ++colours[templateName];
    names.insert(o->name());
    EXPECT_EQ(o->getComponent<RandomShoulderCheck>() != nullptr, templateName == "CrewBlue");
    EXPECT_FALSE(theirs[id]->getComponent<nav::NavMeshAgent>()->enabled()) << "copies are not steered";
    // The hair selection found the crew member's own appearance and body, and drew within it.
    auto* hair = o->getComponent<HautUndHaare>();
    auto* looks = o->getComponent<Interaktion::Interakt_Besatzung>();
    ASSERT_TRUE(hair && looks && looks->aussehen);
    EXPECT_EQ(hair->aussehen, looks->aussehen);
    EXPECT_EQ(hair->hairRenderer.get(), looks->MainRenderer.get());
    EXPECT_LT(size_t(hair->haarFarben.capTextureIndex), looks->aussehen->capTextures.size());
  }
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(colours, (std::map<std::string, int>{{"CrewBlue", 4}, {"CrewGreen", 4}, {"CrewYellow", 4}}));

  std::map<int32_t, CrewTrack> tracks;
  for (auto& [id, o] : theirs) tracks[id].copyLast = o->position();
  std::map<std::string, DoorTrack> hostDoors, otherDoors;
  const double seconds = 180;
  for (int f = 0; f < int(seconds * 60); ++f) {
    loop.step();
    for (auto& [id, o] : mine) {
      CrewTrack& t = tracks[id];
      auto* finder = o->getComponent<PathFinder>();
      if (finder->isWaiting && !t.wasWaiting) ++t.arrivals;
      if (!finder->isWaiting && t.wasWaiting) ++t.departures;
      t.wasWaiting = finder->isWaiting;
      bool forward = headForward(o);
      t.headChanges += forward != t.lastForward;
      t.lastForward = forward;

      SceneObject* copy = theirs[id];
      bool copyForward = headForward(copy);
      t.copyHeadChanges += copyForward != t.copyLastForward;
      t.copyLastForward = copyForward;
      float step = distance(copy->position(), t.copyLast);
      t.copyPath += step;
      t.copyLargestStep = std::max(t.copyLargestStep, step);
      t.copyLast = copy->position();
      t.largestGap = std::max(t.largestGap, distance(copy->position(), o->position()));
    }
    for (auto* d : host.world->findComponents<DoorHori>()) hostDoors[d->object().name()].note(d->doorIsOpen);
    for (auto* d : other.world->findComponents<DoorHori>()) otherDoors[d->object().name()].note(d->doorIsOpen);
  }

  int blueTurns = 0;
  for (auto& [id, t] : tracks) {
    SCOPED_TRACE(mine[id]->name());
    EXPECT_GE(t.arrivals, 2) << "it walked to waypoints and waited there";
    EXPECT_GE(t.departures, 1);
    bool blue = mine[id]->name().rfind("CrewBlue", 0) == 0;
    if (blue) blueTurns += t.headChanges;
    else EXPECT_EQ(t.headChanges, 0) << "only blue crew members turn their heads";
    EXPECT_EQ(t.copyHeadChanges, t.headChanges) << "the other client sees every head turn";
    EXPECT_GT(t.copyPath, 10) << "the copy moves";
    EXPECT_LT(t.copyLargestStep, 0.15f) << "smoothly: no frame jumps (walking is about 0.025 a frame)";
    EXPECT_LT(t.largestGap, 1.5f) << "close behind the master's crew member";
  }
  EXPECT_GE(blueTurns, 8) << "four blue crew members over three minutes";

  int opened = 0;
  for (auto* doors : {&hostDoors, &otherDoors})
    for (auto& [name, d] : *doors) {
      SCOPED_TRACE(name);
      if (d.opened) ++opened;
      if (d.opened) EXPECT_TRUE(d.closedAgain || d.lastOpen) << "it closes behind the crew";
    }
  EXPECT_GE(opened, 4) << "crew walking between the rooms open the doors on both clients";
  int closedBehind = 0;
  for (auto& [name, d] : hostDoors) closedBehind += d.closedAgain;
  EXPECT_GE(closedBehind, 2);

  // A player walks into a closed door's sensor: the door opens on its own
  // client and, as the player's copy arrives, on the master; it closes once
  // the player has gone.
  SceneObject* player = ownPlayer(other);
  ASSERT_TRUE(player);
  auto sensorOf = [](StationWorld& c) {
    return c.world->find("Tueren/Tuer Nord/Tuer Nord Sensor")->getComponent<HoriDoorManager>();
  };
  HoriDoorManager* mySensor = sensorOf(other);
  HoriDoorManager* theirSensor = sensorOf(host);
  auto quiet = [](HoriDoorManager* m) {
    return m->triggerCount == 0 && !m->door1->doorIsOpen && !m->door2->doorIsOpen;
  };
  ASSERT_TRUE(loop.runUntil([&] { return quiet(mySensor) && quiet(theirSensor); }, 120)) << "no crew at the door";
  Vec3 away = player->position();
  Vec3 door = mySensor->object().position();
  // The player's body is a character controller: it stands by pressing down every frame.
  // The match start made both the player and its copy on the master bodies.
  auto* body = player->getComponent<phys::CharacterController>();
  ASSERT_TRUE(body);
  EXPECT_TRUE(body->enabled());
  SceneObject* copy = ownPlayer(host, false);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->getComponent<phys::CharacterController>()->enabled());
  auto standUntil = [&](const std::function<bool()>& done, double seconds) {
    for (int i = 0, n = int(seconds * 60); i < n; ++i) {
      if (done()) return true;
      body->move({0, -0.05f, 0});
      loop.step();
    }
    return done();
  };
  player->setPosition({door.x, away.y, door.z});
  EXPECT_TRUE(standUntil([&] { return mySensor->door1->doorIsOpen && mySensor->door2->doorIsOpen; }, 0.5))
      << "the door opens for the player";
  EXPECT_TRUE(standUntil([&] { return theirSensor->door1->doorIsOpen; }, 1.5)) << "and for its copy on the master";
  standUntil([] { return false; }, 2);
  player->setPosition(away);
  EXPECT_TRUE(standUntil([&] { return mySensor->triggerCount == 0; }, 30)) << "the player (and any crew) has left";
  EXPECT_TRUE(standUntil([&] { return !mySensor->door1->doorIsOpen && !mySensor->door2->doorIsOpen; }, 10))
      << "the door closes behind the player";

  EXPECT_EQ(host.log->count(LogLevel::Error), 0) << host.errors();
  EXPECT_EQ(other.log->count(LogLevel::Error), 0) << other.errors();
}
