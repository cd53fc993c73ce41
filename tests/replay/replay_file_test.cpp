// Replay files: written when a match ends, read back equal, the newest kept,
// and files that are damaged, foreign or newer refused without a change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/platform/files.h"
#include "src/core/match_roles.h"
#include "src/replay/replay_file.h"
#include "tests/replay/replay_fixture.h"

using namespace replay_test;
namespace fs = std::filesystem;

namespace {

// Each test builds a RecordedWorld with a folder of its own and sends its recorder through
// saveReplayFile, readReplayFile or openReplayFile. What went in and what came out are compared as
// ReplayRecording snapshots, taken by value equality over the whole recording. The pruning tests
// first plant files with writeText, save one real replay, and then look at the sorted names from
// filesIn. The refusal test derives its broken documents from one good JSON document and watches
// the log, the pending scene load, the recorder and the rules for side effects.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void writeText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

TEST(ReplayFile, AWrittenRecordingReadsBackEqualWithItsRules) {
  RecordedWorld rec("file-roundtrip");
  // The rules and the game type are set on the world before saving, because saveReplayFile takes
  // only the world and the recorder: the limits, the role "security" and the file name's suffix
  // all have to come from there.
  auto rules = GameplaySettings::PublicDefault();
  rules->uploadGoal = 1800;
  rules->carryLimit = 640;
  rules->allowedAccusations = 2;
  rules->roomName = "geheim";
  GameplaySettings::setSingleton(*rec.world, rules);
  MatchRoles::of(*rec.world).gameType = GameType::MultiplayerClient;
  // Values that do not survive a careless float format.
  rec.recorder->positionUpdates[7][2] = {0.1f, -1e-7f, 123456.789f};
  // The fixture fills keys 0 to 120, so both writes change sample 7 in place. A key outside that
  // range would add a sample to one map and not to the other.
  rec.recorder->progressUpdates[7].carryData = 1.0f / 3.0f;

  std::string path = saveReplayFile(*rec.world, *rec.recorder);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), fs::path(replayFolder(*rec.world)));
  EXPECT_EQ(fs::path(path).filename().string(), replayFileName(rec.world->time().utcMilliseconds, "security"));
  // A fixed moment pins the format: 1766526301 seconds is 23 December 2025, 21:45:01 in UTC. The
  // name drops the milliseconds, so two saves can ask for the same name, which the end of this
  // test covers.
  EXPECT_EQ(replayFileName(1766526301000, "traitor"), "20251223-214501-traitor.json");

  std::string error;
  auto file = readReplayFile(path, error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->recording == ReplayRecording::of(*rec.recorder));
  EXPECT_EQ(file->role, "security");
  EXPECT_EQ(file->version, kReplayFileVersion);
  // The file's rules are an object of their own, so they are compared by their JSON and not by
  // pointer.
  EXPECT_EQ(file->rules->ToJson(), rules->ToJson());

  // A second file in the same second keeps the first.
  std::string second = saveReplayFile(*rec.world, *rec.recorder);
  EXPECT_NE(second, path);
  EXPECT_TRUE(fs::exists(path));
}

TEST(ReplayFile, OpeningAFileShowsItWithItsRules) {
  RecordedWorld source("file-open-source");
  GameplaySettings::singleton(*source.world)->uploadGoal = 900;
  std::string path = saveReplayFile(*source.world, *source.recorder);

  // This world starts without a recorder, so the one found below must come from opening the file.
  // Its upload goal starts at the default 2500, so 900 can only have been read from there too.
  RecordedWorld rec("file-open", false);
  ASSERT_TRUE(openReplayFile(*rec.world, path));
  rec.world->frame();
  rec.world->frame();
  EXPECT_EQ(rec.world->scenes().activeName(), "Replay");
  ReplayManager* recorder = ReplayManager::rm(*rec.world);
  ASSERT_NE(recorder, nullptr);
  EXPECT_TRUE(ReplayRecording::of(*recorder) == ReplayRecording::of(*source.recorder));
  EXPECT_EQ(GameplaySettings::singleton(*rec.world)->uploadGoal, 900);
}

