#pragma once
// Replay files: a recording with the rules it was played under, kept as a
// versioned JSON file in <data folder>/replays/ so that a match can be watched
// again after the program has ended. Each client writes its own recording when
// the match ends; the newest kMaxReplayFiles are kept.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/math/types.h"
#include "src/replay/replay_manager.h"

namespace qv {
class World;
}
class GameplaySettings;

inline constexpr const char* kReplayFormat = "quorvane-replay";
inline constexpr int kReplayFileVersion = 1;
inline constexpr size_t kMaxReplayFiles = 50;
// Far above a long match (a 600-second match of 12 crew is about 300 KB).
inline constexpr size_t kMaxReplayFileBytes = 64u * 1024u * 1024u;
// Far above any match's crew and events; a file beyond them is refused.
inline constexpr size_t kMaxReplayMovables = 1000;
inline constexpr size_t kMaxReplayEvents = 10000;

// What the playback reads of a recorder, as a value.
struct ReplayRecording {
  BotColors initialTraitorColor = BotColors::Blue;
  int32_t lastUpdateTime = 0;
  float yPositionMultiplier = 2;
  std::vector<ReplayManager::MovableTypes> movableInfos;
  std::map<int32_t, std::vector<qv::Vec3>> positionUpdates;
  std::map<int32_t, ReplayProgress> progressUpdates;
  std::vector<int32_t> uploadWarnings;
  std::vector<Accusation> accusations;
  std::vector<ReplayColorChange> colorChanges;

  static ReplayRecording of(const ReplayManager& recorder);
  // Replaces the recorder's recording by this one.
  void applyTo(ReplayManager& recorder) const;
  bool operator==(const ReplayRecording& other) const;
};

struct ReplayFile {
  int version = kReplayFileVersion;
  std::string role;          // "traitor" or "security": whose client recorded it
  int64_t recordedAtMs = 0;  // UTC, when the match ended
  std::string gameVersion;
  std::shared_ptr<GameplaySettings> rules;  // never null in a file read back
  ReplayRecording recording;
};

nlohmann::json replayToJson(const ReplayFile& file);
// The file's content, or what is wrong with it (set in error).
std::optional<ReplayFile> replayFromJson(const nlohmann::json& doc, std::string& error);
std::optional<ReplayFile> readReplayFile(const std::string& path, std::string& error);

// "<data folder>/replays"
std::string replayFolder(qv::World& world);
// "20261223-214501-traitor.json": the UTC time of the end and the role.
std::string replayFileName(int64_t utcMs, const std::string& role);

// Writes the world's recording (with the rules in force) to the replay folder
// and keeps only the newest kMaxReplayFiles replays there, always with the one
// it wrote. Returns the file written, or "" after a warning line when it could
// not be written.
std::string saveReplayFile(qv::World& world, const ReplayManager& recorder);

// Opens the replay screen on a file: the recording goes to the world's recorder
// (made when there is none) and its rules become the rules in force. A file
// that cannot be read, is damaged, is no replay or comes from a newer version is
// an error line naming the file and what is wrong, and nothing changes.
bool openReplayFile(qv::World& world, const std::string& path);
