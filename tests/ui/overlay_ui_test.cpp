/*
 * Pushes match figures into the station scene's overlay through OverlayUI's static calls and reads
 * the outcome back from the scene objects' texts, anchors and active flags. A HudWorld plays one
 * seat under one set of rules, and both have to be chosen before it is built, because its
 * constructor instantiates the canvas from them. ActivateUI then marks the start of the match: it
 * switches on the parts that belong to the seat. Figures can be pushed before that, so several
 * tests check labels and bars without activating anything. Hints, the hold bar and the touch
 * controls depend on frames, and those tests step the world between checks.
 */
#include <cmath>
#include <functional>
#include <set>

#include "engine/render/texture.h"
#include "tests/ui/hud_fixture.h"

namespace {

// Ends in a slash so that a child's name can be appended. HudWorld::object splits the path at the
// first slash, finds the root by name and searches the rest below it, hidden objects included.
const std::string kCanvas = "Canvas Overlay/";

// Changes one rule and leaves the defaults for the rest, which the expected labels rely on: a goal
// of 2500, a carry limit of 1000 and 600 seconds.
std::shared_ptr<GameplaySettings> rulesWith(int allowedAccusations) {
  auto rules = GameplaySettings::PublicDefault();
  rules->allowedAccusations = allowedAccusations;
  return rules;
}

// The "used" icons of the accusation row, shown or not, in child order.
std::vector<bool> usedIcons(HudWorld& hud) {
  std::vector<bool> out;
  qv::SceneObject& row = hud.object(kCanvas + "Beschuldigungen");
  // The icon lies two levels below its mark. It is read with activeSelf because the row stays
  // hidden until ActivateUI, so activeInHierarchy would be false for every icon, used or not.
  for (qv::SceneObject* mark : row.children()) out.push_back(mark->child(0)->child(0)->activeSelf());
  return out;
}

}  // namespace

// Used icons fill up from the first child on: 3 allowed and 2 wrong gives true, true, false.
TEST(OverlayUI, AccusationRowHasOneMarkPerAllowedAccusationAndShowsTheWrongOnes) {
  struct Case {
    int allowed;
    int wrong;
    std::vector<bool> icons;
  };
  for (const Case& c : {Case{3, 0, {false, false, false}}, Case{3, 2, {true, true, false}},
                        Case{5, 1, {true, false, false, false, false}}, Case{1, 1, {true}},
                        // The template itself is always there.
                        Case{0, 0, {false}}}) {
    // Each case needs a world of its own, since the number of marks follows from the rules given
    // at construction.
    HudWorld hud(Seat::Security, rulesWith(c.allowed));
    hud.frames();
    OverlayUI::SetWrongAccusations(*hud.world, c.wrong);
    EXPECT_EQ(usedIcons(hud), c.icons) << c.allowed << " allowed, " << c.wrong << " wrong";
  }
}

TEST(OverlayUI, MarksStandSideBySideOnTheScreen) {
  HudWorld hud(Seat::Security, rulesWith(5));
  qv::SceneObject& row = hud.object(kCanvas + "Beschuldigungen");
  // No frame has run yet, so all five marks have to exist as soon as the scene is instantiated.
  ASSERT_EQ(row.childCount(), 5);
  const qv::ui::Rect screen{0, 0, 1280, 720};
  std::vector<qv::ui::Rect> marks;
  for (qv::SceneObject* mark : row.children()) marks.push_back(mark->getComponent<qv::ui::RectTransform>()->worldRect(screen));
  for (size_t i = 0; i < marks.size(); ++i) {
    EXPECT_GE(marks[i].x, 0) << i;
    EXPECT_LE(marks[i].x + marks[i].width, 1280) << i;
    EXPECT_GE(marks[i].y, 0) << i;
    // Taking j below i meets each pair once. Left edges at least one mark's width apart mean no
    // overlap, whichever of the two stands further left.
    for (size_t j = 0; j < i; ++j)
      EXPECT_GE(std::abs(marks[i].x - marks[j].x), marks[i].width) << i << " overlaps " << j;
  }
  // The copies carry the template's look.
  EXPECT_NE(row.child(4)->child(0)->child(0)->getComponent<qv::ui::Image>(), nullptr);
}

