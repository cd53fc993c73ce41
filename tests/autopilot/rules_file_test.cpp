// The rules file of quorvane-sim and quorvane --headless --host: any fields of
// the gameplay settings, the rest at their construction values; anything else
// is refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/core/gameplay_settings.h"
#include "src/game/match_command_line.h"
#include "src/game/rules_file.h"

namespace {

// The stream is a temporary that closes at the end of its statement, so the text is fully written
// before a reader gets the path. The same name overwrites the earlier file.
std::string writeFile(const std::string& name, const std::string& text) {
  auto path = std::filesystem::temp_directory_path() / ("qv-rules-test-" + name + ".json");
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

TEST(RulesFile, FieldsLeftOutKeepTheirConstructionValues) {
  std::string error;
  auto rules = readRulesFile(writeFile("partial", R"({"timeLimit": 30, "uploadWarnings": [0.5]})"), error);
  ASSERT_TRUE(rules) << error;
  GameplaySettings defaults;
  EXPECT_EQ(rules->timeLimit, 30);
  ASSERT_EQ(rules->WarningStepCount(), 1);
  // The file gives a warning as a fraction of the goal, while WarningStep answers with an amount:
  // 0.5 must become half of the default uploadGoal, although this file names no goal.
  EXPECT_EQ(rules->WarningStep(0), defaults.uploadGoal / 2);
  EXPECT_EQ(rules->uploadGoal, defaults.uploadGoal);
  EXPECT_EQ(rules->carryLimit, defaults.carryLimit);
  EXPECT_EQ(rules->allowedAccusations, defaults.allowedAccusations);
  EXPECT_EQ(rules->allowHeadTurn, defaults.allowHeadTurn);
  // An object without fields is a valid file, not a refused one.
  EXPECT_EQ(readRulesFile(writeFile("empty", "{}"), error)->timeLimit, defaults.timeLimit);
}

TEST(RulesFile, RefusesWhatCannotBePlayedWithAReason) {
  // 200 KB, nested 100,000 deep: the merge of the fields used to recurse once per level.
  const std::string deep = R"({"presetName": )" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // A reason needs to hold only this fragment, often the field's name, so the wording around it
  // may change. The text is a std::string because some rows build theirs at run time.
  struct Case {
    const char* name;
    std::string text;
    const char* reasonHas;
  } cases[] = {
      {"broken", R"({"timeLimit": )", "not a JSON object"},
      {"array", R"([{"timeLimit": 30}])", "not a JSON object"},
      {"unknown", R"({"timelimit": 30})", "timelimit"},
      {"wrong-type", R"({"timeLimit": "30"})", "timeLimit"},
      {"zero-time", R"({"timeLimit": 0})", "timeLimit"},
      {"negative-goal", R"({"uploadGoal": -5})", "uploadGoal"},
      {"no-accusations", R"({"allowedAccusations": 0})", "allowedAccusations"},
      {"negative-crew", R"({"greenAmount": -1})", "crew"},
      {"warning-past-goal", R"({"uploadWarnings": [0.4, 1.5]})", "uploadWarnings"},
      {"deeply-nested", deep, "nested deeper than"},
      // Beyond what a match allows: each accusation and crew member costs the clients.
      {"accusations-beyond", R"({"allowedAccusations": 200000})", "\"allowedAccusations\" is 200000"},
      {"crowd", R"({"blueAmount": 13})", "\"blueAmount\" is 13"},
      {"hours", R"({"timeLimit": 3601})", "\"timeLimit\" is 3601"},
      {"too-many-warnings", R"({"uploadWarnings": [)" + [] {
         // One entry plus 100 more makes 101, each a fraction that the first test accepts on its
         // own.
         std::string list = "0.5";
         for (int i = 0; i < 100; ++i) list += ", 0.5";
         return list;
       }() + "]}",
       "uploadWarnings"},
  };
  for (const Case& c : cases) {
    // A fresh string for each row, so a reason left by the row before cannot satisfy the search
    // below.
    std::string error;
    EXPECT_FALSE(readRulesFile(writeFile(c.name, c.text), error)) << c.name;
    EXPECT_NE(error.find(c.reasonHas), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  EXPECT_FALSE(readRulesFile("/nonexistent/rules.json", error));
  EXPECT_NE(error.find("/nonexistent/rules.json"), std::string::npos) << error;
}

}  // namespace

// quorvane-sim --drop SIDE@AT:SECONDS.
TEST(NetworkDropOption, ReadsASideAndTwoTimesAndRefusesTheRest) {
  std::string error;
  TwoClientMatchOptions::NetworkDrop drop;
  ASSERT_TRUE(parseNetworkDrop("traitor@60:8", drop, error)) << error;
  EXPECT_TRUE(drop.traitorSide);
  EXPECT_EQ(drop.at, 60);
  EXPECT_EQ(drop.seconds, 8);
  // The drop still holds traitorSide true from the parse above, so the parser has to write the
  // side for security too, not just set it for traitor.
  ASSERT_TRUE(parseNetworkDrop("security@0.5:25", drop, error)) << error;
  EXPECT_FALSE(drop.traitorSide);
  EXPECT_EQ(drop.at, 0.5);
  // Refused here are missing parts, an unknown or capitalised side, a negative start, a zero
  // length, trailing text, nan, inf, and a start of 1e9 although that is finite.
  for (const char* bad : {"", "traitor", "traitor@60", "traitor@:8", "traitor@60:", "crew@60:8", "traitor@-1:8",
                          "traitor@60:0", "traitor@60:8x", "traitor@nan:8", "traitor@60:inf", "traitor@1e9:8",
                          "Traitor@60:8", "traitor@60:8:9"}) {
    // Cleared so that each refusal has to write its own message, which must show the expected
    // form.
    error.clear();
    EXPECT_FALSE(parseNetworkDrop(bad, drop, error)) << bad;
    EXPECT_NE(error.find("SIDE@AT:SECONDS"), std::string::npos) << bad;
  }
}
