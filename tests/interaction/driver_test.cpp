// The interaction driver: what the focus ray reaches, how focus, hint and the
// touch button follow it, and how the interact button becomes interactions.
#include "tests/interaction/interaction_fixture.h"

namespace interaction_test {
namespace {

// Distances are to the front face, since place() moves the centre back by half the depth: the
// terminal at 3.4 m has its centre at 3.5 m. The last case stands at 2.8 m, nearer than the one
// that is reached, so the wall alone can account for the missing focus.
TEST(FocusRay, StopsAtTheFirstColliderAndReachesHalfAMetrePastItsLength) {
  struct Case {
    const char* what;
    float terminalDistance;
    float wallDistance;  // 0: no wall
    bool focused;
  };
  for (const Case& c : {Case{"3.4 m ahead", 3.4f, 0, true}, Case{"3.6 m ahead", 3.6f, 0, false},
                        Case{"behind a wall at 2 m", 2.8f, 2.0f, false}}) {
    SCOPED_TRACE(c.what);
    InteractionWorld w;
    auto* terminal = w.place<Interakt_Sammel>("Terminal A", c.terminalDistance);
    if (c.wallDistance > 0) w.wall(c.wallDistance);
    w.frames(2);
    EXPECT_EQ(terminal->isFocused, c.focused);
    EXPECT_EQ(w.player->letztesFocusObj.get() == terminal, c.focused);
    EXPECT_EQ(w.hint->text.empty(), !c.focused) << w.hint->text;
  }
}

TEST(Focus, MovesWithTheLookInOneFrameButTheTouchButtonKeepsItsPicture) {
  InteractionWorld w;
  auto pictureA = qv::RenderAssets::of(*w.world).sprite("ScreenGreen");
  auto pictureB = qv::RenderAssets::of(*w.world).sprite("Hazard");
  // The devices stand 1 m to either side of the axis and are 0.8 m wide, so the ray straight ahead
  // passes between them and the focus depends on lookAt.
  auto* a = w.place<Interakt_Sammel>("Terminal A", 2, -1, [&](Interakt_Sammel& t) { t.ButtonInteractMobile = pictureA; });
  auto* b = w.place<Interakt_Sender>("Sender B", 2, 1, [&](Interakt_Sender& t) { t.ButtonInteractMobile = pictureB; });
  w.match->progress = 350;

  w.lookAt(a->object().position());
  w.frames(2);
  ASSERT_TRUE(a->isFocused);
  EXPECT_EQ(w.hint->text, "Download data\n1000/1000 ");
  EXPECT_TRUE(w.touchButton->enabled());
  EXPECT_EQ(w.touchButton->sprite, pictureA);
  for (auto& r : a->outlineRenderers) EXPECT_TRUE(r->enabled());
  EXPECT_EQ(a->highlightMaterial->outlineColor().r, 0) << "focused outlines pulse in green";

  w.lookAt(b->object().position());
  // One frame must both clear a and focus b, leaving no frame between them in which the button is
  // hidden. That is why it still shows a's picture, although b has its own.
  w.frames(1);
  EXPECT_FALSE(a->isFocused);
  EXPECT_TRUE(b->isFocused);
  EXPECT_EQ(w.hint->text, "Upload data\n(350/2500)");
  EXPECT_EQ(w.touchButton->sprite, pictureA) << "a shown button keeps its picture";

  w.lookAt({0, InteractionWorld::kEyeHeight, -5});  // nothing behind the player
  w.frames(2);
  EXPECT_FALSE(b->isFocused);
  EXPECT_EQ(w.player->letztesFocusObj.get(), nullptr);
  EXPECT_FALSE(w.touchButton->enabled());
  EXPECT_EQ(w.hint->text, "");
}

TEST(Focus, SecurityGetsNoFocusNoOutlineAndNoHintAtATransmitter) {
  InteractionWorld w(GameType::MultiplayerClient, /*traitor=*/false);
  auto* sender = w.place<Interakt_Sender>("Sender A", 2);
  w.frames(2);
  EXPECT_FALSE(sender->isFocused);
  EXPECT_EQ(w.hint->text, "");
  EXPECT_FALSE(w.touchButton->enabled());
}

TEST(Focus, TutorialLockForbidsWhateverTheKindWouldAllow) {
  InteractionWorld w(GameType::Tutorial);
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2, 0, [](Interakt_Sammel& t) { t.tutorialVerbietet = true; });
  w.frames(2);
  EXPECT_FALSE(terminal->KannInteragieren(*w.player));
  EXPECT_FALSE(terminal->isFocused);
  // Cleared while the device is already in view: one frame is enough, so permission has to be
  // asked again during play and not settled when the component starts.
  terminal->tutorialVerbietet = false;
  w.frames(1);
  EXPECT_TRUE(terminal->isFocused);
}

TEST(InteractButton, HoldingAtATerminalStepsEveryFrameAndNamesItToAllClientsEachFrame) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  auto named = w.countCalls(NetworkMessages::RpcUpdateLastInteractable);
  w.frames(1);
  w.input->hold("Interact");
  // At 50 units a second these frames carry 100 units, which leaves 900 of the terminal's 1000.
  // The five frames after the release must add neither data nor calls.
  w.frames(120);  // 2 s
  w.input->release("Interact");
  w.frames(5);
  EXPECT_EQ(*named, 120);
  EXPECT_EQ(w.player->LastInteractable, "Terminal A");
  EXPECT_NEAR(w.player->currentData(), 100, 0.01);
  EXPECT_NEAR(terminal->AvailableData, 900, 0.01);
}

