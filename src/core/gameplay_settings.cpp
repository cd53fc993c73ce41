/*
 * Turns JSON into records of match rules and back, keeps one record in force per world, and works
 * out the numbers that depend on a record. Loading runs from readDocument through FromJson, where
 * a MemberReader fills a default-built record member by member; a bad member costs a log line, not
 * the record. FromJson checks types and not ranges, so Unplayable has to be asked before a record
 * from outside is played. Warning steps are computed from uploadGoal on each call and so follow a
 * changed goal.
 */
#include "src/core/gameplay_settings.h"

#include <climits>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/world.h"
#include "engine/math/math.h"
#include "engine/platform/json_read.h"
#include "engine/platform/log_text.h"

namespace {

struct GameplaySettingsState {
  std::shared_ptr<GameplaySettings> singleton;
};

using Json = nlohmann::json;

// Reads one member, or logs why the construction value stays.
class MemberReader {
 public:
  // Keeps references to all three arguments, so a reader must not outlive the FromJson call it is
  // built in: LoadGameplayPresets passes source as a temporary string.
  MemberReader(const Json& doc, qv::Log& log, const std::string& source)
      : doc_(doc), log_(log), source_(source) {}

  void integer(const char* name, int32_t& out) {
    const Json* j = member(name);
    if (!j) return;
    if (j->is_number_integer()) {
      // An unsigned value above LLONG_MAX would wrap in get<long long>(): 18446744073709551615
      // would become -1 and pass the range check below. Pinned to LLONG_MAX, it is refused like
      // other values beyond 32 bits.
      long long v = j->is_number_unsigned() && j->get<unsigned long long>() > LLONG_MAX ? LLONG_MAX
                                                                                          : j->get<long long>();
      if (v >= INT32_MIN && v <= INT32_MAX) {
        out = int32_t(v);
        return;
      }
    }
    wrong(name, "a 32-bit whole number");
  }
  // Members added later: a record without them keeps the construction value.
  void laterBoolean(const char* name, bool& out) {
    if (doc_.contains(name)) boolean(name, out);
  }
  void laterInteger(const char* name, int32_t& out) {
    if (doc_.contains(name)) integer(name, out);
  }
  void boolean(const char* name, bool& out) {
    const Json* j = member(name);
    if (!j) return;
    if (j->is_boolean()) out = j->get<bool>();
    else wrong(name, "true or false");
  }
  void string(const char* name, std::string& out) {
    const Json* j = member(name);
    if (!j) return;
    if (j->is_string()) out = j->get<std::string>();
    else wrong(name, "a string");
  }
  void optionalString(const char* name, std::optional<std::string>& out) {
    auto it = doc_.find(name);
    if (it == doc_.end() || it->is_null()) return;
    if (it->is_string()) out = it->get<std::string>();
    else wrong(name, "a string");
  }
  void fractions(const char* name, GameplaySettings::Warnings& out) {
    const Json* j = member(name);
    if (!j) return;
    if (!j->is_array()) return wrong(name, "an array of numbers");
    std::vector<float> values;
    for (const Json& e : *j) {
      if (!e.is_number()) return wrong(name, "an array of numbers");
      float f = e.get<float>();
      if (!std::isfinite(f)) return wrong(name, "an array of finite numbers");
      values.push_back(f);
    }
    for (size_t i = 1; i < values.size(); ++i)
      if (values[i] < values[i - 1]) {
        // Steps are used in array order; a descending list reports late steps early.
        log_.warning(source_ + ": \"" + name + "\" is not in ascending order");
        break;
      }
    // Assigned only once every element has passed, so a bad entry leaves the default list whole.
    // The pointer is swapped for a new array; clones that share the old one are unaffected.
    out = std::make_shared<const std::vector<float>>(std::move(values));
  }
  // The list has to name each member FromJson reads, optional ones too, or a valid record draws
  // warnings.
  void checkUnknown(std::initializer_list<const char*> known) {
    for (auto it = doc_.begin(); it != doc_.end(); ++it) {
      bool found = false;
      for (const char* k : known) found = found || it.key() == k;
      if (!found) log_.warning(source_ + ": unknown member " + qv::quoted(it.key()) + " ignored");
    }
  }

 private:
  const Json* member(const char* name) {
    auto it = doc_.find(name);
    if (it == doc_.end()) {
      log_.error(source_ + ": member \"" + name + "\" is missing; the default value is used");
      return nullptr;
    }
    return &*it;
  }
  void wrong(const char* name, const char* expected) {
    log_.error(source_ + ": member \"" + name + "\" must be " + expected + "; the default value is used");
  }