// The security carries no data and so gets no capacity display, while the tutorial has neither
// accusations nor a clock.
TEST(OverlayUI, CreatedHiddenAndSwitchedOnByRole) {
  struct Case {
    Seat seat;
    bool marks, timeBar, capacity, timeText;
  };
  for (const Case& c : {Case{Seat::Traitor, true, true, true, true}, Case{Seat::Security, true, true, false, true},
                        Case{Seat::Tutorial, false, false, true, false}}) {
    SCOPED_TRACE(seatName(c.seat));
    HudWorld hud(c.seat);
    hud.frames();
    for (const char* hidden : {"Beschuldigungen", "Zeitbalken Rahmen", "Kapazitaet", "Kapazitaetsbalken Rahmen",
                               "Uploadbalken Rahmen", "Image Portrait", "Interaktionsfortschritt", "MobileButtons"})
      EXPECT_FALSE(hud.shown(kCanvas + hidden)) << hidden << " before the start";
    // Both labels are empty until ActivateUI writes the starting figures into them.
    EXPECT_EQ(hud.text(kCanvas + "Zeit"), "");
    EXPECT_EQ(hud.text(kCanvas + "Upload"), "");

    OverlayUI::ActivateUI(*hud.world);
    // No frame runs between the call and these checks, so the switch has to take effect within
    // ActivateUI itself.
    EXPECT_EQ(hud.shown(kCanvas + "Beschuldigungen"), c.marks);
    EXPECT_EQ(hud.shown(kCanvas + "Zeitbalken Rahmen"), c.timeBar);
    EXPECT_EQ(hud.shown(kCanvas + "Kapazitaet"), c.capacity);
    EXPECT_EQ(hud.shown(kCanvas + "Kapazitaetsbalken Rahmen"), c.capacity);
    // The clock is hidden by disabling its Text component, so this asks the component rather than
    // the object's active flag.
    EXPECT_EQ(hud.object(kCanvas + "Zeit").getComponent<qv::ui::Text>()->enabled(), c.timeText);
    EXPECT_TRUE(hud.shown(kCanvas + "Uploadbalken Rahmen"));
    EXPECT_FALSE(hud.shown(kCanvas + "MobileButtons")) << "no touch seen yet";
    EXPECT_TRUE(hud.shown(kCanvas + "Fadenkreuz"));
    EXPECT_TRUE(hud.shown(kCanvas + "Hinweis"));
    EXPECT_EQ(hud.text(kCanvas + "Upload"), "0/2500");
    if (c.capacity) EXPECT_EQ(hud.text(kCanvas + "Kapazitaet"), "0/1000");
    // Holds for the tutorial too: its clock text is filled in although the component that would
    // draw it is off.
    EXPECT_EQ(hud.text(kCanvas + "Zeit"), "Traitor discovered: 10:00");
    // The hold bar goes again at the late-frame check when no hold goes on.
    hud.frames();
    EXPECT_FALSE(hud.shown(kCanvas + "Interaktionsfortschritt"));
  }
}

