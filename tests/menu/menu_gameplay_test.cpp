// The private game's rules screen: presets, the values the sliders store and
// their labels, the key, the start, and what a later showing keeps.
#include "tests/menu/menu_fixture.h"

#include "engine/ui/slider.h"
#include "src/core/gameplay_settings.h"
#include "src/localization/stringtable.h"

using namespace menu_paths;

namespace {

// Plays the rules screen of a private game as a player would, and checks that the record held by
// the menu, the sliders and the label texts agree. The fixture first walks from the connected
// start screen through the private game and the traitor side, so a test on it begins with the
// first preset untouched. A test then changes rules or types a key, and either reads the record
// back or starts the game and looks at what the world took over. Tests that need a certain
// language, or two clients on one service, build their own worlds and take the same walk.
class RulesScreen : public ::testing::Test {
 protected:
  // Connects before the first click, because the private button is unusable without a connection.
  // A constructor cannot use the fatal ASSERT macros, so a failure here is recorded and the test
  // body still runs.
  RulesScreen() : m({}) {
    EXPECT_TRUE(m.connect());
    m.frames();
    m.click(kPrivate);
    m.click(kTraitor);
    EXPECT_TRUE(m.shown(kRules));
  }
  // Takes the name of the row's object in the scene, not its label. The row must exist with a
  // slider on it, because the lookup is dereferenced directly.
  qv::ui::Slider& slider(const std::string& row) {
    return *m.object(kRows + "/" + row + "/Regler")->getComponent<qv::ui::Slider>();
  }
  std::string label(const std::string& row) { return m.textOf(kRows + "/" + row + "/Beschriftung"); }
  // Follows the screen's pointer on each call, so a test reads the record in force after a change
  // of preset too.
  GameplaySettings& current() { return *m.rules().current; }

  MenuWorld m;
};

}  // namespace

TEST_F(RulesScreen, FirstPresetShowsItsValuesAndName) {
  EXPECT_EQ(m.rules().presetIndex(), 0);
  EXPECT_EQ(m.textOf(kPreset), "Classic");
  EXPECT_EQ(label("Beschuldigungen"), "Allowed Accusations: 3");
  EXPECT_EQ(label("Uploadziel"), "Upload Goal: 2500");
  EXPECT_EQ(label("Zeitlimit"), "Time Limit: 10:00");
  EXPECT_EQ(label("Tragegrenze"), "Carry Limit: 1000");
  EXPECT_EQ(label("Blaue"), "Number of Blues: 4");
  EXPECT_EQ(m.textOf(kHeadTurn), "Allow Head Turn: On");
  // The slider itself must stand at the preset's value too, not just the label beside it.
  EXPECT_EQ(slider("Uploadziel").value, 2500.f);
  EXPECT_EQ(m.object("Menu/Spieleinstellungen/Bereich")->getComponent<qv::ui::ScrollView>()->movementType,
            qv::ui::MovementType::Elastic);
}

TEST_F(RulesScreen, SlidersSnapTheStoredValueAndLabelIt) {
  struct Case {
    std::string row;
    float moved;
    // A pointer to member lets one loop check a different field of the record for each row.
    int32_t GameplaySettings::*field;
    int32_t stored;
    // The upload goal's slider jumps to the snapped value, while the time limit and carry limit
    // sliders stay where they were moved, so this can differ from the stored value.
    float sliderAfter;
    std::string label;
  };
  // The stored value is a whole number of steps, and a tie goes to the even count. With steps of
  // 500, 2740 is 5.48 steps and falls to 5, which is 2500. With steps of 30 seconds, 1785 is 59.5
  // steps and goes to 60, which is 1800.
  const std::vector<Case> cases{
      {"Uploadziel", 2740, &GameplaySettings::uploadGoal, 2500, 2500, "Upload Goal: 2500"},
      {"Uploadziel", 2750, &GameplaySettings::uploadGoal, 3000, 3000, "Upload Goal: 3000"},  // 5.5 to the even 6
      {"Zeitlimit", 75, &GameplaySettings::timeLimit, 60, 75, "Time Limit: 01:00"},           // 2.5 to 2; slider stays
      {"Zeitlimit", 1785, &GameplaySettings::timeLimit, 1800, 1785, "Time Limit: 30:00"},
      {"Tragegrenze", 1250, &GameplaySettings::carryLimit, 1200, 1250, "Carry Limit: 1200"},
      {"Beschuldigungen", 7, &GameplaySettings::allowedAccusations, 7, 7, "Allowed Accusations: 7"},
      {"Gelbe", 0, &GameplaySettings::yellowAmount, 0, 0, "Number of Yellows: 0"},
  };
  // The cases share one screen and nothing is reset between them, so each one checks its own row.
  // The first stores the preset's own 2500 and must still turn the name to Custom; the later ones
  // show that it stays so.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row + " " + std::to_string(c.moved));
    slider(c.row).setValue(c.moved);
    EXPECT_EQ(current().*c.field, c.stored);
    EXPECT_EQ(slider(c.row).value, c.sliderAfter);
    EXPECT_EQ(label(c.row), c.label);
    EXPECT_EQ(m.textOf(kPreset), "Custom");
  }
  // The record keeps the preset's name, which the room carries.
  EXPECT_EQ(current().presetName, "PresetDefault");
}