TEST(InteractButton, PressOnceActsOncePerPressHoweverLongItIsHeld) {
  InteractionWorld w(GameType::MultiplayerClient, /*traitor=*/false);
  w.place<Interakt_Besatzung>("CrewBlue 1001", 2);
  auto interactions = w.countCalls(NetworkMessages::RpcInteragieren);
  w.frames(1);
  for (int press = 0; press < 2; ++press) {
    w.input->hold("Interact");
    // 90 frames are 1.5 s of holding, yet count as one press. The release and the frames after it
    // are what let the next hold count as a second.
    w.frames(90);
    w.input->release("Interact");
    w.frames(3);
  }
  EXPECT_EQ(*interactions, 2);
  EXPECT_EQ(w.match->wrong, 2);
  ASSERT_EQ(w.recorder->accusations.size(), 2u);
  EXPECT_EQ(w.recorder->accusations[0], (std::pair<std::string, bool>{"CrewBlue 1001", false}));
}

TEST(InteractButton, TutorialPerformsPressesHereWithoutSendingAnything) {
  InteractionWorld w(GameType::Tutorial);
  w.place<Interakt_Besatzung>("CrewGreen", 2, 0, [&](Interakt_Besatzung& c) {
    c.aussehen = CrewAppearances::of(*w.world).forColor(BotColors::Green);
  });
  // The press is seen by its effect, the colour in the recorder, while the count of remote calls
  // stays at 0; either check alone would miss half of the rule.
  auto sent = w.countCalls(NetworkMessages::RpcInteragieren);
  w.frames(1);
  w.input->tap("Interact");
  w.frames(2);
  EXPECT_EQ(*sent, 0);
  EXPECT_EQ(w.recorder->colors, std::vector<BotColors>{BotColors::Green});
}

TEST(InteractButton, AfterTheEndNothingIsFocusedShownOrStarted) {
  InteractionWorld w;
  auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
  w.frames(2);
  ASSERT_TRUE(terminal->isFocused);
  // Switched off after the focus was gained, so the test covers a device still in view when play
  // stops. Over the 30 held frames (0.5 s), 25 units would otherwise move.
  w.player->canInteract = false;
  w.input->hold("Interact");
  w.frames(30);
  EXPECT_EQ(w.hint->text, "");
  EXPECT_EQ(w.player->currentData(), 0);
  EXPECT_EQ(terminal->AvailableData, 1000);
  EXPECT_EQ(w.player->LastInteractable, "");
}

TEST(InteractButton, TheOtherPlayersCopyAndBotsNeverDrive) {
  for (bool bot : {false, true}) {
    SCOPED_TRACE(bot ? "a bot" : "the other player's copy");
    InteractionWorld w;
    auto* terminal = w.place<Interakt_Sammel>("Terminal A", 2);
    // Either condition alone stops the driver: a bot in the local player's place, or a player that
    // the world no longer names as its own.
    if (bot) w.player->isBot = true;
    else LocalPlayer::of(*w.world).meinPlayer.reset();
    w.input->hold("Interact");
    w.frames(10);
    EXPECT_FALSE(terminal->isFocused);
    EXPECT_EQ(terminal->AvailableData, 1000);
  }
}

}  // namespace
}  // namespace interaction_test

namespace interaction_test {
namespace {

TEST(Driver, APlayerWhoseDataNamesNoCameraOrBodyUsesItsOwn) {
  InteractionWorld w;
  qv::SceneObject* body = w.world->createObject("PlayerMultiplayer(Clone)");
  qv::SceneObject* eye = w.world->createObject("FirstPersonCharacter", body);
  // The camera is off before the driver is added, as the lookup has to find a disabled one too.
  // Both fields are read without running a frame, so they must be filled while the component is
  // being added.
  eye->addComponent<qv::Camera>()->setEnabled(false);
  auto* bodyRenderer = w.world->createObject("Koerper", body)->addComponent<qv::MeshRenderer>();
  bodyRenderer->mesh = "body";
  auto* driver = body->addComponent<SpielerInterakt>();
  EXPECT_EQ(driver->myCamera.get(), eye);
  EXPECT_EQ(driver->MainRenderer.get(), bodyRenderer);
}

}  // namespace
}  // namespace interaction_test
