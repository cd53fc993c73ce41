/*
 * Stores a match recording as a JSON file and brings it back for the replay scene. Saving copies
 * the ReplayManager's data into a ReplayFile, turns it into JSON, writes it and then removes the
 * oldest surplus files. Opening goes the other way: the text is parsed, a single ReplayReader
 * checks the members, and only a file that passed as a whole replaces the recorder's data and the
 * world's rules before the scene loads. Writer and reader must agree on member names, array shapes
 * and the names of kinds, colours and roles.
 */
#include "src/replay/replay_file.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/json_read.h"
#include "engine/platform/platform.h"
#include "src/core/gameplay_settings.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/crew/bot_aussehen.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Kind = ReplayManager::MovableTypes;

namespace {

// The kinds the reader accepts. A kind that is recorded but not listed here is written without
// complaint, and its file is then refused on reading.
constexpr Kind kKinds[] = {Kind::botGreen, Kind::botBlue, Kind::botYellow, Kind::saboteur, Kind::security};

Json vec3(qv::Vec3 v) { return Json::array({v.x, v.y, v.z}); }

// Reads a document member by member; the first fault is kept and every later
// read is skipped, so the caller checks once at the end.
class ReplayReader {
 public:
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The empty string means no fault, so why must have text. Keeping the first fault matters, since
  // later ones may only follow from it.
  void fail(const std::string& why) {
    if (ok()) error_ = why;
  }