TEST_F(RulesScreen, APressOnTheSliderStoresASnappedValue) {
  qv::ui::Slider& goal = slider("Uploadziel");
  ASSERT_TRUE(m.click(kRows + "/Uploadziel/Regler"));
  // The middle of 500..10000 is 5250: 10.5 steps of 500 go to the even 10.
  EXPECT_EQ(current().uploadGoal, 5000);
  // The handle moves on to the snapped 5000 and does not rest at the 5250 that was pressed.
  EXPECT_EQ(goal.value, 5000.f);
  EXPECT_EQ(m.textOf(kPreset), "Custom");
}

TEST_F(RulesScreen, EvenAValueEqualToThePresetMakesItCustom) {
  // The preset's own value is 4, so the slider goes by way of 5 to make a real change before it
  // returns. The name depends on the rules having been touched, not on a comparison with the
  // preset.
  slider("Blaue").setValue(5);
  slider("Blaue").setValue(4);
  EXPECT_EQ(current().blueAmount, 4);
  EXPECT_EQ(m.textOf(kPreset), "Custom");
}

TEST_F(RulesScreen, PresetsWrapBothWaysAndDiscardChanges) {
  std::vector<std::shared_ptr<GameplaySettings>> presets = LoadGameplayPresets(*m.world);
  // With a single preset, going back and going forward would both end on it, and the wrapping
  // would prove nothing.
  ASSERT_GE(presets.size(), 2u);
  // The record holds a key into the string table, and the screen shows the translated text for it.
  const std::string last = Stringtable::GetByName(*m.world, "GameplayMenu", presets.back()->presetName);
  slider("Uploadziel").setValue(9000);
  // Going back from index 0 wraps to the last preset.
  m.click(kPrevPreset);
  EXPECT_EQ(m.rules().presetIndex(), int(presets.size()) - 1);
  EXPECT_EQ(m.textOf(kPreset), last);
  // Comparing the whole record as JSON would also reveal a leftover of the 9000 set above.
  EXPECT_EQ(current().ToJson(), presets.back()->ToJson());
  m.click(kNextPreset);
  EXPECT_EQ(m.rules().presetIndex(), 0);
  EXPECT_EQ(m.textOf(kPreset), "Classic");
  EXPECT_EQ(current().uploadGoal, 2500) << "the change was discarded";
  EXPECT_EQ(slider("Uploadziel").value, 2500.f);
  // The presets themselves never change.
  m.rules().BtnAllowHeadTurn();
  EXPECT_EQ(LoadGameplayPresets(*m.world)[0]->ToJson(), presets[0]->ToJson());
  // Checks the list loaded at the start of the test as well. If a later load handed out the same
  // objects, the comparison above would pass even with a changed preset.
  EXPECT_TRUE(presets[0]->allowHeadTurn);
}

TEST_F(RulesScreen, SpectatorsAreOffByDefaultAndTheirDelayStepsThroughZeroTenAndThirty) {
  const std::string spectators = "Menu/Spieleinstellungen/Bereich/Inhalt/Zuschauer/Schalter";
  const std::string delay = "Menu/Spieleinstellungen/Bereich/Inhalt/Zuschauerverzoegerung/Schalter";
  // These rows lie further down the area and must be scrolled into view before a click can reach
  // them.
  m.scrollDown("Menu/Spieleinstellungen/Bereich", 40);
  EXPECT_FALSE(current().allowSpectators);
  EXPECT_EQ(m.textOf(spectators), "Allow Spectators: Off");
  EXPECT_EQ(m.textOf(delay), "Spectator Delay: 10 s");
  ASSERT_TRUE(m.click(spectators));
  EXPECT_TRUE(current().allowSpectators);
  EXPECT_EQ(m.textOf(spectators), "Allow Spectators: On");
  // The delay starts at 10, so the first click gives 30, the second wraps to 0 and the third is
  // back at 10.
  for (int expected : {30, 0, 10}) {
    ASSERT_TRUE(m.click(delay));
    EXPECT_EQ(current().spectatorDelay, expected);
    EXPECT_EQ(m.textOf(delay), "Spectator Delay: " + std::to_string(expected) + " s");
  }
  // A preset chosen afterwards brings its own (the default) again.
  m.rules().BtnNextPreset();
  EXPECT_FALSE(current().allowSpectators);
}