TEST(ReplayFile, OnlyTheNewestFiftyReplaysAreKept) {
  RecordedWorld rec("file-prune");
  std::string folder = replayFolder(*rec.world);
  fs::create_directories(folder);
  // The tens of i go into the day and the ones into the second, giving 20250100-000000 up to
  // 20250105-000004, which sort by name in the order of i. Day 00 is no real date, and "{}" is no
  // readable replay: they count as replays all the same.
  for (int i = 0; i < 55; ++i) writeText(folder + "/2025010" + std::to_string(i / 10) + "-00000" +
                                             std::to_string(i % 10) + "-traitor.json", "{}");
  writeText(folder + "/notes.txt", "mine");
  std::string path = saveReplayFile(*rec.world, *rec.recorder);
  std::vector<std::string> names = filesIn(folder);
  EXPECT_EQ(names.size(), kMaxReplayFiles + 1) << "fifty replays and the other file";
  EXPECT_TRUE(std::count(names.begin(), names.end(), "notes.txt"));
  EXPECT_TRUE(std::count(names.begin(), names.end(), fs::path(path).filename().string()));
  EXPECT_FALSE(std::count(names.begin(), names.end(), "20250100-000000-traitor.json"));
  // 55 planted files and the new one make 56, six over the limit of fifty. The six lowest names
  // go, 000000 to 000005, so 000006 is the first one kept.
  EXPECT_FALSE(std::count(names.begin(), names.end(), "20250100-000005-traitor.json"));
  EXPECT_TRUE(std::count(names.begin(), names.end(), "20250100-000006-traitor.json"));
}

// Names that sort after today's (written while the clock was ahead, or
// brought from another machine) never make the replay just written the one
// that goes.
TEST(ReplayFile, TheReplayJustWrittenIsKeptWhateverTheOthersAreNamed) {
  RecordedWorld rec("file-prune-ahead");
  std::string folder = replayFolder(*rec.world);
  fs::create_directories(folder);
  // Days start at 10 to keep two digits, so the names sort in the order of i. The folder is
  // exactly full before the save, and one file has to go.
  for (size_t i = 0; i < kMaxReplayFiles; ++i)
    writeText(folder + "/209901" + std::to_string(10 + i / 10) + "-00000" + std::to_string(i % 10) + "-traitor.json",
              "{}");
  std::string path = saveReplayFile(*rec.world, *rec.recorder);
  ASSERT_FALSE(path.empty());
  std::vector<std::string> names = filesIn(folder);
  EXPECT_EQ(names.size(), kMaxReplayFiles);
  EXPECT_TRUE(std::count(names.begin(), names.end(), fs::path(path).filename().string())) << path;
  EXPECT_FALSE(std::count(names.begin(), names.end(), "20990110-000000-traitor.json")) << "the oldest other one goes";
}

