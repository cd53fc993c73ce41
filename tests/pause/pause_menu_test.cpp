#include "tests/pause/pause_fixture.h"

#include "engine/render/renderers.h"
#include "src/crew/bot_aussehen.h"
#include "src/ui/overlay_ui.h"

namespace {

// These paths have no trailing slash, because they name the objects themselves as well as serving
// as prefixes for their children.
const std::string kPanelStart = kPause + "PanelStart";
const std::string kPanelSettings = kPause + "PanelEinstellungen";
const std::string kPauseButton = kPause + "PauseButton";

// Paused and Settings both have the pause flag set; they differ in which of the two panels is
// open.
enum class Shown { Playing, Paused, Settings };

const char* nameOf(Shown s) {
  switch (s) {
    case Shown::Playing: return "playing";
    case Shown::Paused: return "paused";
    case Shown::Settings: return "settings";
  }
  // Reached only by a value outside the enumeration; the switch returns for each named one.
  return "?";
}

// The state the screen and the flag show together; fails on any mixture.
void expectState(PauseWorld& w, Shown expected, const std::string& step) {
  // Adds the step and the expected state to every failure below, which would otherwise point only
  // into this shared helper.
  SCOPED_TRACE(step + " -> " + nameOf(expected));
  EXPECT_EQ(w.paused(), expected != Shown::Playing);
  EXPECT_EQ(w.shown(kPanelStart), expected == Shown::Paused);
  EXPECT_EQ(w.shown(kPanelSettings), expected == Shown::Settings);
  // The button stays on screen in all three states, since it both opens and closes the menu; its
  // symbol is what changes.
  EXPECT_TRUE(w.shown(kPauseButton));
  EXPECT_EQ(w.imageOn(kPauseButton + "/Pausesymbol"), expected == Shown::Playing);
  EXPECT_EQ(w.imageOn(kPauseButton + "/Fortsetzensymbol"), expected != Shown::Playing);
  // imageOn reads the enabled flag of one image component, while the strokes and the triangle are
  // child objects with their own activity. Both must switch, or parts of the two symbols would
  // show together.
  EXPECT_EQ(w.shown(kPauseButton + "/Pausesymbol/Strich 1"), expected == Shown::Playing);
  EXPECT_EQ(w.shown(kPauseButton + "/Fortsetzensymbol/Dreieck"), expected != Shown::Playing);
}

}  // namespace

TEST(PauseMenu, EscapeButtonsAndPanelsMoveBetweenPlayingPausedAndSettings) {
  PauseWorld w;
  expectState(w, Shown::Playing, "start");
  struct Step {
    std::string what;  // "escape" or the widget clicked
    Shown after;
  };
  // All steps run in one world and each starts from the state the last one left, so inserting or
  // removing one changes what the following steps mean.
  const Step steps[] = {
      {"escape", Shown::Paused},
      {kPanelStart + "/Weiter", Shown::Playing},
      {kPauseButton, Shown::Paused},
      {kPanelStart + "/Einstellungen", Shown::Settings},
      // Escape in the settings panel closes the whole menu, not only the panel.
      {"escape", Shown::Playing},
      {"escape", Shown::Paused},
      {kPanelStart + "/Einstellungen", Shown::Settings},
      {kPanelSettings + "/Zurueck/ZurueckButton", Shown::Paused},
      {kPanelStart + "/Einstellungen", Shown::Settings},
      {kPauseButton, Shown::Playing},
      {kPauseButton, Shown::Paused},
      {"escape", Shown::Playing},
  };
  for (const Step& s : steps) {
    bool wasPaused = w.paused();
    // Locked anew before each step, so a free pointer afterwards is the work of that step. Moves
    // between the pause and settings panels leave the flag alone and are not checked for it.
    w.world->input().setPointerLocked(true);
    if (s.what == "escape") w.escape();
    else w.click(s.what);
    expectState(w, s.after, s.what);
    // Every change of the flag frees the pointer.
    if (w.paused() != wasPaused) EXPECT_FALSE(w.world->input().pointerLocked()) << s.what;
  }
}

