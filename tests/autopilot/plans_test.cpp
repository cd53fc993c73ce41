// The plans' decisions, from what the display shows and where things stand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/physics/physics_world.h"
#include "src/autopilot/crew_habits.h"
#include "src/autopilot/plan.h"
#include "src/autopilot/steering.h"
#include "src/localization/stringtable.h"
#include "tests/autopilot/pilot_fixture.h"

namespace pilot_test {
namespace {

class TraitorAtDevices : public PilotFixture {
 protected:
  void SetUp() override {
    PilotFixture::SetUp();
    // The terminal faces -z, its spot at the origin; the transmitter stands far behind.
    terminal = addDevice("Terminal A", {0, 0, 1.2f}, 180, true);
    transmitter = addDevice("Sender A", {0, 0, -20}, 0, false);
    standAt({0, 0, 0}, 0, 25);  // facing the terminal's front, looking down at it
    show("Upload", "0/200");
  }

  // Decides until the view rests on what it turned to.
  void settle() {
    for (int i = 0; i < 60; ++i) decide();
  }

  const InteractionStrings& texts() { return Stringtable::Interaction(*world); }

  qv::SceneObject* terminal = nullptr;
  qv::SceneObject* transmitter = nullptr;
};

TEST_F(TraitorAtDevices, HoldsAtATerminalThatOffersDataUntilFullOrEmpty) {
  attach(PlanKind::Upload);
  show("Kapazitaet", "0/100");
  show("Hinweis", texts().DownloadData() + "\n1000/1000 ");
  settle();
  EXPECT_TRUE(decide().holdInteract);
  EXPECT_EQ(decide().vertical, 0.f) << "stands still while downloading";

  // Full: off to the transmitter behind, without holding on.
  show("Kapazitaet", "100/100");
  show("Hinweis", "<color=red>" + texts().MaxDataReached() + "</color>");
  float moved = 0;
  for (int i = 0; i < 10; ++i) {
    const PilotControls& c = decide();
    EXPECT_FALSE(c.holdInteract);
    moved += std::fabs(c.mouseX) + std::fabs(c.horizontal) + std::fabs(c.vertical);
  }
  EXPECT_GT(moved, 0.f);
}

TEST_F(TraitorAtDevices, LeavesAnEmptyTerminalForGood) {
  attach(PlanKind::Upload);
  show("Kapazitaet", "40/100");
  show("Hinweis", "<color=red>" + texts().NoDataAvailable() + "</color>");
  settle();
  // Still carrying room but the only terminal is empty: it takes the load away
  // and does not come back to hold at the terminal.
  for (int i = 0; i < 120; ++i) EXPECT_FALSE(decide().holdInteract);
  show("Kapazitaet", "0/100");
  show("Hinweis", "");
  for (int i = 0; i < 60; ++i) {
    const PilotControls& c = decide();
    EXPECT_FALSE(c.holdInteract);
    EXPECT_EQ(c.vertical, 0.f) << "nothing left to fetch or bring";
  }
}

TEST_F(TraitorAtDevices, UploadsUntilNothingIsCarried) {
  attach(PlanKind::Upload);
  show("Kapazitaet", "30/100");
  // The terminal in front has nothing left: the load goes to the transmitter.
  show("Hinweis", "<color=red>" + texts().NoDataAvailable() + "</color>");
  settle();
  standAt(transmitter->child(0)->position(), 180, 20);
  show("Hinweis", texts().UploadData() + "\n(0/200)");
  bool held = false;
  for (int i = 0; i < 120 && !held; ++i) held = decide().holdInteract;
  ASSERT_TRUE(held);
  show("Kapazitaet", "0/100");
  int stillHolding = 0;
  for (int i = 0; i < 60; ++i) stillHolding += decide().holdInteract;
  EXPECT_GT(stillHolding, 0) << "the last fraction goes too";
  EXPECT_LT(stillHolding, 60);
}

TEST_F(TraitorAtDevices, NeverPressesOnACrewMemberInFrontOfTheDevice) {
  // A crew member steps between the eye and the terminal, then the transmitter:
  // a button going down now would change clothes in front of everyone.
  struct Case {
    PlanKind plan;
    const char* carried;
    bool atTransmitter;
  } cases[] = {{PlanKind::Upload, "0/100", false},
               {PlanKind::Disguise, "0/100", false},
               {PlanKind::Upload, "100/100", true}};
  for (const Case& c : cases) {
    SetUp();
    qv::SceneObject* device = c.atTransmitter ? transmitter : terminal;
    if (c.atTransmitter) standAt(transmitter->child(0)->position(), 180, 20);
    qv::SceneObject* crew = addFigure("CrewBlue(Clone)1001", self->position() + eye->forward() * 0.8f);
    show("Kapazitaet", c.carried);
    show("Hinweis", texts().InteractCrewSaboteur());
    attach(c.plan);
    int pressedOnCrew = 0;
    for (int i = 0; i < 120; ++i) pressedOnCrew += decide().holdInteract;
    EXPECT_EQ(pressedOnCrew, 0) << planName(c.plan) << " at " << device->name();
    // The crew member walks on: the device is in the crosshair, and worked.
    crew->setPosition({30, 0, 30});
    world->frame();
    show("Hinweis", c.atTransmitter ? texts().UploadData() + "\n(0/200)" : texts().DownloadData() + "\n1000/1000 ");
    bool held = false;
    for (int i = 0; i < 120 && !held; ++i) held = decide().holdInteract;
    EXPECT_TRUE(held) << planName(c.plan) << " at " << device->name();
  }
}

TEST_F(TraitorAtDevices, KeepsItsHandsOffOutsideARunningMatch) {
  attach(PlanKind::Upload);
  show("Kapazitaet", "0/100");
  show("Hinweis", texts().DownloadData());
  struct Case {
    const char* clock;
    const char* result;
  } cases[] = {{"", ""}, {"Traitor discovered: 0:00", "The security won.\nThe traitor didn't leak enough data."}};
  for (const Case& c : cases) {
    show("Zeit", c.clock);
    show("TextGewonnen", c.result);
    for (int i = 0; i < 30; ++i) {
      const PilotControls& k = decide();
      EXPECT_FALSE(k.holdInteract || k.pressInteract || k.run);
      EXPECT_EQ(k.vertical + k.horizontal + k.mouseX + k.mouseY, 0.f);
    }
  }
}

class SecurityAmongFigures : public PilotFixture {
 protected:
  void SetUp() override {
    PilotFixture::SetUp();
    traitor = addFigure("PlayerMultiplayer(Clone)", {0, 0, 1.5f});
    crew = addFigure("CrewBlue(Clone)1001", {1.5f, 0, 0.3f});
    standAt({0, 0, 0}, 0);
    show("Hinweis", Stringtable::Interaction(*world).InteractCrewSecurity());
  }

