// The main menu's screens and the ways between them, pressed through the
// widgets of the scene: the start screen, choosing a side, the key popup,
// searching, launching, escape and the errors that bring a screen back.
#include "tests/menu/menu_fixture.h"

#include "engine/audio/audio_system.h"
#include "engine/ui/slider.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "engine/math/math.h"
#include "engine/render/texture.h"
#include "src/localization/stringtable.h"
#include "src/ui/tip.h"

using namespace menu_paths;

namespace {

// Walks through the main menu with a new world for each test and checks which panels are shown,
// which buttons work and what the world holds afterwards. A world made without the service stays
// offline, while the others connect first and can then search, join or host. Saved settings, the
// platform and the sound device are put in place by a hook that runs before the menu loads,
// because the menu reads them as it wakes. The launch tests centre on the menu's input block: a
// launch sets it, the handlers respect it, and an error must clear it.
MenuWorld::Options offline() { return {.service = false}; }

}  // namespace

TEST(MainMenu, StartScreenShowsColumnsVersionAndCredits) {
  MenuWorld m(offline());
  EXPECT_TRUE(m.shown(kLeft));
  EXPECT_FALSE(m.shown(kSides));
  EXPECT_FALSE(m.shown(kRules));
  EXPECT_FALSE(m.shown(kKeyPopup));
  EXPECT_FALSE(m.shown(kCreditsText));
  EXPECT_FALSE(m.shown(kSearch));
  EXPECT_EQ(m.menu().content(), MenuStart::RightColumnContent::Empty);
  // The placeholder became the entry's text, then a blank and the version.
  EXPECT_EQ(m.textOf(kVersion), "Version " + m.world->platform().version());
  EXPECT_EQ(m.textOf(kCreditsText), "Quorvane\n\nA game made by\nKestrune\n\nIlka Marwen\nand\nTobit Sandrell");

  // The headless backend plays nothing but counts the requests by clip name, so the test can tell
  // how often a button clicked.
  const qv::HeadlessAudioBackend& sound = *qv::AudioSystem::of(*m.world).headless();
  ASSERT_TRUE(m.click(kCredits));
  EXPECT_TRUE(m.shown(kCreditsText));
  // The same button opens and closes the credits.
  ASSERT_TRUE(m.click(kCredits));
  EXPECT_FALSE(m.shown(kCreditsText));
  EXPECT_EQ(sound.countPlays("click"), 2) << "every press clicks";
  // A button that cannot be used makes no sound.
  EXPECT_FALSE(m.usable(kOnline));
  m.click(kOnline);
  EXPECT_EQ(sound.countPlays("click"), 2);
  EXPECT_TRUE(GameplaySettings::hasSingleton(*m.world));
}

// A desktop program offers to quit; where the system closes programs (a
// phone, a browser's page) the button goes when the menu wakes.
TEST(MainMenu, QuitIsOfferedWhereThePlatformQuits) {
  {
    MenuWorld desktop(offline());
    ASSERT_TRUE(desktop.shown(kQuit));
    ASSERT_TRUE(desktop.click(kQuit));
    // Quitting only sets a request on the platform, so the test can go on and read the log.
    EXPECT_TRUE(desktop.world->platform().quitRequested());
    EXPECT_TRUE(desktop.log->contains("Game quit."));
  }
  // The platform has to refuse quitting before the scene loads, because the menu decides about the
  // button as it wakes.
  MenuWorld browser({.service = false, .beforeLoad = [](qv::World& w) { w.platform().setOffersQuit(false); }});
  // The button's object is gone from the scene, not just hidden.
  EXPECT_EQ(browser.object(kQuit), nullptr);
  EXPECT_TRUE(browser.shown(kLeft));
}