TEST(PauseMenu, StartsUnpausedWithItsLabelsWhateverAnEarlierSceneLeft) {
  // The fixture sets the flag before it loads the scene, so the playing state found here shows
  // that the menu's start clears it.
  PauseWorld w(GameType::Tutorial, /*leftPaused=*/true);
  expectState(w, Shown::Playing, "start");
  // Both panels are still closed at this point, so the labels must be filled in at the start and
  // not on opening.
  EXPECT_EQ(w.text(kPanelStart + "/Weiter"), "Continue");
  EXPECT_EQ(w.text(kPanelStart + "/Einstellungen"), "Settings");
  EXPECT_EQ(w.text(kPanelStart + "/Verlassen"), "Leave Game");
  EXPECT_EQ(w.text(kPanelSettings + "/Ueberschrift"), "Settings");
  EXPECT_EQ(w.text(kPanelSettings + "/Zurueck"), "Back");
}

TEST(PauseMenu, SensitivityIsStoredWhenTheMenuOpensAndAtTheBackButtonOnly) {
  PauseWorld w;
  w.sensitivity() = 3;
  // -1 is the fixture's answer when the key is absent: setting the value in force has not written
  // anything yet.
  ASSERT_EQ(w.stored(), -1);
  // Opening stores the value in force even when nobody changed it.
  w.escape();
  EXPECT_EQ(w.stored(), 3);

  w.click(kPanelStart + "/Einstellungen");
  w.slider().setValue(4.5f);
  EXPECT_EQ(w.sensitivity(), 4.5f) << "the controller uses a moved slider at once";
  EXPECT_EQ(w.stored(), 3);
  // Escape from the settings keeps the new value in force, unstored.
  w.escape();
  EXPECT_EQ(w.sensitivity(), 4.5f);
  EXPECT_EQ(w.stored(), 3);
  // The menu is closed here, so this press opens it, and opening is what finally stores the 4.5
  // set earlier.
  w.escape();
  EXPECT_EQ(w.stored(), 4.5f);

  w.click(kPanelStart + "/Einstellungen");
  w.slider().setValue(2.5f);
  EXPECT_EQ(w.stored(), 4.5f);
  w.click(kPanelSettings + "/Zurueck/ZurueckButton");
  EXPECT_EQ(w.stored(), 2.5f);
  // Continuing stores nothing.
  w.slider().setValue(5);
  // The settings panel was closed by the back button, yet the slider's change to 5 still takes
  // force; continuing then leaves the stored 2.5 as it is.
  w.click(kPanelStart + "/Weiter");
  EXPECT_EQ(w.stored(), 2.5f);
  EXPECT_EQ(w.sensitivity(), 5);
}

// The program closed, or the scene ended, with a changed value not yet
// stored: what the person set on the panel is kept all the same.
TEST(MenuEinstellungen, WhatThePanelChangedIsStoredWhenItGoes) {
  PauseWorld w;
  w.sensitivity() = 3;
  w.escape();
  w.click(kPanelStart + "/Einstellungen");
  w.slider().setValue(4.5f);
  ASSERT_EQ(w.stored(), 3);
  w.world->destroy(w.object(kPause + "PanelEinstellungen").root());
  w.frames();
  EXPECT_EQ(w.stored(), 4.5f);
}

TEST(MenuEinstellungen, LabelShowsTheSliderValueInTheGeneralNumberFormat) {
  PauseWorld w;
  w.escape();
  w.click(kPanelStart + "/Einstellungen");
  struct Case {
    float value;
    const char* label;
    float inForce;
  };
  // 2.34 snaps to 2.3, and 3.96 snaps to 4.0, which is written as 4 without decimals. 0.1 is
  // raised to the lower end, 0.5, and 9 is cut to the upper end, 6.
  for (const Case& c : {Case{2.5f, "Sensitivity: 2.5", 2.5f}, Case{2, "Sensitivity: 2", 2},
                        // The scene's step of a tenth, and the scene's range.
                        Case{2.34f, "Sensitivity: 2.3", 2.3f}, Case{3.96f, "Sensitivity: 4", 4},
                        Case{0.1f, "Sensitivity: 0.5", 0.5f}, Case{9, "Sensitivity: 6", 6}}) {
    w.slider().setValue(c.value);
    EXPECT_EQ(w.text(kSensitivityLabel), c.label) << c.value;
    // Compared with a float tolerance, because tenths such as 2.3 have no exact binary form.
    EXPECT_FLOAT_EQ(w.sensitivity(), c.inForce) << c.value;
  }
}