  // The pointer returned points into doc and is valid only as long as doc lives. A null result
  // means a fault is already noted, so callers just skip the member.
  const Json* member(const Json& doc, const char* name, const std::string& where) {
    if (!ok()) return nullptr;
    auto it = doc.find(name);
    if (it == doc.end()) {
      fail(where + " has no \"" + name + "\"");
      return nullptr;
    }
    return &*it;
  }
  const Json* array(const Json& doc, const char* name, const std::string& where) {
    const Json* j = member(doc, name, where);
    if (j && !j->is_array()) {
      fail(where + "\"" + name + "\" is not an array");
      return nullptr;
    }
    return j;
  }
  // The limits must themselves fit in 32 bits, because the result is narrowed after the range
  // test. A number written as 3.0 is refused, as the JSON library holds it as a floating-point
  // value.
  std::optional<int32_t> integer(const Json& j, const std::string& what, int64_t lo = INT32_MIN,
                                 int64_t hi = INT32_MAX) {
    if (!ok()) return std::nullopt;
    // Unsigned values above INT64_MAX are kept out before the conversion: 2^64 - 1 would turn into
    // -1 and could pass the range test.
    if (j.is_number_integer() && !(j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(INT64_MAX))) {
      int64_t v = j.get<int64_t>();
      if (v >= lo && v <= hi) return int32_t(v);
    }
    fail(what + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return std::nullopt;
  }
  std::optional<float> number(const Json& j, const std::string& what) {
    if (!ok()) return std::nullopt;
    if (j.is_number()) {
      double v = j.get<double>();
      // The bound lies just under the largest float, about 3.4e38, so the narrowing cannot
      // overflow; 1e39 is a fine double but is refused here.
      if (std::isfinite(v) && std::fabs(v) <= 3.0e38) return float(v);
    }
    fail(what + " is not a finite number");
    return std::nullopt;
  }
  std::optional<qv::Vec3> position(const Json& j, const std::string& what) {
    if (!ok()) return std::nullopt;
    if (!j.is_array() || j.size() != 3) {
      fail(what + " is not a position [x, y, z]");
      return std::nullopt;
    }
    // After a bad coordinate the remaining calls do nothing, so one test before the dereferences
    // covers all three.
    auto x = number(j[0], what), y = number(j[1], what), z = number(j[2], what);
    if (!ok()) return std::nullopt;
    return qv::Vec3{*x, *y, *z};
  }
  std::optional<BotColors> color(const Json& j, const std::string& what) {
    if (!ok()) return std::nullopt;
    // Compares with botColorName, which replayToJson also writes with, so both directions share
    // one spelling.
    for (BotColors c : {BotColors::Blue, BotColors::Green, BotColors::Yellow})
      if (j.is_string() && j.get<std::string>() == botColorName(c)) return c;
    fail(what + " is not a crew colour (Blue, Green or Yellow)");
    return std::nullopt;
  }
  std::optional<Kind> kind(const Json& j, const std::string& what) {
    if (!ok()) return std::nullopt;
    for (Kind k : kKinds)
      if (j.is_string() && j.get<std::string>() == ReplayManager::MovableTypeName(k)) return k;
    fail(what + " is not a kind of tracked object");
    return std::nullopt;
  }
  // A [key, value] pair of a dictionary; keys rise strictly and lie in 0..length.
  const Json* keyed(const Json& pair, const std::string& what, int32_t length, int32_t& previous, int32_t& key) {
    if (!ok()) return nullptr;
    if (!pair.is_array() || pair.size() != 2) {
      fail(what + " is not a pair [key, value]");
      return nullptr;
    }
    std::optional<int32_t> k = integer(pair[0], what + " key", 0, length);
    if (!k) return nullptr;
    // Callers start previous at -1, so key 0 may come first. Keys 0, 5, 5 fail at the third pair:
    // a repeated key would otherwise add to a sample already filled.
    if (*k <= previous) {
      fail(what + " keys do not rise");
      return nullptr;
    }
    previous = key = *k;
    return &pair[1];
  }

 private:
  std::string error_;
};

// The order of reading matters: the length bounds the sample keys and warnings, and the number of
// movables sets the size of each position sample and the range of accusation indices. After a
// fault, out holds fallback values and a partial recording, so the caller must check r before
// using it.
void readRecording(const Json& doc, ReplayReader& r, ReplayRecording& out) {
  const std::string where = "the recording ";
  if (!doc.is_object()) return r.fail("the recording is not an object");
  if (const Json* j = r.member(doc, "length", where)) out.lastUpdateTime = r.integer(*j, "\"length\"", 0).value_or(0);
  if (const Json* j = r.member(doc, "yPositionMultiplier", where))
    out.yPositionMultiplier = r.number(*j, "\"yPositionMultiplier\"").value_or(2);
  if (const Json* j = r.member(doc, "initialTraitorColor", where))
    out.initialTraitorColor = r.color(*j, "\"initialTraitorColor\"").value_or(BotColors::Blue);
  if (const Json* kinds = r.array(doc, "movables", where)) {
    // Each one is a marker on the screen, each event a mark: a file may not ask for millions.
    if (kinds->size() > kMaxReplayMovables)
      r.fail("the recording tracks more than " + std::to_string(kMaxReplayMovables) + " objects");
    for (const Json& k : *kinds) out.movableInfos.push_back(r.kind(k, "a movable").value_or(Kind::botBlue));
  }
  // Looks only at size, ahead of the loops that copy the events. A missing member or one that is
  // not an array passes here and is reported by r.array below.
  for (const char* events : {"uploadWarnings", "accusations", "colorChanges"})
    if (auto it = doc.find(events); r.ok() && it != doc.end() && it->is_array() && it->size() > kMaxReplayEvents)
      r.fail(std::string("the recording has more than ") + std::to_string(kMaxReplayEvents) + " " + events);
  // Both are fixed before the samples are read, which are checked against them.
  const size_t tracked = out.movableInfos.size();
  const int32_t length = out.lastUpdateTime;

  if (const Json* samples = r.array(doc, "positions", where)) {
    int32_t previous = -1, key = 0;
    for (const Json& pair : *samples) {
      const Json* value = r.keyed(pair, "a position sample", length, previous, key);
      if (!value) break;
      // A position has no name of its own; its place in the sample ties it to the movable at the
      // same index. With 5 movables, a sample of 4 positions is refused.
      if (!value->is_array() || value->size() != tracked) {
        r.fail("the position sample " + std::to_string(key) + " has not one position per movable");
        break;
      }
      std::vector<qv::Vec3>& positions = out.positionUpdates[key];
      for (const Json& p : *value)
        positions.push_back(r.position(p, "a position of sample " + std::to_string(key)).value_or(qv::Vec3{}));
    }
  }
  if (const Json* samples = r.array(doc, "progress", where)) {
    int32_t previous = -1, key = 0;
    for (const Json& pair : *samples) {
      const Json* value = r.keyed(pair, "a progress sample", length, previous, key);
      if (!value) break;
      // A progress sample is a fixed pair whatever is tracked, for example [12, [3.5, 1]] for 3.5
      // uploaded and 1 carried at key 12.
      if (!value->is_array() || value->size() != 2) {
        r.fail("the progress sample " + std::to_string(key) + " is not [uploaded, carried]");
        break;
      }
      ReplayProgress& p = out.progressUpdates[key];
      p.uploadedData = r.number((*value)[0], "an uploaded amount").value_or(0);
      p.carryData = r.number((*value)[1], "a carried amount").value_or(0);
    }
  }
  if (const Json* warnings = r.array(doc, "uploadWarnings", where))
    for (const Json& w : *warnings)
      out.uploadWarnings.push_back(r.integer(w, "an upload warning", 0, length).value_or(0));
  if (const Json* accusations = r.array(doc, "accusations", where))
    for (const Json& a : *accusations) {
      // The shape test below works on the JSON directly and does not know of earlier faults, so
      // the loop has to stop itself.
      if (!r.ok()) break;
      if (!a.is_array() || a.size() != 3 || !a[2].is_boolean()) {
        r.fail("an accusation is not [time, movable, success]");
        break;
      }
      Accusation entry;
      entry.time = r.number(a[0], "an accusation's time").value_or(0);
      // Each index names a marker of the playback: it must be one of the tracked.
      entry.movableIndex = r.integer(a[1], "an accusation's movable", 0, int64_t(tracked) - 1).value_or(0);
      entry.success = a[2].get<bool>();
      out.accusations.push_back(entry);
    }
  if (const Json* changes = r.array(doc, "colorChanges", where))
    for (const Json& c : *changes) {
      if (!r.ok()) break;
      if (!c.is_array() || c.size() != 2) {
        r.fail("a colour change is not [time, colour]");
        break;
      }
      out.colorChanges.push_back({r.number(c[0], "a colour change's time").value_or(0),
                                  r.color(c[1], "a colour change's colour").value_or(BotColors::Blue)});
    }
  // Without movables, empty samples such as [0, []] pass the size test, since 0 equals 0. A
  // recording with neither movables nor position samples is still accepted.
  if (r.ok() && tracked == 0 && !out.positionUpdates.empty()) r.fail("the recording tracks nothing");
}

// Returns null exactly when r holds a fault, whether from an earlier member or from the rules
// themselves.
std::shared_ptr<GameplaySettings> readRules(const Json& doc, ReplayReader& r) {
  if (!r.ok()) return nullptr;
  if (!doc.is_object()) {
    r.fail("\"rules\" is not an object");
    return nullptr;
  }
  // The playback reads these; a file without them cannot be shown right.
  for (const char* name : {"allowedAccusations", "uploadGoal", "carryLimit"})
    if (const Json* j = r.member(doc, name, "the rules ")) r.integer(*j, std::string("the rules' \"") + name + "\"");
  if (!r.ok()) return nullptr;
  // FromJson reports through a log. Giving it one of its own, with its lines captured, lets an
  // error become this file's fault; lines of other levels do not stop the reading.
  qv::Log quiet("", "", false);
  auto capture = quiet.capture();
  auto rules = GameplaySettings::FromJson(doc, quiet, "rules");
  for (const qv::LogLine& line : capture->lines())
    if (line.level == qv::LogLevel::Error) {
      r.fail(line.text);
      return nullptr;
    }
  // The playback builds a slot per allowed accusation.
  if (std::string why = rules->Unplayable(); !why.empty()) {
    r.fail("the rules: " + why);
    return nullptr;
  }
  return rules;
}

// keepNewest deletes only files whose names pass this test, so other files in the folder are left
// alone. The role is not checked.
bool isReplayFileName(const std::string& name) {
  // "YYYYMMDD-HHMMSS-role.json", perhaps with "-N" before ".json".
  if (name.size() < 21 || name.compare(name.size() - 5, 5, ".json") != 0) return false;
  for (int i = 0; i < 15; ++i)
    if (i == 8 ? name[i] != '-' : !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  return name[15] == '-';
}

// justWritten stays whatever the others are named: a clock that was ahead
// once, or replays brought from another machine, sort after it.
void keepNewest(qv::World& world, const fs::path& folder, const std::string& justWritten) {
  std::error_code ec;
  std::vector<std::string> names;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && isReplayFileName(it->path().filename().string()) &&
        it->path().filename() != justWritten)
      names.push_back(it->path().filename().string());
  // The new file is not among the names, so a full list already means one too many. With a limit
  // of 3 and 3 older files, the loop below removes one, leaving 2 and the new one.
  if (names.size() < kMaxReplayFiles) return;
  // The names begin with the time, so the oldest sort first.
  std::sort(names.begin(), names.end());
  for (size_t i = 0; i + kMaxReplayFiles <= names.size(); ++i)
    if (!fs::remove(folder / names[i], ec) && ec)
      world.log().warning("Could not remove the old replay " + (folder / names[i]).string() + ": " + ec.message());
}

// These words go into the file and its name, and replayFromJson accepts no others; a new role has
// to be added there too. Game types without a case of their own count as the traitor's.
std::string roleOf(qv::World& world) {
  switch (MatchRoles::of(world).gameType) {
    case GameType::MultiplayerClient: return "security";
    case GameType::Spectator: return "spectator";
    default: return "traitor";
  }
}

}  // namespace

ReplayRecording ReplayRecording::of(const ReplayManager& m) {
  // The values are matched to the members by position, so their order must follow the declaration
  // of ReplayRecording.
  return {m.initialTraitorColor, m.lastUpdateTime, m.yPositionMultiplier, m.movableInfos, m.positionUpdates,
          m.progressUpdates,     m.uploadWarnings, m.accusations,         m.colorChanges};
}

// Replaces the recorder's data member by member, adding nothing to what it held. A field left out
// here would keep its value from the earlier recording.
void ReplayRecording::applyTo(ReplayManager& m) const {
  m.initialTraitorColor = initialTraitorColor;
  m.lastUpdateTime = lastUpdateTime;
  m.yPositionMultiplier = yPositionMultiplier;
  m.movableInfos = movableInfos;
  m.positionUpdates = positionUpdates;
  m.progressUpdates = progressUpdates;
  m.uploadWarnings = uploadWarnings;
  m.accusations = accusations;
  m.colorChanges = colorChanges;
}

// Numbers are compared exactly, without a tolerance. The calls of std::equal take both ends of
// both ranges, so containers of different length are unequal.
bool ReplayRecording::operator==(const ReplayRecording& o) const {
  auto sameProgress = [](const auto& a, const auto& b) {
    return a.first == b.first && a.second.uploadedData == b.second.uploadedData &&
           a.second.carryData == b.second.carryData;
  };
  auto sameAccusation = [](const Accusation& a, const Accusation& b) {
    return a.time == b.time && a.movableIndex == b.movableIndex && a.success == b.success;
  };
  auto sameChange = [](const ReplayColorChange& a, const ReplayColorChange& b) {
    return a.time == b.time && a.newColor == b.newColor;
  };
  return initialTraitorColor == o.initialTraitorColor && lastUpdateTime == o.lastUpdateTime &&
         yPositionMultiplier == o.yPositionMultiplier && movableInfos == o.movableInfos &&
         positionUpdates == o.positionUpdates &&
         std::equal(progressUpdates.begin(), progressUpdates.end(), o.progressUpdates.begin(),
                    o.progressUpdates.end(), sameProgress) &&
         uploadWarnings == o.uploadWarnings &&
         std::equal(accusations.begin(), accusations.end(), o.accusations.begin(), o.accusations.end(),
                    sameAccusation) &&
         std::equal(colorChanges.begin(), colorChanges.end(), o.colorChanges.begin(), o.colorChanges.end(),
                    sameChange);
}

Json replayToJson(const ReplayFile& file) {
  const ReplayRecording& rec = file.recording;
  Json movables = Json::array(), positions = Json::array(), progress = Json::array();
  for (Kind k : rec.movableInfos) movables.push_back(ReplayManager::MovableTypeName(k));
  // Samples become pairs instead of object members, because JSON object keys are strings. One
  // movable at (1, 2, 3) under key 5 gives [5, [[1.0, 2.0, 3.0]]], which keyed takes apart again.
  for (const auto& [key, sample] : rec.positionUpdates) {
    Json at = Json::array();
    for (qv::Vec3 p : sample) at.push_back(vec3(p));
    positions.push_back(Json::array({key, at}));
  }
  for (const auto& [key, p] : rec.progressUpdates)
    progress.push_back(Json::array({key, Json::array({p.uploadedData, p.carryData})}));
  Json accusations = Json::array(), changes = Json::array();
  for (const Accusation& a : rec.accusations) accusations.push_back(Json::array({a.time, a.movableIndex, a.success}));
  for (const ReplayColorChange& c : rec.colorChanges)
    changes.push_back(Json::array({c.time, botColorName(c.newColor)}));
  // The reader insists on "rules", so a file without any gets those of a default GameplaySettings.
  return Json{{"format", kReplayFormat},
              {"version", file.version},
              {"role", file.role},
              {"recordedAt", file.recordedAtMs},
              {"gameVersion", file.gameVersion},
              {"rules", file.rules ? file.rules->ToJson() : GameplaySettings().ToJson()},
              {"recording",
               {{"length", rec.lastUpdateTime},
                {"yPositionMultiplier", rec.yPositionMultiplier},
                {"initialTraitorColor", botColorName(rec.initialTraitorColor)},
                {"movables", movables},
                {"positions", positions},
                {"progress", progress},
                {"uploadWarnings", rec.uploadWarnings},
                {"accusations", accusations},
                {"colorChanges", changes}}}};
}

std::optional<ReplayFile> replayFromJson(const Json& doc, std::string& error) {
  // The test for the member must come before the access: indexing a constant JSON object with a
  // missing key is undefined.
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kReplayFormat) {
    error = "it is not a replay file";
    return std::nullopt;
  }
  ReplayReader r;
  ReplayFile file;
  if (const Json* v = r.member(doc, "version", "the file ")) file.version = r.integer(*v, "\"version\"", 1).value_or(0);
  // Checked before the other members, so that a newer format is reported as such and not as damage
  // when its members differ.
  if (r.ok() && file.version > kReplayFileVersion) {
    error = "it was written by a newer version of the game (replay version " + std::to_string(file.version) +
            "; this one reads up to " + std::to_string(kReplayFileVersion) + ")";
    return std::nullopt;
  }
  if (const Json* role = r.member(doc, "role", "the file ")) {
    if (role->is_string() && (*role == "traitor" || *role == "security" || *role == "spectator"))
      file.role = role->get<std::string>();
    else r.fail("\"role\" is not \"traitor\", \"security\" or \"spectator\"");
  }
  if (const Json* at = r.member(doc, "recordedAt", "the file ")) {
    if (at->is_number_integer()) file.recordedAtMs = at->get<int64_t>();
    else r.fail("\"recordedAt\" is not a time");
  }
  // The only optional member: if it is missing or not a string, gameVersion keeps its default and
  // the file stays readable.
  if (auto it = doc.find("gameVersion"); it != doc.end() && it->is_string()) file.gameVersion = it->get<std::string>();
  if (const Json* rules = r.member(doc, "rules", "the file ")) file.rules = readRules(*rules, r);
  if (const Json* rec = r.member(doc, "recording", "the file ")) readRecording(*rec, r, file.recording);
  // The one place the reader's result is checked. Earlier faults made the reads above do nothing,
  // and the half-filled file is dropped here.
  if (!r.ok()) {
    error = "it is damaged: " + r.error();
    return std::nullopt;
  }
  return file;
}