TEST(MainMenu, OnlineButtonsAreUsableExactlyWhileConnected) {
  MenuWorld m({});
  EXPECT_FALSE(m.usable(kOnline));
  EXPECT_FALSE(m.usable(kPrivate));
  // The tutorial needs no connection, so it stays usable.
  EXPECT_TRUE(m.usable(kTutorial));
  EXPECT_TRUE(m.shown(kNotice));
  ASSERT_TRUE(m.connect());
  m.frames();
  EXPECT_TRUE(m.usable(kOnline));
  EXPECT_TRUE(m.usable(kPrivate));
  EXPECT_FALSE(m.shown(kNotice));
  // Calls the display update directly while the connection is in fact still up, so this covers the
  // buttons and the notice but not how a loss is noticed.
  m.menu().updateConnectionUI(false);
  EXPECT_FALSE(m.usable(kOnline));
  EXPECT_TRUE(m.shown(kNotice));
}

TEST(MainMenu, ChooseSideShowsTheInstructionOfTheGameKind) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  const MainMenuStrings& texts = Stringtable::MainMenu(*m.world);
  struct Case {
    std::string button, instruction;
    bool privateGame;
  };
  // Both cases run in one world, so Back has to bring the left column back before the second
  // button can be clicked. The online case runs first, so the private one also shows that the flag
  // and the text are replaced.
  for (const Case& c : {Case{kOnline, texts.OnlineGameInstructions(), false},
                        Case{kPrivate, texts.PrivateGameInstructions(), true}}) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(m.click(c.button));
    EXPECT_TRUE(m.shown(kSides));
    EXPECT_FALSE(m.shown(kLeft));
    EXPECT_EQ(m.textOf(kInstructions), c.instruction);
    EXPECT_EQ(m.menu().privateGame, c.privateGame);
    ASSERT_TRUE(m.click(kBack));
    EXPECT_FALSE(m.shown(kSides));
    EXPECT_TRUE(m.shown(kLeft));
  }
}

TEST(MainMenu, RandomSearchShowsTheLoadingAnimationUntilCancelled) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  m.click(kOnline);
  // In an online game the security side starts a search at once; in a private game the same button
  // opens the key popup.
  m.click(kSecurity);
  EXPECT_TRUE(m.shown(kCancelJoin));
  EXPECT_TRUE(m.shown(kSearch));
  EXPECT_TRUE(m.shown(kLoading));
  EXPECT_FALSE(m.shown(kLeft));
  EXPECT_FALSE(m.shown(kSides));
  EXPECT_TRUE(m.manager()->searching());
  // Gameplay tips to read while the search goes on.
  qv::SceneObject* tipLine = m.object(kSearch + "/Tipp");
  ASSERT_NE(tipLine, nullptr);
  auto* tip = tipLine->getComponent<Tip>();
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(m.shown(kSearch + "/Tipp"));
  // The line begins with the first tip of its pool.
  EXPECT_EQ(m.textOf(kSearch + "/Tipp"), tip->tipPool.front());

  // Four frames, each for 0.7 seconds, then the first again.
  auto* image = m.object(kLoading)->getComponent<qv::ui::Image>();
  std::vector<std::string> seen;
  // Each pass reads the picture before time moves on, so the samples lie at 0, 0.7, 1.4, 2.1 and
  // 2.8 seconds. The fifth one falls after four frames of 0.7 seconds and shows the return to the
  // first.
  for (int i = 0; i < 5; ++i) {
    seen.push_back(image->sprite ? image->sprite->name : "<none>");
    m.run(0.7);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"ScreenGreen", "Metal", "ScreenGreen", "Metal", "ScreenGreen"}));

  ASSERT_TRUE(m.click(kCancelJoin));
  // Cancelling must end the search in the manager too, not just hide its panel.
  EXPECT_FALSE(m.manager()->searching());
  EXPECT_FALSE(m.shown(kCancelJoin));
  EXPECT_FALSE(m.shown(kSearch));
  EXPECT_TRUE(m.shown(kLeft));
}