TEST(ReplayFile, BadFilesAreRefusedWithAnErrorLineAndNothingChanges) {
  RecordedWorld rec("file-bad");
  nlohmann::json good = nlohmann::json::parse(R"({"format": "quorvane-replay", "version": 1, "role": "traitor",
    "recordedAt": 0, "rules": {"allowedAccusations": 3, "uploadGoal": 100, "carryLimit": 50},
    "recording": {"length": 1, "yPositionMultiplier": 2, "initialTraitorColor": "Blue",
      "movables": ["botBlue", "saboteur"], "positions": [[0, [[0, 0, 0], [1, 0, 1]]], [1, [[0, 0, 1], [1, 0, 2]]]],
      "progress": [[0, [0, 0]], [1, [5, 10]]], "uploadWarnings": [1], "accusations": [[1, 1, true]],
      "colorChanges": [[0, "Blue"]]}})");
  // The literal above names only three rules, and a missing member is refused (see
  // "rules-member-missing"), so the full set replaces them.
  good["rules"] = GameplaySettings().ToJson();
  std::string error;
  // The unchanged document has to pass first. Otherwise the cases below could be refused for a
  // reason they all share and not for the one they name.
  ASSERT_TRUE(replayFromJson(good, error)) << error;

  // Works on a copy, so the cases stay independent. Writing through a JSON pointer creates a
  // member that is not there, so a misspelt path adds something and leaves the intended value as
  // it was.
  auto with = [&](const char* pointer, nlohmann::json value) {
    nlohmann::json doc = good;
    doc[nlohmann::json::json_pointer(pointer)] = value;
    return doc.dump();
  };
  // Here the argument is a plain top-level key, not a JSON pointer. That is why the case without
  // timeLimit erases from "rules" itself.
  auto without = [&](const char* pointer) {
    nlohmann::json doc = good;
    doc.erase(pointer);
    return doc.dump();
  };
  auto deep = [&] {  // the rules' preset name, nested 100,000 arrays deep
    std::string text = with("/rules/presetName", "@");
    // The three characters replaced are the @ and its two quotes, so the name's value becomes the
    // bare arrays. The nesting is added to the text, so the test never holds a JSON value that
    // deep.
    return text.replace(text.find("\"@\""), 3, std::string(100000, '[') + std::string(100000, ']'));
  };
  struct Case {
    const char* name;
    std::string content;
    const char* says;
  };
  // Each case breaks the good document, which has length 1, two movables and the keys 0 and 1. Key
  // 5 therefore lies beyond the length, a second key 0 does not rise, and movable 9 does not
  // exist. 1001 movables and 10001 warnings are one above their limits; the samples no longer fit
  // 1001 movables either, yet the limit is what must be reported.
  const Case cases[] = {
      {"not-json", "{\"format\": \"quorvane-replay\", ", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"foreign", R"({"objects": []})", "not a replay file"},
      {"other-format", with("/format", "other-game"), "not a replay file"},
      {"newer", with("/version", 2), "newer version"},
      {"no-version", without("version"), "has no \"version\""},
      {"no-recording", without("recording"), "has no \"recording\""},
      {"unknown-kind", with("/recording/movables/1", "robot"), "not a kind"},
      {"short-sample", with("/recording/positions/1/1", nlohmann::json::array({{0, 0, 1}})),
       "one position per movable"},
      {"not-a-position", with("/recording/positions/0/1/0", nlohmann::json::array({0, 0})), "not a position"},
      {"text-number", with("/recording/progress/1/1/0", "5"), "not a finite number"},
      {"key-beyond-length", with("/recording/positions/1/0", 5), "key is not a whole number"},
      {"keys-fall", with("/recording/positions/1/0", 0), "keys do not rise"},
      {"accused-untracked", with("/recording/accusations/0/1", 9), "accusation's movable"},
      {"bad-colour", with("/recording/colorChanges/0/1", "Purple"), "not a crew colour"},
      {"bad-role", with("/role", "referee"), "\"role\""},
      {"bad-rules", with("/rules/uploadGoal", "lots"), "uploadGoal"},
      {"rules-incomplete", without("rules") + "", "has no \"rules\""},
      {"rules-member-missing", [&] { auto doc = good; doc["rules"].erase("timeLimit"); return doc.dump(); }(),
       "timeLimit"},
      {"too-many-movables", with("/recording/movables", std::vector<std::string>(1001, "botBlue")), "more than 1000"},
      {"too-many-events", with("/recording/uploadWarnings", std::vector<int>(10001, 1)), "more than 10000"},
      {"missing", "", "no such file"},
      // Counts the playback builds by: a slot per allowed accusation.
      {"accusations-beyond-any-match", with("/rules/allowedAccusations", 100000000), "\"allowedAccusations\" is"},
      {"no-upload-goal", with("/rules/uploadGoal", 0), "\"uploadGoal\" is 0"},
      {"crowd", with("/rules/greenAmount", 5000), "\"greenAmount\" is"},
      {"deeply-nested", deep(), "nested deeper than"},
  };
  ReplayRecording before = ReplayRecording::of(*rec.recorder);
  auto rulesBefore = GameplaySettings::singleton(*rec.world);
  for (const Case& c : cases) {
    std::string path = rec.world->platform().dataFolder() + "/" + c.name + ".json";
    // "missing" is the one case left unwritten, which sets it apart from "empty", whose file
    // exists with no content.
    if (std::string(c.name) != "missing") writeText(path, c.content);
    // Cleared for each case, so that the count below covers this one refusal.
    rec.log->clear();
    EXPECT_FALSE(openReplayFile(*rec.world, path)) << c.name;
    auto errors = rec.log->lines();
    ASSERT_EQ(rec.log->count(qv::LogLevel::Error), 1) << c.name;
    std::string line;
    for (const auto& l : errors)
      if (l.level == qv::LogLevel::Error) line = l.text;
    EXPECT_NE(line.find(path), std::string::npos) << c.name << ": " << line;
    EXPECT_NE(line.find(c.says), std::string::npos) << c.name << ": " << line;
    EXPECT_FALSE(rec.world->scenes().loadPending()) << c.name;
    EXPECT_TRUE(ReplayRecording::of(*rec.recorder) == before) << c.name;
    // Compares the pointers: putting equal rules in place of the old ones would fail here as well.
    EXPECT_EQ(GameplaySettings::singleton(*rec.world), rulesBefore) << c.name;
  }
}

}  // namespace