std::optional<ReplayFile> readReplayFile(const std::string& path, std::string& error) {
  std::string text, why;
  // The size limit applies before parsing, so an oversized file never reaches the JSON parser.
  switch (qv::readFile(path, kMaxReplayFileBytes, text, &why)) {
    case qv::ReadResult::Ok: break;
    case qv::ReadResult::Missing: error = "there is no such file"; return std::nullopt;
    case qv::ReadResult::TooLarge: error = "it is too large to be a replay"; return std::nullopt;
    case qv::ReadResult::Failed: error = "it cannot be read: " + why; return std::nullopt;
  }
  std::string notJson;
  Json doc = qv::parseJson(text, &notJson);
  // A text that is not JSON comes back as a discarded value, with the reason in notJson.
  if (doc.is_discarded()) {
    error = "it is damaged: " + notJson;
    return std::nullopt;
  }
  return replayFromJson(doc, error);
}

std::string replayFolder(qv::World& world) { return (fs::path(world.platform().dataFolder()) / "replays").string(); }

// UTC keeps the names in order of time whatever the machine's time zone, which keepNewest relies
// on when sorting. Milliseconds are cut off: 1500 with role traitor gives
// 19700101-000001-traitor.json.
std::string replayFileName(int64_t utcMs, const std::string& role) {
  std::time_t seconds = std::time_t(utcMs / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  return std::string(stamp) + "-" + role + ".json";
}

// Returns the path written, or an empty string if writing failed, which is logged as a warning and
// does not interrupt the game.
std::string saveReplayFile(qv::World& world, const ReplayManager& recorder) {
  ReplayFile file;
  file.role = roleOf(world);
  file.recordedAtMs = world.time().utcMilliseconds;
  file.gameVersion = world.platform().version();
  file.rules = GameplaySettings::singleton(world);
  file.recording = ReplayRecording::of(recorder);

  fs::path folder = replayFolder(world);
  std::error_code ec;
  // An error here is not handled on the spot: without the folder the write below fails and reports
  // it.
  fs::create_directories(folder, ec);
  std::string name = replayFileName(file.recordedAtMs, file.role);
  // Two matches ending in one second on one machine keep both files.
  for (int n = 2; fs::exists(folder / name, ec); ++n)
    name = replayFileName(file.recordedAtMs, file.role + "-" + std::to_string(n));
  std::string path = (folder / name).string(), error;
  if (!qv::writeFileAtomically(path, replayToJson(file).dump(), &error)) {
    world.log().warning("Could not write the replay " + path + ": " + error);
    return "";
  }
  world.log().info("Replay written to " + path);
  // Comes after the successful write, so a failed save costs no older replay.
  keepNewest(world, folder, name);
  return path;
}

bool openReplayFile(qv::World& world, const std::string& path) {
  std::string error;
  std::optional<ReplayFile> file = readReplayFile(path, error);
  // Settled before anything in the world changes, so a refusal leaves the recorder and the rules
  // as they were. A file that could not be read skips this test and keeps its own error.
  if (file && world.scenes().indexOf(NetworkMessages::ReplayScene) < 0) {
    error = "this game has no replay scene";
    file.reset();
  }
  if (!file) {
    world.log().error("The replay " + path + " cannot be shown: " + error);
    return false;
  }
  ReplayManager* recorder = ReplayManager::rm(world);
  if (!recorder) recorder = world.createObject("ReplayManager")->addComponent<ReplayManager>();
  // A recording still being made would overwrite what is shown.
  recorder->stopAllRoutines();
  file->recording.applyTo(*recorder);
  // The replay's rules replace the ones in force in this world, and like the recording they must
  // be in place before the scene loads.
  GameplaySettings::setSingleton(world, file->rules);
  world.log().info("Showing the replay " + path);
  // The result is that of the scene load alone; if it is false, the recording and rules have been
  // replaced all the same.
  return world.scenes().load(NetworkMessages::ReplayScene);
}