  // Who the interaction ray meets in the frame of each press.
  std::vector<std::string> pressesFor(int frames) {
    std::vector<std::string> pressed;
    for (int i = 0; i < frames; ++i) {
      if (!decide().pressInteract) continue;
      qv::Vec3 f = eye->forward();
      auto hit = qv::phys::PhysicsWorld::of(*world).raycast(eye->position() + f * 0.5f, f, 3.f);
      pressed.push_back(hit && hit->object ? hit->object->name() : "nothing");
    }
    return pressed;
  }

  qv::SceneObject* traitor = nullptr;
  qv::SceneObject* crew = nullptr;
};

TEST_F(SecurityAmongFigures, AccuseWrongBlamesCrewAndNeverTheTraitorInFront) {
  attach(PlanKind::AccuseWrong);
  std::vector<std::string> pressed = pressesFor(240);
  ASSERT_FALSE(pressed.empty());
  for (const std::string& name : pressed) EXPECT_EQ(name, crew->name());
}

TEST_F(SecurityAmongFigures, AccuseTraitorBlamesOnlyTheTraitorOncePerPress) {
  standAt({0, 0, 0}, 90);  // looking at the crew member first
  attach(PlanKind::AccuseTraitor);
  std::vector<std::string> pressed = pressesFor(240);
  ASSERT_FALSE(pressed.empty());
  for (const std::string& name : pressed) EXPECT_EQ(name, traitor->name());
  // A press is one frame down: between two presses the button is up.
  EXPECT_LE(pressed.size(), 240u / 60u + 1);
}

// A figure that leaves the camera's view is followed to where it was last
// seen, not to where it is now: the plans see only what the screen shows.
TEST_F(SecurityAmongFigures, ApproachHeadsForWhereTheFigureWasLastSeen) {
  world->frame();
  ClientView view(*world);
  Steering steering;
  qv::Random random(7);
  PilotControls out;
  PlanContext ctx{view, steering, random, 1.f / 60.f, out};
  qv::SceneObject* far = addFigure("CrewGreen(Clone)1002", {0, 0, 8});
  world->frame();
  FigureApproach approach;
  approach.start(far, "anything", 10.f, /*mayRun=*/false);
  ASSERT_EQ(approach.step(ctx), FigureApproach::Result::Approaching);
  far->setPosition({0, 0, -8});  // behind the camera now
  world->frame();
  steering.stop();  // plan the walk anew from what the next step knows
  ASSERT_EQ(approach.step(ctx), FigureApproach::Result::Approaching);
  ASSERT_FALSE(steering.path().corners.empty());
  EXPECT_NEAR(steering.path().corners.back().z, 8.f, 0.5f);
}

}  // namespace
}  // namespace pilot_test