TEST(MenuEinstellungen, PanelStartsAtTheSensitivityInForce) {
  struct Case {
    float inForce;
    const char* label;
  };
  for (const Case& c : {Case{3.7f, "Sensitivity: 3.7"}, Case{2, "Sensitivity: 2"}}) {
    PauseWorld w;
    // Set before the menu is opened, so the slider has to take its value from the sensitivity and
    // not the other way round.
    w.sensitivity() = c.inForce;
    w.escape();
    w.click(kPanelStart + "/Einstellungen");
    EXPECT_FLOAT_EQ(w.slider().value, c.inForce);
    EXPECT_EQ(w.text(kSensitivityLabel), c.label);
  }
}

TEST(PauseMenu, SceneDataWithoutItsWidgetsPausesWithoutThemAndSaysWhatIsMissing) {
  PauseWorld w;
  // Capturing starts before the bare scene is loaded, so messages logged while its components
  // start are caught as well.
  auto log = w.world->log().capture();
  // One object with both menu components and no children, so every widget they look for is absent.
  qv::Json doc = {{"objects",
                   {{{"name", "Leer"},
                     {"components", {{{"type", "PauseMenu"}}, {{"type", "MenuEinstellungen"}}}}}}}};
  qv::SceneLoader(*w.world).instantiateScene(doc, "bare", 2);
  w.frames();
  // Two menus now answer the escape action; each toggles the same flag, so
  // take the bare one alone.
  for (qv::SceneObject* root : w.world->roots())
    if (root->name() == "Canvas Overlay") root->setActive(false);
  w.frames();
  w.escape();
  EXPECT_TRUE(w.paused());
  w.escape();
  EXPECT_FALSE(w.paused());
  qv::SceneObject& bare = *w.world->find("Leer");
  // These handlers work on widgets that are missing here. The calls have no result to compare;
  // getting past them without a crash is part of the test.
  bare.sendMessage("SliderSensi_ValueChanged");
  bare.sendMessage("EinstellungenOffnen");
  bare.sendMessage("ZuruckZumMenu");
  EXPECT_TRUE(log->contains("MenuEinstellungen has no sensitivity slider"));
}

TEST(MenuEinstellungen, LanguageButtonStepsThroughTheLanguagesAndRelabelsThePanels) {
  PauseWorld w;
  w.escape();
  w.click(kPanelStart + "/Einstellungen");
  const std::string button = kSettings + "Empfindlichkeit/Sprache";
  EXPECT_EQ(w.text(button), "English");
  struct Expected {
    const char* language;
    const char* stored;
    const char* sensitivity;
    const char* back;
    const char* leave;
  };
  for (const Expected& e : {Expected{"Deutsch", "german", "Empfindlichkeit: 2", "Zurück", "Spiel verlassen"},
                            Expected{"English", "default", "Sensitivity: 2", "Back", "Leave Game"}}) {
    w.click(button);
    EXPECT_EQ(w.text(button), e.language);
    EXPECT_EQ(w.world->settings().getString(Stringtable::curLangPlayerPref, ""), e.stored);
    EXPECT_EQ(w.text(kSensitivityLabel), e.sensitivity);
    EXPECT_EQ(w.text(kPanelSettings + "/Zurueck"), e.back);
    EXPECT_EQ(w.text(kPanelStart + "/Verlassen"), e.leave);
  }
  // The choice leaves the player in the settings panel.
  EXPECT_TRUE(w.shown(kPanelSettings));
}

TEST(MenuEinstellungen, EveryTextOnScreenFollowsTheLanguageAtOnce) {
  // The display in play: the clock, a message of the security, the waiting screen's texts.
  auto play = [](PauseWorld& w) {
    OverlayUI::ActivateUI(*w.world);
    OverlayUI::SetSecondsPassed(*w.world, 75);
    qv::World& world = *w.world;
    OverlayUI::ShowSecurityMessage(world, [&world] { return Stringtable::Interaction(world).InteractCrewWrong(); }, 30);
    w.frames();
    w.escape();
    w.click(kPanelStart + "/Einstellungen");
  };
  PauseWorld switched;
  play(switched);
  std::map<std::string, std::string> english = switched.texts();
  switched.click(kSettings + "Empfindlichkeit/Sprache");
  ASSERT_EQ(Stringtable::Language(*switched.world), "German");

  PauseWorld german(GameType::MultiplayerClient, false, "german");
  play(german);
  std::map<std::string, std::string> expected = german.texts();
  EXPECT_EQ(switched.texts(), expected) << "as if the match had started in German";
  int changed = 0;
  for (const auto& [path, text] : expected) changed += english.at(path) != text;
  EXPECT_GE(changed, 8) << "the pause menu, its settings, the clock, the message and the waiting screen";
  EXPECT_EQ(switched.text("Canvas Overlay/Info"), "Du hast die falsche Person erwischt.") << "the security's message";
}