// The touch controls show from the first touch on and go with the next key,
// click or pad button; the centre mark shows whenever they do not. Before
// the match neither shows, whatever is touched.
TEST(OverlayUI, TouchControlsShowToAPersonOnATouchScreenAndTheCentreMarkToEveryoneElse) {
  HudWorld hud(Seat::Traitor);
  auto hands = std::make_shared<qv::ScriptedInput>();
  hud.world->input().addSource(hands);
  // The touch list is emptied after the frame, so whatever runs next sees no finger. The controls
  // have to outlast the touch that brought them up.
  auto touch = [&] {
    hands->setTouches({qv::Touch{1, {900, 300}, {0, 0}, qv::TouchPhase::Began}});
    hud.frames();
    hands->setTouches({});
  };
  touch();
  EXPECT_FALSE(hud.shown(kCanvas + "MobileButtons")) << "before the match";
  EXPECT_FALSE(hud.shown(kCanvas + "Fadenkreuz"));
  // The touch made before the match is remembered: one frame after activation the controls show
  // without a new touch.
  OverlayUI::ActivateUI(*hud.world);
  hud.frames();
  EXPECT_TRUE(hud.shown(kCanvas + "MobileButtons")) << "a touch was seen";
  EXPECT_FALSE(hud.shown(kCanvas + "Fadenkreuz"));
  struct Step {
    const char* what;
    std::function<void()> act;
    bool touchControls;
  };
  // The order matters, as each step starts from the state the one before it left. Frames without
  // input keep the controls hidden here because a key came last.
  const Step steps[] = {
      {"a resting finger's frame", [&] { hud.frames(); }, true},
      {"a key", [&] { hands->use(qv::InputDevice::KeyboardMouse); hud.frames(); }, false},
      {"frames without input", [&] { hud.frames(3); }, false},
      {"the next touch", touch, true},
      {"a pad button", [&] { hands->use(qv::InputDevice::Gamepad); hud.frames(); }, false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(hud.shown(kCanvas + "MobileButtons"), s.touchControls) << s.what;
    EXPECT_EQ(hud.shown(kCanvas + "Fadenkreuz"), !s.touchControls) << s.what;
  }
  // Both drawn pictures are pictures: more than one colour, parts left clear.
  for (const char* part : {"Fadenkreuz", "Schulterblick"}) {
    auto* image = hud.object(kCanvas + part).getComponent<qv::ui::Image>();
    ASSERT_TRUE(image && image->sprite && image->sprite->texture) << part;
    const qv::Texture& t = *image->sprite->texture;
    // Each pixel is packed into one 32-bit number, red in the top byte and alpha in the lowest, so
    // that the set counts distinct colours.
    std::set<uint32_t> colours;
    int clear = 0;
    for (qv::Color32 c : t.pixels()) {
      colours.insert(uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a);
      clear += c.a == 0;
    }
    EXPECT_GT(colours.size(), 4u) << part << " is not a plain square";
    EXPECT_GT(clear, 0) << part;
    EXPECT_FALSE(image->raycastTarget) << part << " would keep a click from capturing the pointer";
  }
}

// The security sees the upload rounded down to the last warning step, so 1500 reads 1000 and 2499
// reads 2000, but the goal itself shows exactly.
TEST(OverlayUI, UploadShownExactlyToTheTraitorAndInStepsToTheSecurity) {
  struct Case {
    Seat seat;
    int uploaded;
    const char* label;
  };
  const Case cases[] = {
      {Seat::Security, 1500, "1000/2500"}, {Seat::Security, 999, "0/2500"},   {Seat::Security, 1000, "1000/2500"},
      {Seat::Security, 2000, "2000/2500"}, {Seat::Security, 2499, "2000/2500"}, {Seat::Security, 2500, "2500/2500"},
      {Seat::Traitor, 1500, "1500/2500"},  {Seat::Traitor, 999, "999/2500"},    {Seat::Traitor, 2500, "2500/2500"},
      {Seat::Tutorial, 1500, "1500/2500"},
  };
  // The three worlds are shared by all the cases, and the pushed values fall as well as rise. The
  // label therefore has to follow the latest push and not the highest.
  HudWorld traitor(Seat::Traitor), security(Seat::Security), tutorial(Seat::Tutorial);
  for (const Case& c : cases) {
    HudWorld& hud = c.seat == Seat::Traitor ? traitor : c.seat == Seat::Security ? security : tutorial;
    OverlayUI::SetDataUploaded(*hud.world, c.uploaded);
    EXPECT_EQ(hud.text(kCanvas + "Upload"), c.label) << seatName(c.seat) << " " << c.uploaded;
    // stoi stops at the slash, which leaves the figure on the label. The bar has to match that
    // figure and not the true one: for the security 1500 gives 1 - 1000/2500 = 0.6, so the bar
    // cannot give away what the label holds back.
    int shown = std::stoi(c.label);
    // The bar fills from the right.
    EXPECT_FLOAT_EQ(hud.rect(kCanvas + "Uploadbalken Rahmen/Uploadbalken").anchorMin.x, 1.0f - shown / 2500.0f);
  }
}

TEST(OverlayUI, SecurityWithoutWarningStepsSeesNothingBeforeTheGoal) {
  auto rules = GameplaySettings::PublicDefault();
  // The list is const behind its pointer, so it is replaced by an empty one instead of being
  // cleared.
  rules->uploadWarnings = std::make_shared<const std::vector<float>>();
  HudWorld hud(Seat::Security, rules);
  OverlayUI::SetDataUploaded(*hud.world, 2400);
  EXPECT_EQ(hud.text(kCanvas + "Upload"), "0/2500");
}

// The time left is rounded up to whole seconds: 52.7 passed leaves 547.3, shown as 548, which is
// 9:08. At 599.9 the clock still reads 0:01.
TEST(OverlayUI, ClockCountsDownWholeSecondsWithTwoDigits) {
  struct Case {
    float passed;
    const char* label;
  };
  HudWorld hud(Seat::Security);
  for (const Case& c : {Case{52.7f, "Traitor discovered: 9:08"}, Case{0, "Traitor discovered: 10:00"},
                        Case{599.9f, "Traitor discovered: 0:01"}, Case{600, "Traitor discovered: 0:00"},
                        Case{59.99f, "Traitor discovered: 9:01"}}) {
    OverlayUI::SetSecondsPassed(*hud.world, c.passed);
    EXPECT_EQ(hud.text(kCanvas + "Zeit"), c.label) << c.passed;
    // The bar takes the unrounded time and grows as it passes, so it moves smoothly between the
    // clock's ticks: 52.7 of 600 is about 0.088.
    EXPECT_NEAR(hud.rect(kCanvas + "Zeitbalken Rahmen/Zeitbalken").anchorMax.x, c.passed / 600.0f, 1e-6);
  }
}

TEST(OverlayUI, CarriedDataFillsFromTheLeft) {
  HudWorld hud(Seat::Traitor);
  OverlayUI::SetUsedCapacity(*hud.world, 350);
  EXPECT_EQ(hud.text(kCanvas + "Kapazitaet"), "350/1000");
  qv::ui::RectTransform& bar = hud.rect(kCanvas + "Kapazitaetsbalken Rahmen/Kapazitaetsbalken");
  EXPECT_FLOAT_EQ(bar.anchorMax.x, 0.35f);
  EXPECT_FLOAT_EQ(bar.anchorMax.y, 1.0f);
}

// The bars are shares of these limits, and in floating point 10/0 is infinite and 0/0 is not a
// number. Either would spoil the anchors. The check asks for finite values, not for particular
// ones.
TEST(OverlayUI, RulesWithoutLimitsGiveEmptyBarsNotBrokenOnes) {
  auto rules = GameplaySettings::PublicDefault();
  rules->carryLimit = 0;
  rules->timeLimit = 0;
  rules->uploadGoal = 0;
  HudWorld hud(Seat::Traitor, rules);
  OverlayUI::SetUsedCapacity(*hud.world, 10);
  OverlayUI::SetSecondsPassed(*hud.world, 5);
  OverlayUI::SetDataUploaded(*hud.world, 10);
  for (float v : {hud.rect(kCanvas + "Kapazitaetsbalken Rahmen/Kapazitaetsbalken").anchorMax.x,
                  hud.rect(kCanvas + "Zeitbalken Rahmen/Zeitbalken").anchorMax.x,
                  hud.rect(kCanvas + "Uploadbalken Rahmen/Uploadbalken").anchorMin.x})
    EXPECT_TRUE(std::isfinite(v));
}

// The second message starts at 2 seconds and is due to end at 5. The checks fall at 3.5, past the
// first one's end at 3, and at 5.1.
TEST(OverlayUI, NewerMessageReplacesTheOlderAndKeepsItsOwnDuration) {
  HudWorld hud(Seat::Security);
  hud.frames();
  OverlayUI::ShowSecurityMessage(*hud.world, "first", 3);
  hud.run(2);
  OverlayUI::ShowSecurityMessage(*hud.world, "second", 3);
  EXPECT_EQ(hud.text(kCanvas + "Info"), "second");
  hud.run(1.5);  // past the first message's end
  EXPECT_EQ(hud.text(kCanvas + "Info"), "second");
  hud.run(1.6);
  EXPECT_EQ(hud.text(kCanvas + "Info"), "");
}

TEST(OverlayUI, HintAndHoldBarLastOnlyWhileRefreshedEveryFrame) {
  HudWorld hud(Seat::Security);
  OverlayUI::ActivateUI(*hud.world);
  hud.frames();
  // Each push has to survive the frame that follows it, so a caller that pushes once a frame sees
  // no flicker.
  for (int i = 0; i < 3; ++i) {
    OverlayUI::SetHintText(*hud.world, "Download");
    OverlayUI::SetInteractionProgress(*hud.world, 0.25f);
    hud.frames();
    EXPECT_EQ(hud.text(kCanvas + "Hinweis"), "Download");
    EXPECT_TRUE(hud.shown(kCanvas + "Interaktionsfortschritt"));
  }
  qv::ui::RectTransform& bar = hud.rect(kCanvas + "Interaktionsfortschritt");
  EXPECT_FLOAT_EQ(bar.sizeDelta.x, 300);
  EXPECT_FLOAT_EQ(bar.sizeDelta.y, 12);
  // One frame without a push is enough to clear the hint and hide the bar.
  hud.frames();
  EXPECT_EQ(hud.text(kCanvas + "Hinweis"), "");
  EXPECT_FALSE(hud.shown(kCanvas + "Interaktionsfortschritt"));
}

// A bare world has no canvas and so no OverlayUI. Game code may push without asking first whether
// a display exists; the calls return quietly and the portrait is null.
TEST(OverlayUI, PushesWithoutADisplayDoNothing) {
  qv::World world;
  OverlayUI::SetHintText(world, "x");
  OverlayUI::SetDataUploaded(world, 3);
  OverlayUI::ShowSecurityMessage(world, "x", 1);
  OverlayUI::ActivateUI(world);
  EXPECT_EQ(OverlayUI::imgPortrait(world), nullptr);
}

TEST(OverlayUI, PortraitIsTheSceneObjectNamedImagePortrait) {
  HudWorld hud(Seat::Traitor);
  // ActivateUI has not run, so the portrait has to be found while its object is still hidden.
  ASSERT_NE(OverlayUI::imgPortrait(*hud.world), nullptr);
  EXPECT_EQ(OverlayUI::imgPortrait(*hud.world)->object().name(), "Image Portrait");
}

TEST(OverlayUI, SingletonClearedWithItsScene) {
  HudWorld hud(Seat::Security);
  ASSERT_NE(OverlayUI::singleton(*hud.world), nullptr);
  hud.world->unloadSceneObjects();
  // The check comes a frame after the unload, so it does not ask for a null singleton at once.
  hud.frames();
  EXPECT_EQ(OverlayUI::singleton(*hud.world), nullptr);
  // A push after the scene has gone must not reach the destroyed display.
  OverlayUI::SetSecondsPassed(*hud.world, 1);
}