  const Json& doc_;
  qv::Log& log_;
  const std::string& source_;
};

bool readDocument(qv::World& world, const std::string& relative, Json& out, std::string& source) {
  source = world.assetsFolder() + "/" + relative;
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    world.log().error(source + ": cannot be read");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string why;
  out = qv::parseJson(text.str(), &why);
  if (out.is_discarded()) {
    world.log().error(source + ": is " + why);
    return false;
  }
  return true;
}

}  // namespace

int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // 2147483648.0f is 2^31, one past INT_MAX, which a float cannot hold exactly. Converting a float
  // outside int's range is undefined, so both ends are cut off before the cast; 3.9 gives 3 and
  // -3.9 gives -3.
  if (value >= 2147483648.0f) return INT_MAX;
  if (value <= -2147483648.0f) return INT_MIN;
  return int(value);
}

int RoundToMultipleHalfEven(float value, int step) {
  // With step 500, 1250 gives 2.5, rounds to 2 and returns 1000, while 1750 gives 3.5, rounds to 4
  // and returns 2000. The product is formed in long long so it cannot overflow; a result beyond
  // int becomes the outermost multiple that fits, 2147483500 for 500. step must not be zero.
  long long r = (long long)qv::roundToInt(value / float(step)) * step;
  if (r > INT_MAX) return INT_MAX / step * step;
  if (r < INT_MIN) return INT_MIN / step * step;
  return int(r);
}

// A goal of 2500 with fractions 0.4 and 0.8 gives 1000 and 2000. NaN needs its own answer, since
// TruncateToInt would make it 0, a step reached at once.
int GameplaySettings::WarningStepFor(float fraction, int32_t goal) {
  float product = fraction * float(goal);
  // A step beyond the whole numbers is never reached.
  if (std::isnan(product)) return INT_MAX;
  return TruncateToInt(product);
}

int GameplaySettings::UnreachableStep() const {
  long long twice = 2LL * uploadGoal;
  if (twice > INT_MAX) return INT_MAX;
  if (twice < INT_MIN) return INT_MIN;
  return int(twice);
}

// With the default record, indexes 0, 1 and 2 give 1000, 2000 and 5000. A null list counts as zero
// steps, so the bounds check also guards the dereference.
int GameplaySettings::WarningStep(int index) const {
  if (index < 0 || index >= WarningStepCount()) return UnreachableStep();
  return WarningStepFor((*uploadWarnings)[size_t(index)], uploadGoal);
}

int GameplaySettings::StoredMenuValue(MenuField field, float chosen) {
  switch (field) {
    case MenuField::UploadGoal: return RoundToMultipleHalfEven(chosen, 500);
    // Ties go to the even multiple, so 45 and 75 seconds both store 60.
    case MenuField::TimeLimit: return RoundToMultipleHalfEven(chosen, 30);
    case MenuField::CarryLimit: return RoundToMultipleHalfEven(chosen, 100);
    case MenuField::AllowedAccusations:
    case MenuField::BlueAmount:
    case MenuField::GreenAmount:
    case MenuField::YellowAmount: return TruncateToInt(chosen);
  }
  return TruncateToInt(chosen);
}

// Writes without a range check and into this record itself, so each holder of the same pointer
// sees the change; edit a Clone() to keep the original.
void GameplaySettings::StoreMenuValue(MenuField field, float chosen) {
  int v = StoredMenuValue(field, chosen);
  switch (field) {
    case MenuField::AllowedAccusations: allowedAccusations = v; break;
    case MenuField::UploadGoal: uploadGoal = v; break;
    case MenuField::TimeLimit: timeLimit = v; break;
    case MenuField::CarryLimit: carryLimit = v; break;
    case MenuField::BlueAmount: blueAmount = v; break;
    case MenuField::GreenAmount: greenAmount = v; break;
    case MenuField::YellowAmount: yellowAmount = v; break;
  }
}

// Ranges are tested in kRanges order through member pointers, so a new limit needs just a table
// row. For the warnings the count alone is tested: 100 steps pass, 101 do not.
std::string GameplaySettings::Unplayable() const {
  for (const Range& r : kRanges) {
    int32_t v = this->*r.member;
    if (v < r.lowest || v > r.highest)
      return "\"" + std::string(r.field) + "\" is " + std::to_string(v) + ", outside the " + std::to_string(r.lowest) +
             " to " + std::to_string(r.highest) + " " + r.unit + " a match allows";
  }
  if (WarningStepCount() > int(kMaxUploadWarnings))
    return "\"uploadWarnings\" holds " + std::to_string(WarningStepCount()) + " steps, more than the " +
           std::to_string(kMaxUploadWarnings) + " a match allows";
  return "";
}