namespace pilot_test {
namespace {

// Crew spots for the plans that walk between them, under "Waypoints" as in the station.
void addCrewSpots(qv::World& world, std::initializer_list<qv::Vec3> spots) {
  qv::SceneObject* group = world.createObject("Gruppe", world.createObject("Waypoints"));
  int n = 0;
  for (qv::Vec3 p : spots) world.createObject("Punkt " + std::to_string(++n), group)->setPosition(p);
}

class BlendAtATerminal : public TraitorAtDevices {
 protected:
  void SetUp() override {
    TraitorAtDevices::SetUp();
    addCrewSpots(*world, {{6, 0, 0}, {-6, 0, 0}});
    show("Kapazitaet", "0/1000");
    show("Upload", "0/2500");
    show("Hinweis", texts().DownloadData() + "\n1000/1000 ");
  }

  struct Seen {
    float longestHold = 0, held = 0;
    bool ran = false, walkedOn = false;
  };
  Seen watch(float seconds) {
    Seen s;
    float hold = 0;
    for (int i = 0; i < int(seconds * 60); ++i) {
      const PilotControls& c = decide();
      hold = c.holdInteract ? hold + 1.f / 60 : 0;
      s.longestHold = std::max(s.longestHold, hold);
      if (c.holdInteract) s.held += 1.f / 60;
      s.ran |= c.run;
      s.walkedOn |= s.held > 0 && !c.holdInteract && c.vertical > 0;
    }
    return s;
  }
};

TEST_F(BlendAtATerminal, WorksNoLongerThanACrewMemberWaitsThenWalksOnAtAWalk) {
  attach(PlanKind::Blend);
  Seen s = watch(30);
  EXPECT_GT(s.held, 5.f) << "it downloads";
  EXPECT_LE(s.longestHold, crew_habits::kLongestAnywhere + 0.5f);
  EXPECT_TRUE(s.walkedOn) << "and moves on between stints";
  EXPECT_FALSE(s.ran);
}

TEST_F(BlendAtATerminal, LeavesTheDeviceAloneWhileTheSecurityLooksOn) {
  // A uniform no crew member wears, standing in view beyond the terminal:
  // facing it, or turned away.
  qv::SceneObject* security = addFigure("PlayerMultiplayer(Clone)", {1.5f, 0, 4});
  for (bool facing : {true, false}) {
    security->setRotation(qv::euler(0, facing ? -159.4f : 20.6f, 0));
    attach(PlanKind::Blend);
    Seen s = watch(10);
    if (facing) EXPECT_EQ(s.held, 0.f) << "under its eyes";
    else EXPECT_GT(s.held, 5.f) << "behind its back";
    EXPECT_FALSE(s.ran);
  }
}

TEST_F(BlendAtATerminal, StaysOnPastACrewWaitOnlyShortOfTimeWhenALookAroundFindsNoSecurity) {
  // A crew member's wait at a terminal is over; behind the traitor's back the
  // security may or may not stand, a uniform no crew member wears; the clock
  // leaves time for the upload at a crew member's pace, or not.
  struct Case {
    bool behind, shortOfTime;
  };
  for (Case c : {Case{false, false}, Case{false, true}, Case{true, true}}) {
    SetUp();
    if (c.behind) addFigure("PlayerMultiplayer(Clone)", {0, 0, -6})->setRotation(qv::euler(0, 0, 0));
    if (c.shortOfTime) show("Zeit", "Traitor discovered: 5:00");
    attach(PlanKind::Blend);
    float held = 0, turned = 0, net = 0, farthest = 0;
    bool walkedOn = false;
    for (int i = 0; i < 12 * 60; ++i) {
      const PilotControls& pc = decide();
      if (pc.holdInteract && !walkedOn) held += 1.f / 60;
      turned += std::fabs(pc.mouseX) * kSensitivity;
      if (!walkedOn) net += pc.mouseX * kSensitivity;
      farthest = std::max(farthest, std::fabs(net));
      walkedOn |= held > 0 && !pc.holdInteract && pc.vertical > 0;
    }
    SCOPED_TRACE(testing::Message() << "behind " << c.behind << ", short of time " << c.shortOfTime);
    if (!c.shortOfTime) {
      EXPECT_LT(held, crew_habits::kLongestAtTerminal + 0.5f) << "time enough: a crew member's wait";
      EXPECT_TRUE(walkedOn);
      continue;
    }
    // Over both shoulders; with the security found on the way round, no further.
    EXPECT_GT(turned, c.behind ? 90.f : 300.f) << "it looked around";
    EXPECT_LT(farthest, 180.f) << "a look over the shoulder, not a turn on the spot";
    if (c.behind) {
      EXPECT_LT(held, crew_habits::kLongestAtTerminal + 0.5f);
      EXPECT_TRUE(walkedOn) << "seen behind its back, it walks on";
    } else {
      EXPECT_GT(held, crew_habits::kLongestAtTerminal + 1.f) << "no one about: it stays on";
      EXPECT_LE(held, crew_habits::kLongestAnywhere);
    }
  }
}

TEST_F(BlendAtATerminal, ShortOfTimeAtATransmitterStillStandsNoLongerThanTheCrewStand) {
  // At the transmitter with a full load, the clock barely leaving time for the
  // upload and no one about: the stints stay crew-length all the same.
  standAt({0, 0, -18.8f}, 180, 10);
  show("Kapazitaet", "1000/1000");
  show("Zeit", "Traitor discovered: 1:00");
  show("Hinweis", texts().UploadData() + "\n(0/2500)");
  attach(PlanKind::Blend);
  Seen s = watch(40);
  EXPECT_GT(s.held, 10.f) << "it uploads";
  EXPECT_LE(s.longestHold, crew_habits::kLongestAnywhere + 0.5f);
  EXPECT_TRUE(s.walkedOn);
}

// Two transmitters far apart, one with a crew spot beside it; the traitor's
// body goes where its controls take it at a walk, and a transmitter it faces
// within reach takes its load while the button is held.
class BlendBetweenTransmitters : public PilotFixture {
 protected:
  void SetUp() override {
    PilotFixture::SetUp();
    uploadedAt[0] = uploadedAt[1] = 0;
    beforeEachFrame = nullptr;
    deck = addDevice("Sender Aussichtsdeck", {0, 0, 0}, 0, false);
    serverRoom = addDevice("Sender Serverraum", {0, 0, -30}, 180, false);
    addCrewSpots(*world, {{2, 0, 0.3f}, {0, 0, 6}, {-5, 0, 4}, {4, 0, -33}, {-4, 0, -30}});
    standAt({0, 0, 6}, 180);
    carried = 1000;
    showLoad();
  }