// The pause panel tells the controls of the device a person used last, and
// changes them when another device is picked up while paused.
TEST(PauseMenuControls, ShowTheDeviceInUse) {
  PauseWorld w;
  const PauseMenuStrings& texts = Stringtable::PauseMenu(*w.world);
  const std::string controls = kPause + "PanelStart/Steuerung";
  w.escape();
  ASSERT_TRUE(w.shown(controls));
  EXPECT_EQ(w.text(controls), texts.ControlsKeyboard()) << "before any device: the desktop's own";
  const std::pair<qv::InputDevice, std::string> cases[] = {{qv::InputDevice::Gamepad, texts.ControlsGamepad()},
                                                           {qv::InputDevice::Touch, texts.ControlsTouch()},
                                                           {qv::InputDevice::KeyboardMouse, texts.ControlsKeyboard()}};
  for (const auto& [device, shown] : cases) {
    w.input->use(device);
    w.frames(2);
    EXPECT_EQ(w.text(controls), shown);
  }
  // Written when the device changes, not every frame.
  w.world->find(controls)->getComponent<qv::ui::Text>()->text = "written over";
  w.frames(2);
  EXPECT_EQ(w.text(controls), "written over");
  Stringtable::LoadFileList(*w.world, {std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"});
  Stringtable::SetLanguage(*w.world, "german");
  w.frames();
  EXPECT_EQ(w.text(controls).rfind("Gehen:", 0), 0u) << w.text(controls);
}

// The same settings panel as the main menu's: the sound is said to be off
// when nothing plays, and the crew's patterns switch on what is shown.
TEST(PauseMenuSettings, SoundStateAndCrewPatterns) {
  PauseWorld w;
  w.escape();
  w.click(kPause + "PanelStart/Einstellungen");
  ASSERT_TRUE(w.shown(kPause + "PanelEinstellungen"));
  EXPECT_EQ(w.text(kSettings + "Empfindlichkeit/Lautstaerke"), "Sound is off: no sound device");
  EXPECT_FALSE(w.shown(kSettings + "Empfindlichkeit/Lautstaerkeregler"));

  // A body in a blue suit and the traitor's portrait, as the match shows them.
  const BotAussehen* blue = CrewAppearances::of(*w.world).forColor(BotColors::Blue);
  ASSERT_NE(blue, nullptr);
  qv::SceneObject* body = w.world->createObject("Body");
  auto* renderer = body->addComponent<qv::MeshRenderer>();
  for (size_t slot = 0; slot < BotAussehen::bodyMaterialCount; ++slot)
    renderer->setSharedMaterial(slot, std::make_shared<qv::Material>());
  blue->Anwenden(*renderer, false);
  auto* portrait = w.object("Canvas Overlay/Image Portrait").getComponent<qv::ui::Image>();
  portrait->sprite = blue->PortraitIn(*w.world);
  EXPECT_EQ(renderer->material(BotAussehen::suitMaterial)->mainTexture(), blue->suitTexture) << "off by default";

  const std::string toggle = kSettings + "Empfindlichkeit/Farbenblind";
  EXPECT_EQ(w.text(toggle), "Crew patterns: Off");
  w.click(toggle);
  EXPECT_EQ(w.text(toggle), "Crew patterns: On");
  EXPECT_EQ(w.world->settings().getInt(Data::Settings::kColourBlindKey, 0), 1) << "stored at once";
  EXPECT_EQ(renderer->material(BotAussehen::suitMaterial)->mainTexture(), blue->patternedSuitTexture);
  EXPECT_EQ(portrait->sprite, blue->patternedPortrait);
  EXPECT_NE(blue->patternedSuitTexture->contentHash(), blue->suitTexture->contentHash());
  w.click(toggle);
  EXPECT_EQ(renderer->material(BotAussehen::suitMaterial)->mainTexture(), blue->suitTexture);
  EXPECT_EQ(portrait->sprite, blue->portrait);
}
