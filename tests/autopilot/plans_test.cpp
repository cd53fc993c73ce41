// The plans' decisions, from what the display shows and where things stand.
#include <gtest/gtest.h>

#include "engine/physics/physics_world.h"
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

}  // namespace
}  // namespace pilot_test