TEST(MainMenu, KeyPopupJoinsOnlyWithAKeyAndAnUnknownKeyIsReported) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  m.click(kPrivate);
  m.click(kSecurity);
  ASSERT_TRUE(m.shown(kKeyPopup));
  // An empty field is no key, so joining is offered only once something is typed, and is withdrawn
  // again when the text is erased.
  EXPECT_FALSE(m.usable(kKeyJoin));
  m.type(kKeyField, "ab");
  EXPECT_TRUE(m.usable(kKeyJoin));
  m.erase(kKeyField, 2);
  EXPECT_FALSE(m.usable(kKeyJoin));

  // Cancel goes back to the private choose-side panel.
  m.click(kKeyCancel);
  EXPECT_FALSE(m.shown(kKeyPopup));
  EXPECT_TRUE(m.shown(kSides));

  m.click(kSecurity);
  m.type(kKeyField, "nobody-hosts-this");
  ASSERT_TRUE(m.click(kKeyJoin));
  EXPECT_FALSE(m.shown(kKeyPopup));
  EXPECT_TRUE(m.shown(kSearch));
  // The service knows no such room: the error comes back over the start screen.
  ASSERT_TRUE(m.runUntil([&] { return m.shown(kErrorPopup); }));
  EXPECT_EQ(m.textOf(kErrorText), Stringtable::MainMenu(*m.world).KeyInvalid());
  // While the error is up, the whole menu behind it is hidden; confirming brings it back.
  EXPECT_FALSE(m.shown("Menu"));
  m.click(kErrorOk);
  EXPECT_TRUE(m.shown(kLeft));
  EXPECT_FALSE(m.shown(kSearch));
  EXPECT_FALSE(m.shown(kCancelJoin));
  EXPECT_FALSE(m.menu().blockInput);
}

TEST(MainMenu, EscapeReturnsToTheStartScreenButLeavesPopupsAndRulesOpen) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  m.click(kOnline);
  m.click(kSecurity);
  ASSERT_TRUE(m.manager()->searching());
  // Escape ends the running search as the cancel button does, and does not merely change the
  // panel.
  m.escape();
  EXPECT_FALSE(m.manager()->searching());
  EXPECT_TRUE(m.shown(kLeft));
  EXPECT_FALSE(m.shown(kSearch));

  m.click(kPrivate);
  m.click(kSecurity);
  // With the key popup open, escape still changes the panel behind it from the sides to the start
  // screen, but the popup stays until its own cancel button is clicked.
  m.escape();
  EXPECT_FALSE(m.shown(kSides));
  EXPECT_TRUE(m.shown(kLeft));
  EXPECT_TRUE(m.shown(kKeyPopup));
  m.click(kKeyCancel);

  m.click(kPrivate);
  m.click(kTraitor);
  ASSERT_TRUE(m.shown(kRules));
  // The rules screen ignores escape, so a key or changed rules are not lost by it.
  m.escape();
  EXPECT_TRUE(m.shown(kRules));
}

TEST(MainMenu, LaunchingBlocksInputUntilTheStationLoads) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  qv::SceneObject* ship = m.world->find("Raumschiff");
  ASSERT_NE(ship, nullptr);
  // Copies the position, so that it can be compared after the ship has moved.
  qv::Vec3 before = ship->position();
  m.click(kOnline);
  // In an online game the traitor side hosts, which starts the launch with no rules screen in
  // between.
  m.click(kTraitor);
  EXPECT_TRUE(m.menu().blockInput);
  EXPECT_FALSE(m.shown(kSides));
  m.run(0.5);
  EXPECT_GT(qv::distance(ship->position(), before), 20.f) << "the spaceship flies off";

  // Nothing that would start something else does anything now.
  m.menu().Credits();
  EXPECT_EQ(m.menu().content(), MenuStart::RightColumnContent::Empty);
  m.escape();
  EXPECT_FALSE(m.shown(kLeft));
  m.menu().Tutorial();
  // Without the block this would start a search, which the next two checks would notice.
  m.menu().Join("");
  EXPECT_FALSE(m.manager()->searching());
  EXPECT_FALSE(m.shown(kSearch));

  ASSERT_TRUE(m.runUntil([&] { return m.world->scenes().activeName() == "SpaceStation"; }, 15));
  EXPECT_EQ(MatchRoles::of(*m.world).gameType, GameType::MultiplayerHost);
  // An online game has no key, so the room name stays unset.
  EXPECT_FALSE(GameplaySettings::singleton(*m.world)->roomName.has_value());
}