  void showLoad() {
    show("Kapazitaet", std::to_string(int(carried)) + "/1000");
    show("Upload", std::to_string(int(uploadedAt[0] + uploadedAt[1])) + "/2500");
  }

  // The transmitter the crosshair rests on within reach, if any.
  int focused() const {
    qv::SceneObject* both[] = {deck, serverRoom};
    for (int i = 0; i < 2; ++i) {
      qv::Vec3 aim = both[i]->position() + qv::Vec3{0, 1.2f, 0};
      qv::Vec3 to = aim - eye->position();
      float along = qv::dot(qv::normalized(to), eye->forward());
      if (flatDistance(self->position(), both[i]->position()) < 3.f && along > std::cos(15 * qv::deg2rad)) return i;
    }
    return -1;
  }

  struct Seen {
    float longestHold = 0;
    int stints = 0;
    bool ran = false;
  };
  Seen play(float seconds) {
    Seen s;
    constexpr float dt = 1.f / 60;
    float hold = 0;
    for (int i = 0; i < int(seconds * 60); ++i) {
      if (beforeEachFrame) beforeEachFrame(float(i) * dt);
      int at = focused();
      show("Hinweis", at < 0 ? "" : texts().UploadData() + "\n(" + std::to_string(int(uploadedAt[0] + uploadedAt[1])) + "/2500)");
      const PilotControls& c = decide(dt);
      s.ran |= c.run;
      if (c.holdInteract && at >= 0 && carried > 0) {
        float units = std::min(carried, 10 * dt);
        carried -= units;
        uploadedAt[at] += units;
        showLoad();
        s.stints += hold == 0;
        hold += dt;
      } else {
        hold = 0;
      }
      s.longestHold = std::max(s.longestHold, hold);
      qv::Vec3 f = eye->forward();
      qv::Vec3 ahead = qv::normalized(qv::Vec3{f.x, 0, f.z}), right{ahead.z, 0, -ahead.x};
      qv::Vec3 feet = self->position() + (ahead * c.vertical + right * c.horizontal) * (crew_habits::kWalkSpeed * dt);
      self->setPosition(feet);
      eye->setPosition(feet + qv::Vec3{0, 1.65f, 0});
    }
    return s;
  }

