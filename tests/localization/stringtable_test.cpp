/*
 * Checks the localized texts from the bottom up: the built-in table, the lookup by group and entry
 * name, the pattern that finds placeholders such as {MainMenu.Host}, and the component that puts
 * the looked-up texts into a widget. A failed lookup is visible in two ways, the entry name as the
 * result and an error line in the log, so the tests compare both. Tests on the fixture share its
 * world and its log capture, which gathers lines until cleared; the pattern tests need neither.
 */
#include <map>

#include "engine/ui/text.h"
#include "src/localization/set_stringtable_text.h"
#include "src/localization/stringtable.h"
#include "tests/localization/localization_fixture.h"

namespace loc_test {
namespace {

// Samples at least one text from each of the ten groups. Format fields such as {0} come back
// unfilled, the blank at the end of KeyAlreadyExists is part of the text, and an entry's name need
// not resemble its text: Cancel reads "Continue".
TEST_F(LocalizationTest, BuiltInTableBeforeAnyFile) {
  qv::World& w = *world;
  EXPECT_EQ(Stringtable::Language(w), "default");
  EXPECT_EQ(Stringtable::StringtableVersion(w), 2);
  EXPECT_EQ(Stringtable::MainMenu(w).Host(), "Traitor");
  EXPECT_EQ(Stringtable::MainMenu(w).CreditsText(), "{0}\n\nA game made by\n{1}\n\n{2}\nand\n{3}");
  EXPECT_EQ(Stringtable::GameplayMenu(w).KeyAlreadyExists(),
            "A game with this key already exists. Please use a different key. ");
  EXPECT_EQ(Stringtable::SettingsMenu(w).Settings(), "Settings");
  EXPECT_EQ(Stringtable::Interaction(w).ExposureWarning(), "Warning: Exposure in {0}");
  EXPECT_EQ(Stringtable::Tutorial(w).LeaveStation(), "Leave the space station");
  EXPECT_EQ(Stringtable::StationStatus(w).TimeIsUp(), "The traitor didn't leak enough data.");
  EXPECT_EQ(Stringtable::CameraDrive(w).WaitingForPlayers(), "Waiting for players...");
  EXPECT_EQ(Stringtable::PauseMenu(w).Cancel(), "Continue");
  EXPECT_EQ(Stringtable::ReplayView(w).Heading(), "Replay");
  EXPECT_EQ(Stringtable::Tips(w).PlayCrossPlatform(),
            "Did you know this game is cross platform? Android, Linux, macOS, Windows, you name it!");
  EXPECT_TRUE(Stringtable::Languages(w).empty());
}

TEST_F(LocalizationTest, GroupsHoldTheirEntriesInOrderAndEveryKeyResolves) {
  std::map<std::string, std::vector<std::string>> entries;
  std::vector<std::string> groupOrder;
  Stringtable::Current(*world).ForEachEntry(
      [&](const char* group, const char*, const char* entry, const char* field, const std::string& text) {
        // A name is added only when the group changes, so a group visited in two separate runs
        // would be listed twice and fail the order check below.
        if (groupOrder.empty() || groupOrder.back() != group) groupOrder.push_back(group);
        entries[group].push_back(entry);
        // The file member is the entry name with a lower-case first letter.
        std::string expected = entry;
        // Only the first letter changes: TimeIsUp is expected as timeIsUp.
        expected[0] = char(std::tolower(expected[0]));
        EXPECT_EQ(field, expected);
        EXPECT_EQ(Stringtable::GetByName(*world, group, entry), text) << group << "." << entry;
      });
  EXPECT_EQ(groupOrder, (std::vector<std::string>{"MainMenu", "GameplayMenu", "SettingsMenu", "Interaction",
                                                   "Tutorial", "StationStatus", "CameraDrive", "PauseMenu",
                                                   "ReplayView", "Tips"}));
  // Exact counts, so adding or removing an entry means changing its group's number here.
  const std::pair<const char*, size_t> sizes[] = {{"MainMenu", 32},     {"GameplayMenu", 17}, {"SettingsMenu", 10},
                                                  {"Interaction", 15},  {"Tutorial", 8},      {"StationStatus", 9},
                                                  {"CameraDrive", 1},   {"PauseMenu", 6},     {"ReplayView", 3},
                                                  {"Tips", 15}};
  for (const auto& [group, size] : sizes) EXPECT_EQ(entries[group].size(), size) << group;
  // Tutorial is an entry of MainMenu as well as the name of a group.
  EXPECT_EQ(entries["MainMenu"].front(), "Tutorial");
  EXPECT_EQ(entries["MainMenu"].back(), "WatchRefused");
  EXPECT_EQ(entries["Tips"].back(), "Sprint");
  // The text comparison alone can't prove that a key resolved: the fallback for
  // SettingsMenu.Settings would be "Settings", which is also its real text. The empty log rules
  // that out.
  EXPECT_EQ(capture->size(), 0u);
}

TEST_F(LocalizationTest, GetByNameFallsBackToTheEntryNameWithAnErrorLine) {
  struct Case {
    const char* group;
    const char* entry;
    const char* result;
    const char* error;  // "" = none
  };
  // Names are case-sensitive, and the group is checked first: mainMenu with host logs only the
  // missing group. Language and StringtableVersion can be read from the table but don't count as
  // groups.
  const Case cases[] = {
      {"StationStatus", "TimeIsUp", "The traitor didn't leak enough data.", ""},
      {"Interaction", "InteractCrewCorrect", "We found the traitor!", ""},
      {"GameplayMenu", "PresetGreenOnly", "Only Green", ""},
      {"stationStatus", "TimeIsUp", "TimeIsUp", "Could not find group stationStatus in Stringtable. Fallback: TimeIsUp"},
      {"MainMenu", "NoSuchEntry", "NoSuchEntry", "Could not find string NoSuchEntry in group MainMenu. Fallback: NoSuchEntry"},
      {"MainMenu", "host", "host", "Could not find string host in group MainMenu. Fallback: host"},
      {"Language", "default", "default", "Could not find group Language in Stringtable. Fallback: default"},
      {"StringtableVersion", "x", "x", "Could not find group StringtableVersion in Stringtable. Fallback: x"},
      {"mainMenu", "host", "host", "Could not find group mainMenu in Stringtable. Fallback: host"},
      {"", "", "", "Could not find group  in Stringtable. Fallback: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "." + c.entry);
    capture->clear();
    EXPECT_EQ(Stringtable::GetByName(*world, c.group, c.entry), c.result);
    if (*c.error) {
      // Stops the test here on a wrong count, because the next lines read the first captured line.
      ASSERT_EQ(capture->size(), 1u);
      EXPECT_EQ(capture->lines()[0].level, qv::LogLevel::Error);
      EXPECT_EQ(capture->lines()[0].text, c.error);
    } else {
      EXPECT_EQ(capture->size(), 0u);
    }
  }
}

TEST(PlaceholderPattern, GreedyOneLineMatches) {
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> matches;  // group, entry
  };
  // The group runs to the last usable dot and the entry to the last closing brace on the line. So
  // {Tips.Sprint.Extra} splits into Tips.Sprint and Extra, and two placeholders on one line merge
  // into a single match, while a line break keeps them apart.
  const Case cases[] = {
      {"{MainMenu.Host}", {{"MainMenu", "Host"}}},
      {"{MainMenu.Host}\n{MainMenu.Join}", {{"MainMenu", "Host"}, {"MainMenu", "Join"}}},
      {"{MainMenu.Host} or {MainMenu.Join}", {{"MainMenu.Host} or {MainMenu", "Join"}}},
      {"{Tips.Sprint.Extra}", {{"Tips.Sprint", "Extra"}}},
      {"{MainMenu.Host}}", {{"MainMenu", "Host}"}}},
      {"x {a.b} y", {{"a", "b"}}},
      {"{MainMenu.Host}\r\n{MainMenu.Join}", {{"MainMenu", "Host"}, {"MainMenu", "Join"}}},
      {"{MainMenu.\nHost}", {}},  // never across lines
      {"no braces at all", {}},
      {"{a.b", {}},
      {"{.b}", {}},  // the group needs a character
      {"{a.}", {}},  // the entry too
      {"{ab}", {}},
      {"}{a.b}{", {{"a", "b"}}},
      {"", {}},
  };
  PlaceholderPattern pattern;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto found = pattern.FindAll(c.text);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& m : found) {
      got.emplace_back(m.group, m.entry);
      // The position counts from the start of the full text, not from the previous match or the
      // current line.
      EXPECT_EQ(c.text.substr(m.position, m.whole.size()), m.whole);
      EXPECT_EQ(m.whole, "{" + m.group + "." + m.entry + "}");
    }
    EXPECT_EQ(got, c.matches);
  }
}