TEST(MainMenu, HostingWithoutConnectionReportsAtOnceWithoutTheFlyAway) {
  MenuWorld m(offline());
  qv::Vec3 before = m.world->find("Raumschiff")->position();
  // The connection dropped after the traitor button became usable.
  m.menu().BtnOnlineGame();
  m.menu().BtnTraitor();
  m.frames();
  EXPECT_TRUE(m.shown(kErrorPopup));
  EXPECT_EQ(m.textOf(kErrorText), Stringtable::MainMenu(*m.world).NoInternet());
  // Leaves room for a slight movement of the ship; a real launch covers more than 20 units in half
  // a second.
  EXPECT_LT(qv::distance(m.world->find("Raumschiff")->position(), before), 0.5f);
  // The failed start must not leave the menu blocked.
  EXPECT_FALSE(m.menu().blockInput);
  m.click(kErrorOk);
  EXPECT_TRUE(m.shown(kLeft));
}

TEST(MainMenu, TutorialStartsWithoutConnectionAfterTheFlyAway) {
  MenuWorld m(offline());
  ASSERT_TRUE(m.click(kTutorial));
  EXPECT_TRUE(m.menu().blockInput);
  // Stops just short of the 1.5 seconds, when the menu, scene 0, must still be active.
  m.run(1.4);
  EXPECT_EQ(m.world->scenes().activeIndex(), 0) << "the fly-away takes 1.5 seconds";
  ASSERT_TRUE(m.runUntil([&] { return m.world->scenes().activeIndex() == 1; }, 2));
  EXPECT_EQ(MatchRoles::of(*m.world).gameType, GameType::Tutorial);
  // The tutorial brings its own rules in place of a gameplay preset, and the comparison as JSON
  // covers the whole record.
  EXPECT_EQ(GameplaySettings::singleton(*m.world)->ToJson(), LoadTutorialSettings(*m.world)->ToJson());
}

TEST(MainMenu, ErrorsBringBackTheStartScreenOrThePrivateRules) {
  MenuWorld m({});
  ASSERT_TRUE(m.connect());
  const std::string keyInUse = Stringtable::GameplayMenu(*m.world).KeyAlreadyExists();
  struct Case {
    bool goToPrivateMenuAfter;
  };
  // Both cases share one world, so each has to leave the start screen showing for the next.
  for (Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.goToPrivateMenuAfter);
    m.click(kOnline);
    m.click(kSecurity);
    // Set by hand as a launch would set it, so that the check below proves that the error clears
    // it.
    m.menu().blockInput = true;
    m.menu().ShowErrorMessage(keyInUse, c.goToPrivateMenuAfter);
    m.frames();
    EXPECT_FALSE(m.menu().blockInput);
    EXPECT_TRUE(m.shown(kErrorPopup));
    EXPECT_EQ(m.textOf(kErrorText), keyInUse);
    m.click(kErrorOk);
    EXPECT_FALSE(m.shown(kErrorPopup));
    EXPECT_FALSE(m.shown(kSearch));
    EXPECT_FALSE(m.shown(kCancelJoin));
    EXPECT_FALSE(m.shown(kSides));
    EXPECT_EQ(m.shown(kRules), c.goToPrivateMenuAfter);
    // The game began as an online one, so in the second case the error itself has to switch the
    // menu to a private game.
    EXPECT_EQ(m.menu().privateGame, c.goToPrivateMenuAfter);
    // Going back from the rules leads to the choice of sides, and going back from there to the
    // start screen, so leaving takes two steps.
    if (c.goToPrivateMenuAfter) m.click(kRulesBack);
    if (m.shown(kSides)) m.click(kBack);
  }
}