  const InteractionStrings& texts() { return Stringtable::Interaction(*world); }

  qv::SceneObject* deck = nullptr;
  qv::SceneObject* serverRoom = nullptr;
  float carried = 0;
  float uploadedAt[2] = {0, 0};  // at the deck, in the server room
  std::function<void(float seconds)> beforeEachFrame;  // moves the figures
};

TEST_F(BlendBetweenTransmitters, GivesUpTheHomeTransmitterTheSecurityKeepsWatchingForTheOther) {
  // The security stays beside the deck's transmitter all along, its eyes on
  // it: standing still, or pacing a few steps to and fro with stops between.
  for (bool pacing : {false, true}) {
    SetUp();
    SCOPED_TRACE(pacing ? "pacing" : "standing still");
    qv::SceneObject* security = addFigure("PlayerMultiplayer(Clone)", {1.5f, 0, 3});
    security->setRotation(qv::euler(0, -153.4f, 0));
    attach(PlanKind::Blend);
    if (pacing)
      beforeEachFrame = [security](float t) {
        float phase = std::fmod(t, 10.f);  // 3 s still, 2 s across, 3 s still, 2 s back
        float x = phase < 3 ? 1.5f : phase < 5 ? 1.5f - 1.5f * (phase - 3) : phase < 8 ? -1.5f : -1.5f + 1.5f * (phase - 8);
        security->setPosition({x, 0, 3});
        security->setRotation(qv::euler(0, std::atan2(-x, -3.f) * qv::rad2deg, 0));  // its eyes on the transmitter
      };
    Seen s = play(300);
    EXPECT_EQ(uploadedAt[0], 0.f) << "nothing under the security's eyes";
    EXPECT_GT(uploadedAt[1], 300.f) << "the load goes up in the server room";
    EXPECT_GT(s.stints, 2) << "in stints, stepping away between them";
    EXPECT_LE(s.longestHold, crew_habits::kLongestAnywhere + 0.5f);
    EXPECT_FALSE(s.ran);
  }
}

TEST_F(BlendBetweenTransmitters, KeepsToTheHomeTransmitterWhenNoOneWatches) {
  attach(PlanKind::Blend);
  play(120);
  EXPECT_GT(uploadedAt[0], 300.f);
  EXPECT_EQ(uploadedAt[1], 0.f);
}

// The security's client in miniature with figures that look and are built
// alike: which of them is the traitor shows only in what it does.
class LookalikeFigures : public PilotFixture {
 protected:
  static constexpr int kFigures = 4;