std::shared_ptr<GameplaySettings> GameplaySettings::FromJson(const nlohmann::json& doc, qv::Log& log,
                                                             const std::string& source) {
  auto record = std::make_shared<GameplaySettings>();
  // Stops here for arrays and plain values: they have no members to look up, and checkUnknown's
  // key() throws on an array's elements.
  if (!doc.is_object()) {
    log.error(source + ": a settings record must be a JSON object; the default values are used");
    return record;
  }
  MemberReader r(doc, log, source);
  r.string("presetName", record->presetName);
  r.integer("allowedAccusations", record->allowedAccusations);
  r.integer("carryLimit", record->carryLimit);
  r.integer("timeLimit", record->timeLimit);
  r.integer("uploadGoal", record->uploadGoal);
  r.integer("blueAmount", record->blueAmount);
  r.integer("greenAmount", record->greenAmount);
  r.integer("yellowAmount", record->yellowAmount);
  r.boolean("allowHeadTurn", record->allowHeadTurn);
  r.fractions("uploadWarnings", record->uploadWarnings);
  r.optionalString("roomName", record->roomName);
  r.laterBoolean("allowSpectators", record->allowSpectators);
  r.laterInteger("spectatorDelay", record->spectatorDelay);
  r.checkUnknown({"presetName", "allowedAccusations", "carryLimit", "timeLimit", "uploadGoal", "blueAmount",
                  "greenAmount", "yellowAmount", "allowHeadTurn", "uploadWarnings", "roomName", "allowSpectators",
                  "spectatorDelay"});
  return record;
}

// Writes what FromJson can read back without an error line: a null warning list goes out as an
// empty array because the member is required, and roomName is left out when unset.
nlohmann::json GameplaySettings::ToJson() const {
  Json j = {{"presetName", presetName},   {"allowedAccusations", allowedAccusations},
            {"carryLimit", carryLimit},   {"timeLimit", timeLimit},
            {"uploadGoal", uploadGoal},   {"blueAmount", blueAmount},
            {"greenAmount", greenAmount}, {"yellowAmount", yellowAmount},
            {"allowHeadTurn", allowHeadTurn}, {"allowSpectators", allowSpectators},
            {"spectatorDelay", spectatorDelay}};
  j["uploadWarnings"] = uploadWarnings ? *uploadWarnings : std::vector<float>{};
  if (roomName) j["roomName"] = *roomName;
  return j;
}

std::shared_ptr<GameplaySettings> GameplaySettings::singleton(qv::World& world) {
  auto& state = world.state<GameplaySettingsState>();
  if (!state.singleton) state.singleton = PublicDefault();
  return state.singleton;
}

// A null record empties the slot, and the next singleton() call then installs the public default.
void GameplaySettings::setSingleton(qv::World& world, std::shared_ptr<GameplaySettings> record) {
  world.state<GameplaySettingsState>().singleton = std::move(record);
}

// Looks without creating, so asking does not install a default as singleton() does.
bool GameplaySettings::hasSingleton(qv::World& world) {
  auto* state = world.findState<GameplaySettingsState>();
  return state && state->singleton;
}

std::vector<std::shared_ptr<GameplaySettings>> LoadGameplayPresets(qv::World& world) {
  std::vector<std::shared_ptr<GameplaySettings>> presets;
  Json doc;
  std::string source;
  if (readDocument(world, "settings/presets.json", doc, source)) {
    if (!doc.is_array()) {
      world.log().error(source + ": must be a JSON array of settings records");
    } else {
      for (size_t i = 0; i < doc.size(); ++i)
        presets.push_back(GameplaySettings::FromJson(doc[i], world.log(), source + " [" + std::to_string(i) + "]"));
    }
  }
  // Covers an unreadable file, a document that is not an array and an empty array alike.
  if (presets.empty()) {
    world.log().error(source + ": no presets; the default record is offered instead");
    auto fallback = GameplaySettings::PublicDefault();
    fallback->presetName = "PresetDefault";
    presets.push_back(fallback);
  }
  return presets;
}

std::shared_ptr<GameplaySettings> LoadTutorialSettings(qv::World& world) {
  Json doc;
  std::string source;
  if (!readDocument(world, "settings/tutorial.json", doc, source)) return std::make_shared<GameplaySettings>();
  return GameplaySettings::FromJson(doc, world.log(), source);
}