TEST(MainMenu, BackAfterALostConnectionShowsOnlyTheNotice) {
  MenuWorld m({.service = false, .beforeLoad = [](qv::World& w) {
    // Five matches without an answer would normally bring up the rating prompt, so its absence at
    // the end shows that the notice takes precedence.
    w.settings().setInt("alreadyShowedPopup", 0);
    w.settings().setInt("numberOfGamesPlayed", 5);
  }});
  // The manager survives scene loads; a later menu finds it with the flag set.
  m.manager()->lastGameDisconnected = true;
  // Loads the menu scene again, so that a new menu wakes and finds the flag set above.
  m.world->scenes().load(0);
  m.frames(3);
  EXPECT_TRUE(m.shown(kErrorPopup));
  EXPECT_EQ(m.textOf(kErrorText), Stringtable::MainMenu(*m.world).Disconnected());
  EXPECT_FALSE(m.shown(kRatePrompt));
}

TEST(RatePrompt, ShownFromTheThirdMatchUntilAnswered) {
  struct Case {
    const char* name;
    std::optional<int> alreadyShowed;
    int gamesPlayed;
    bool shown;
  };
  // The prompt needs at least three matches and no answer yet: 2 is too few, 3 is enough, and 7
  // matches with an answer stored show nothing. An empty first value means that neither setting
  // was ever saved.
  for (const Case& c : {Case{"first start", std::nullopt, 0, false}, Case{"two matches", 0, 2, false},
                        Case{"three matches", 0, 3, true}, Case{"answered", 1, 7, false}}) {
    SCOPED_TRACE(c.name);
    MenuWorld m({.service = false, .beforeLoad = [&](qv::World& w) {
      if (c.alreadyShowed) {
        w.settings().setInt("alreadyShowedPopup", *c.alreadyShowed);
        w.settings().setInt("numberOfGamesPlayed", c.gamesPlayed);
      }
    }});
    EXPECT_EQ(m.shown(kRatePrompt), c.shown);
    // The prompt takes the place of the menu, so exactly one of the two is shown.
    EXPECT_EQ(m.shown("Menu"), !c.shown);
    EXPECT_TRUE(m.world->settings().has("alreadyShowedPopup"));
    // On a first start the menu itself saves a count of 0. The default of -1 tells a missing
    // setting from a stored 0.
    if (!c.alreadyShowed) EXPECT_EQ(m.world->settings().getInt("numberOfGamesPlayed", -1), 0);
  }
}

TEST(RatePrompt, EitherAnswerStoresItAndRateOpensTheStorePage) {
  for (const std::string& answer : {kRateNow, kRateNo}) {
    SCOPED_TRACE(answer);
    MenuWorld m({.service = false, .beforeLoad = [](qv::World& w) {
      w.settings().setInt("alreadyShowedPopup", 0);
      w.settings().setInt("numberOfGamesPlayed", 3);
    }});
    std::vector<std::string> opened;
    // Replaces the platform's way of opening pages, so the address is recorded and no browser
    // starts.
    m.world->platform().opener = [&](const std::string& url) {
      opened.push_back(url);
      return true;
    };
    ASSERT_TRUE(m.shown(kRatePrompt));
    ASSERT_TRUE(m.click(answer));
    EXPECT_FALSE(m.shown(kRatePrompt));
    EXPECT_TRUE(m.shown("Menu"));
    // Declining is stored just like rating, so neither answer leads to the question being asked
    // again.
    EXPECT_EQ(m.world->settings().getInt("alreadyShowedPopup"), 1);
    std::vector<std::string> expected;
    if (answer == kRateNow) expected.push_back("https://play.google.com/store/apps/details?id=com.Kestrune.Quorvane");
    EXPECT_EQ(opened, expected);
  }
}