  void SetUp() override {
    PilotFixture::SetUp();
    figures.clear();
    // A terminal ahead with its spot within arm's reach of the security.
    addDevice("Terminal A", {0, 0, 2.7f}, 180, true);
    addCrewSpots(*world, {{-3, 0, 5}, {3, 0, 5}, {-2, 0, 8}, {2, 0, 8}});
    for (int i = 0; i < kFigures; ++i)
      figures.push_back(addFigure("CrewBlue(Clone)100" + std::to_string(i + 1), {-3.f + 2 * i, 0, 6}));
    standAt({0, 0, 0}, 0);
    show("Hinweis", Stringtable::Interaction(*world).InteractCrewSecurity());
  }

  // One frame of the figures: crew go from spot to spot at the crew's pace and
  // wait a few seconds at each; the traitor goes to the terminal and stays.
  void move(float t, int traitor) {
    const qv::Vec3 spots[] = {{-3, 0, 5}, {3, 0, 5}, {-2, 0, 8}, {2, 0, 8}};
    for (int i = 0; i < kFigures; ++i) {
      qv::Vec3 goal = i == traitor ? qv::Vec3{0, 0, 1.5f} : spots[(i + int(t / 8.f)) % 4];
      qv::Vec3 here = figures[i]->position(), d = goal - here;
      float step = crew_habits::kWalkSpeed / 60.f, left = qv::length(d);
      figures[i]->setPosition(left <= step ? goal : here + d * (step / left));
    }
  }

  // Who the interaction ray meets at each press within the time.
  std::vector<std::string> pressesWithin(float seconds, int traitor) {
    std::vector<std::string> pressed;
    for (int i = 0; i < int(seconds * 60); ++i) {
      move(i / 60.f, traitor);
      world->frame();
      if (!walk(decide()).pressInteract) continue;
      qv::Vec3 f = eye->forward();
      auto hit = qv::phys::PhysicsWorld::of(*world).raycast(eye->position() + f * 0.5f, f, 3.f);
      pressed.push_back(hit && hit->object ? hit->object->name() : "nothing");
    }
    return pressed;
  }

  // The body goes where the movement axes push it, as the controller moves it.
  const PilotControls& walk(const PilotControls& c) {
    qv::Vec3 f = eye->forward();
    qv::Vec3 ahead = qv::normalized(qv::Vec3{f.x, 0, f.z}), right{ahead.z, 0, -ahead.x};
    float pace = crew_habits::kWalkSpeed * (c.run ? 2.f : 1.f) / 60.f;
    qv::Vec3 feet = self->position() + (ahead * c.vertical + right * c.horizontal) * pace;
    self->setPosition(feet);
    eye->setPosition(feet + qv::Vec3{0, 1.65f, 0});
    return c;
  }

  std::vector<qv::SceneObject*> figures;
};

TEST_F(LookalikeFigures, DeduceBlamesTheOneThatDoesWhatCrewNeverDoAndIsToldNothing) {
  for (int traitor : {1, 3, -1}) {
    SetUp();
    attach(PlanKind::Deduce);
    std::vector<std::string> pressed = pressesWithin(45, traitor);
    if (traitor < 0) {
      EXPECT_TRUE(pressed.empty()) << "crew behaving as crew are never blamed";
    } else {
      ASSERT_FALSE(pressed.empty()) << "figure " << traitor;
      for (const std::string& name : pressed) EXPECT_EQ(name, figures[traitor]->name());
    }
    EXPECT_EQ(pilot->view().timesTold(), 0);
  }
}

}  // namespace
}  // namespace pilot_test