TEST_F(RulesScreen, HeadTurnToggleFlipsTheRecordAndItsLabelOnly) {
  // The toggle is the last row: out of sight, and out of reach, until the area is scrolled.
  m.click(kHeadTurn);
  // The click above missed the hidden toggle, so the record still has the preset's value.
  EXPECT_TRUE(current().allowHeadTurn);
  m.scrollDown("Menu/Spieleinstellungen/Bereich");
  ASSERT_TRUE(m.click(kHeadTurn));
  EXPECT_FALSE(current().allowHeadTurn);
  EXPECT_EQ(m.textOf(kHeadTurn), "Allow Head Turn: Off");
  // Unlike a slider, this toggle leaves the preset's name as it is.
  EXPECT_EQ(m.textOf(kPreset), "Classic");
  m.click(kHeadTurn);
  EXPECT_TRUE(current().allowHeadTurn);
  EXPECT_EQ(m.textOf(kHeadTurn), "Allow Head Turn: On");
}

TEST(RulesScreenLanguages, TheHeadTurnLabelSaysOnOrOffInTheLanguageInForce) {
  struct Case {
    const char* language;
    const char* on;
    const char* off;
  } cases[] = {{"English", "Allow Head Turn: On", "Allow Head Turn: Off"},
               {"German", "Kopfdrehen erlauben: An", "Kopfdrehen erlauben: Aus"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    // The language is an option of the world, so each case builds a new one.
    MenuWorld m({.language = c.language});
    ASSERT_TRUE(m.connect());
    m.frames();
    m.click(kPrivate);
    m.click(kTraitor);
    m.scrollDown("Menu/Spieleinstellungen/Bereich");
    // The first preset allows head turning, so the first click switches it off and the second on
    // again.
    ASSERT_TRUE(m.click(kHeadTurn));
    EXPECT_EQ(m.textOf(kHeadTurn), c.off);
    ASSERT_TRUE(m.click(kHeadTurn));
    EXPECT_EQ(m.textOf(kHeadTurn), c.on);
  }
}

TEST_F(RulesScreen, StartNeedsAKeyAndHostsWithTheChangedRules) {
  EXPECT_FALSE(m.usable(kStart));
  m.type(kRoomKey, "k1");
  EXPECT_TRUE(m.usable(kStart));
  m.erase(kRoomKey, 2);
  EXPECT_FALSE(m.usable(kStart));
  // Calls the handler directly, past the unusable button, to show that it checks the key itself.
  m.rules().BtnStart();
  EXPECT_TRUE(m.shown(kRules)) << "no start without a key";

  m.type(kRoomKey, "orbit-7");
  slider("Zeitlimit").setValue(300);
  ASSERT_TRUE(m.click(kStart));
  EXPECT_FALSE(m.shown(kRules));
  EXPECT_TRUE(m.menu().blockInput);
  // The changed rules and the key are already in the world's singleton at the click, before the
  // station loads.
  auto rules = GameplaySettings::singleton(*m.world);
  EXPECT_EQ(rules->roomName, std::optional<std::string>("orbit-7"));
  EXPECT_EQ(rules->timeLimit, 300);
  ASSERT_TRUE(m.runUntil([&] { return m.world->scenes().activeName() == "SpaceStation"; }, 15));
}

TEST_F(RulesScreen, ALaterShowingKeepsRulesAndKey) {
  m.type(kRoomKey, "taken");
  slider("Tragegrenze").setValue(2000);
  m.click(kRulesBack);
  EXPECT_FALSE(m.shown(kRules));
  EXPECT_TRUE(m.shown(kSides));
  // A refused key reopens the screen behind the error.
  m.menu().ShowErrorMessage(Stringtable::GameplayMenu(*m.world).KeyAlreadyExists(), true);
  m.click(kErrorOk);
  ASSERT_TRUE(m.shown(kRules));
  EXPECT_EQ(current().carryLimit, 2000);
  EXPECT_EQ(label("Tragegrenze"), "Carry Limit: 2000");
  EXPECT_EQ(m.object(kRoomKey)->getComponent<qv::ui::TextInput>()->text, "taken");
  // The start button must count the kept key without anything being typed again.
  EXPECT_TRUE(m.usable(kStart));
}

TEST(RulesScreenKey, AKeyInUseReopensTheRulesWithTheChangesKept) {
  // Declared before both worlds, so that it is destroyed after them; they hold a pointer to it.
  MenuService service;
  MenuWorld first({.shared = &service});
  MenuWorld second({.shared = &service});
  auto both = [&](const std::function<bool()>& done) { return runBoth(first, second, done, 600); };
  ASSERT_TRUE(both([&] { return first.manager()->QVConnected && second.manager()->QVConnected; }));
  for (MenuWorld* m : {&first, &second}) {
    m->frames();
    m->click(kPrivate);
    m->click(kTraitor);
    m->type(kRoomKey, "orbit");
  }
  first.click(kStart);
  // The first client must have its room before the second one starts, or there would be no key in
  // use to refuse.
  ASSERT_TRUE(both([&] { return first.world->scenes().activeName() == "SpaceStation"; }));

  second.object(kRows + "/Tragegrenze/Regler")->getComponent<qv::ui::Slider>()->setValue(2200);
  second.click(kStart);
  ASSERT_TRUE(both([&] { return second.shown(kErrorPopup); }));
  EXPECT_EQ(second.textOf(kErrorText), Stringtable::GameplayMenu(*second.world).KeyAlreadyExists());
  // Starting blocked the input, so the refusal has to release it or the error could not lead back
  // to a working menu.
  EXPECT_FALSE(second.menu().blockInput);
  second.click(kErrorOk);
  ASSERT_TRUE(second.shown(kRules));
  EXPECT_EQ(second.rules().current->carryLimit, 2200);
  EXPECT_EQ(second.object(kRoomKey)->getComponent<qv::ui::TextInput>()->text, "orbit");
  // Only the key needs changing.
  second.type(kRoomKey, "-2");
  second.click(kStart);
  ASSERT_TRUE(both([&] { return second.world->scenes().activeName() == "SpaceStation"; }));
  const qv::net::RoomView* room = qv::NetworkSession::of(*second.world).room();
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name, "orbit-2");
  // A room hosted with a key is not a visible one.
  EXPECT_EQ(room->visible, false);
}