// The main menu opens the pause menu's settings panel over the start screen:
// its texts in the language in force, the crew patterns stored from the
// toggle, and its back button or escape bring the start screen back.
TEST(MainMenu, SettingsOpenTheSamePanelAsThePauseMenu) {
  for (const char* language : {"English", "German"}) {
    MenuWorld m({.service = false, .language = language});
    const std::string panel = "Menu/PanelEinstellungen";
    const bool german = std::string(language) == "German";
    ASSERT_FALSE(m.shown(panel));
    ASSERT_TRUE(m.click("Menu/Linke Spalte/Button Einstellungen"));
    ASSERT_TRUE(m.shown(panel));
    EXPECT_FALSE(m.shown(kLeft));
    EXPECT_EQ(m.textOf(panel + "/Ueberschrift"), german ? "Einstellungen" : "Settings");
    EXPECT_EQ(m.textOf(panel + "/Empfindlichkeit/Beschriftung"), german ? "Empfindlichkeit: 2" : "Sensitivity: 2");
    // The test world has no real sound device, so this line shows a notice where the volume would
    // be.
    EXPECT_EQ(m.textOf(panel + "/Empfindlichkeit/Lautstaerke"),
              german ? "Ton ist aus: kein Audiogerät" : "Sound is off: no sound device");
    EXPECT_EQ(m.textOf(panel + "/Zurueck/ZurueckButton"), german ? "Zurück" : "Back");

    const std::string toggle = panel + "/Empfindlichkeit/Farbenblind";
    EXPECT_EQ(m.textOf(toggle), german ? "Muster der Crew: Aus" : "Crew patterns: Off");
    m.click(toggle);
    EXPECT_EQ(m.textOf(toggle), german ? "Muster der Crew: An" : "Crew patterns: On");
    // The toggle stores its setting at once, while the panel is still open.
    EXPECT_EQ(m.world->settings().getInt("ColourBlindCrew", 0), 1);

    m.click(panel + "/Zurueck/ZurueckButton");
    EXPECT_FALSE(m.shown(panel));
    EXPECT_TRUE(m.shown(kLeft));
    m.click("Menu/Linke Spalte/Button Einstellungen");
    // The second way out: escape must close the panel just as its back button did.
    m.escape();
    EXPECT_FALSE(m.shown(panel));
    EXPECT_TRUE(m.shown(kLeft));
  }
}

// A sound device that opens: the panel offers the volume instead of the notice.
TEST(MainMenu, SettingsSetTheVolumeWhereSoundPlays) {
  // Stands in for a sound device that opens. It accepts each request to play but reports no voice
  // as playing, since the panel only needs a device to be present.
  struct Speaker final : qv::AudioBackend {
    const char* name() const override { return "speaker"; }
    bool play(qv::VoiceId, const qv::PlayRequest&) override { return true; }
    void stop(qv::VoiceId) override {}
    bool isPlaying(qv::VoiceId) const override { return false; }
    void setVoice(qv::VoiceId, const qv::VoiceParams&) override {}
    void setListener(qv::Vec3, qv::Quat, float) override {}
    void update(double) override {}
  };
  // The saved volume and the device are both in place before the menu loads, so the panel starts
  // from them. The audio system takes ownership of the backend.
  MenuWorld m({.service = false, .beforeLoad = [](qv::World& w) {
                 w.settings().setFloat("Volume", 0.5f);
                 qv::AudioSystem::of(w).setBackend(std::make_unique<Speaker>());
               }});
  const std::string row = "Menu/PanelEinstellungen/Empfindlichkeit/";
  m.click("Menu/Linke Spalte/Button Einstellungen");
  EXPECT_EQ(m.textOf(row + "Lautstaerke"), "Volume: 50%");
  ASSERT_TRUE(m.shown(row + "Lautstaerkeregler"));
  m.object(row + "Lautstaerkeregler")->getComponent<qv::ui::Slider>()->setValue(0.25f);
  EXPECT_EQ(m.textOf(row + "Lautstaerke"), "Volume: 25%");
  // Moving the slider changes the running volume at once, before anything is saved.
  EXPECT_FLOAT_EQ(qv::AudioSystem::of(*m.world).volume, 0.25f);
  m.escape();
  // The default of 1 differs from 0.25, so a value that was never saved would fail here.
  EXPECT_FLOAT_EQ(m.world->settings().getFloat("Volume", 1), 0.25f) << "stored as the panel closes";
}