TEST(PlaceholderPattern, LongTextsAreHandled) {
  // Many openings without a match, and one very long match.
  std::string text(200000, '{');
  PlaceholderPattern pattern;
  EXPECT_TRUE(pattern.FindAll(text).empty());
  std::string longMatch = "{" + std::string(200000, 'a') + "." + std::string(200000, 'b') + "}";
  // The line break is needed: without it the greedy pattern would join both copies into one match.
  auto found = pattern.FindAll(longMatch + "\n" + longMatch);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].entry.size(), 200000u);
}

class SetStringtableTextTest : public LocalizationTest {
 protected:
  // No frame runs in here, so the widget still holds the raw placeholders when the caller gets it.
  std::pair<qv::ui::Text*, SetStringtableText*> widget(const std::string& text) {
    qv::SceneObject* o = world->createObject("Label");
    auto* t = o->addComponent<qv::ui::Text>();
    t->text = text;
    return {t, o->addComponent<SetStringtableText>()};
  }
};

TEST_F(SetStringtableTextTest, ReplacedTextCases) {
  struct Case {
    const char* text;
    const char* result;
    int errors;
  };
  // Errors count lookups, not replacements: the two equal Nope placeholders log twice. A failed
  // lookup leaves the entry without its outer braces, so {SettingsMenu.Sensitivity}: {0} becomes
  // Sensitivity}: {0.
  const Case cases[] = {
      {"{MainMenu.Host}", "Traitor", 0},
      {"{MainMenu.Host}\n{MainMenu.Join}", "Traitor\nSecurity", 0},
      {"Press {Tutorial.Finish} now", "Press Tutorial completed! now", 0},
      // One greedy match whose group does not exist.
      {"{MainMenu.Host} or {MainMenu.Join}", "Join", 1},
      // The first step replaces both; the second finds nothing left but still looks up.
      {"{MainMenu.Host}\nand {MainMenu.Host}", "Traitor\nand Traitor", 0},
      {"{MainMenu.Nope}\n{MainMenu.Nope}", "Nope\nNope", 2},
      {"{stationStatus.TimeIsUp}", "TimeIsUp", 1},
      // Any closing brace later on the line ends the match, a format field too.
      {"{SettingsMenu.Sensitivity}: {0}", "Sensitivity}: {0", 1},
      // A replacement that holds braces is not matched again.
      {"{MainMenu.CreditsText}", "{0}\n\nA game made by\n{1}\n\n{2}\nand\n{3}", 0},
      {"Plain text, no placeholder.", "Plain text, no placeholder.", 0},
      {"", "", 0},
  };
  // One component serves all cases, since the text to replace is passed as an argument; the
  // widget's own text stays empty.
  auto [text, component] = widget("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    capture->clear();
    EXPECT_EQ(component->ReplacedText(c.text), c.result);
    EXPECT_EQ(capture->count(qv::LogLevel::Error), c.errors);
  }
  capture->clear();
  component->ReplacedText("{MainMenu.Host} or {MainMenu.Join}");
  ASSERT_EQ(capture->size(), 1u);
  EXPECT_EQ(capture->lines()[0].text,
            "Could not find group MainMenu.Host} or {MainMenu in Stringtable. Fallback: Join");
  // The log line carries the object's name as its context, which tells which widget holds the bad
  // placeholder.
  EXPECT_EQ(capture->lines()[0].context, "Label");
}

TEST_F(SetStringtableTextTest, ReplacesTheWidgetTextOnceAtStart) {
  // The format field sits on its own line on purpose; on the same line it would be drawn into the
  // match and the lookup would fail.
  auto [text, component] = widget("{SettingsMenu.Sensitivity}\n{0}");
  EXPECT_EQ(text->text, "{SettingsMenu.Sensitivity}\n{0}");  // not before start
  world->frame();
  EXPECT_EQ(text->text, "Sensitivity\n{0}");
  // A text set after the first frame is left alone, so code that changes the label later has to
  // supply the final wording itself.
  text->text = "{MainMenu.Host}";
  world->frame();
  EXPECT_EQ(text->text, "{MainMenu.Host}");  // once only
}

TEST_F(SetStringtableTextTest, WithoutAWidgetLogsAnError) {
  qv::SceneObject* o = world->createObject("Bare");
  o->addComponent<SetStringtableText>();
  // The missing widget is reported when the frame runs, and the frame must still complete.
  world->frame();
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "needs a text widget"));
}

}  // namespace
}  // namespace loc_test