// A key typed or pasted with blanks around it names the same room on both
// sides; blanks alone are no key.
TEST(RulesScreenKey, BlanksAroundAKeyAreIgnoredWhenHostingAndJoining) {
  MenuService service;
  MenuWorld host({.shared = &service});
  MenuWorld joiner({.shared = &service});
  auto both = [&](const std::function<bool()>& done) { return runBoth(host, joiner, done); };
  ASSERT_TRUE(both([&] { return host.manager()->QVConnected && joiner.manager()->QVConnected; }));
  host.frames();
  host.click(kPrivate);
  host.click(kTraitor);
  host.type(kRoomKey, " \t ");
  EXPECT_FALSE(host.usable(kStart));
  // This is added after the blanks typed above, so the key has blanks on both sides. The last two
  // bytes are one no-break space in UTF-8, which has to go as well, while the blank inside "orbit
  // 7" stays.
  host.type(kRoomKey, "orbit 7 \xC2\xA0");
  EXPECT_TRUE(host.usable(kStart));
  host.click(kStart);
  ASSERT_TRUE(both([&] { return host.world->scenes().activeName() == "SpaceStation"; }));
  EXPECT_EQ(qv::NetworkSession::of(*host.world).room()->name, "orbit 7");

  joiner.frames();
  joiner.click(kPrivate);
  joiner.click(kSecurity);
  joiner.type(kKeyField, "   ");
  EXPECT_FALSE(joiner.usable(kKeyJoin));
  // Removes the three blanks, so that the next text alone makes up the field.
  joiner.erase(kKeyField, 3);
  joiner.type(kKeyField, "  \t\xC2\xA0" "orbit 7  ");
  ASSERT_TRUE(joiner.click(kKeyJoin));
  ASSERT_TRUE(both([&] { return joiner.world->scenes().activeName() == "SpaceStation"; }));
  EXPECT_EQ(qv::NetworkSession::of(*joiner.world).room()->name, "orbit 7");
}
