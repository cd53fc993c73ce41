// fuzz_json_seeds DIR: a document for each JSON reader, as the game writes it,
// and one nested to the bound, for the fuzzer to start from.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/platform/json_read.h"
#include "engine/platform/settings_store.h"
#include "src/core/gameplay_settings.h"
#include "src/localization/stringtable.h"
#include "src/replay/replay_file.h"

// Each document goes through the game's own serializer and then into DIR, so the seeds keep to
// whatever format those serializers write.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_json_seeds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  // The stream is a temporary, so each file is flushed and closed before the next write. An
  // existing file of that name is replaced.
  auto write = [&](const char* name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; };

  GameplaySettings rules;
  rules.roomName = "abc";
  write("rules.json", rules.ToJson().dump(2));
  write("language.json", Stringtable().ToJson().dump(2));

  ReplayFile replay;
  replay.role = "traitor";
  replay.rules = rules.Clone();
  ReplayRecording& r = replay.recording;
  r.lastUpdateTime = 1;
  // Two movables, so each position update below carries two positions, at times 0 and 1, ending at
  // lastUpdateTime.
  r.movableInfos = {ReplayManager::MovableTypes::botBlue, ReplayManager::MovableTypes::saboteur};
  r.positionUpdates = {{0, {{0, 0, 0}, {1, 0, 1}}}, {1, {{0, 0, 1}, {1, 0, 2}}}};
  r.progressUpdates = {{0, {0, 0}}, {1, {5, 10}}};
  r.uploadWarnings = {1};
  r.accusations = {{1, 1, true}};
  r.colorChanges = {{0, BotColors::Blue}};
  write("replay.json", replayToJson(replay).dump());

  qv::SettingsStore settings;
  settings.setString("currlang", "german");
  settings.setFloat("Sensitivity", 2.5f);
  settings.setInt("numberOfGamesPlayed", 3);
  write("settings.json", settings.serialize());

  // Opening brackets up to the bound, then as many closing ones: a bound of 3 would give [[[]]].
  write("nested.json", std::string(qv::kMaxJsonDepth, '[') + std::string(qv::kMaxJsonDepth, ']'));
  return 0;
}
