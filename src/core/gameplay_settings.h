#pragma once
// The rules of one match. Exactly one record is in force per world; readers
// take its values when they need them and keep no copy across a replacement.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {
class Log;
class World;
}  // namespace qv

class GameplaySettings {
 public:
  // Arrays are shared between clones and never changed once in a record.
  using Warnings = std::shared_ptr<const std::vector<float>>;

  std::string presetName;  // entry of the string-table group "GameplayMenu"
  int32_t allowedAccusations = 3;
  int32_t carryLimit = 1000;
  int32_t timeLimit = 600;  // seconds
  int32_t uploadGoal = 2500;
  int32_t blueAmount = 4;
  int32_t greenAmount = 4;
  int32_t yellowAmount = 4;
  bool allowHeadTurn = true;
  Warnings uploadWarnings = std::make_shared<const std::vector<float>>(std::vector<float>{0.4f, 0.8f});
  std::optional<std::string> roomName;  // the key of a private game; unset for a public one
  // Spectators may watch the private game, seeing it this many seconds late
  // (0, 10 or 30), so that one talking to the security cannot tell where the
  // traitor is now. Records without these members keep these values.
  bool allowSpectators = false;
  int32_t spectatorDelay = 10;
  static constexpr int32_t kSpectatorDelays[] = {0, 10, 30};

  std::shared_ptr<GameplaySettings> Clone() const { return std::make_shared<GameplaySettings>(*this); }

  // ---- upload warning steps ----
  int WarningStepCount() const { return uploadWarnings ? int(uploadWarnings->size()) : 0; }
  // Step i, or the unreachable 2 × uploadGoal once every step has been used.
  int WarningStep(int index) const;
  // The value a step takes after the last one: the upload never reaches it.
  int UnreachableStep() const;
  // (int)(fraction × (float)goal), formed in 32-bit float and cut toward zero.
  static int WarningStepFor(float fraction, int32_t goal);

  // ---- how the gameplay settings menu stores a chosen value ----
  enum class MenuField { AllowedAccusations, UploadGoal, TimeLimit, CarryLimit, BlueAmount, GreenAmount, YellowAmount };
  static int StoredMenuValue(MenuField field, float chosen);
  void StoreMenuValue(MenuField field, float chosen);

  // ---- what a match can be played with ----
  // The counts and amounts a record from outside (room properties, rules and
  // replay files) may hold: the ranges of the gameplay settings menu, widened
  // to stated hard limits only for the time, the goal and the carried data,
  // which tests and tools shorten or stretch. What a record asks for is built
  // or kept per unit (a display slot per accusation, a body per crew member),
  // so a value beyond these is refused, never clamped.
  struct Range {
    const char* field;
    int32_t GameplaySettings::*member;
    int32_t lowest, highest;
    const char* unit;
  };
  static constexpr Range kRanges[] = {
      {"allowedAccusations", &GameplaySettings::allowedAccusations, 1, 10, "wrong accusations"},
      {"carryLimit", &GameplaySettings::carryLimit, 1, 65536, "data units"},
      {"timeLimit", &GameplaySettings::timeLimit, 1, 3600, "seconds"},
      {"uploadGoal", &GameplaySettings::uploadGoal, 1, 65536, "data units"},
      {"blueAmount", &GameplaySettings::blueAmount, 0, 12, "blue crew members"},
      {"greenAmount", &GameplaySettings::greenAmount, 0, 12, "green crew members"},
      {"yellowAmount", &GameplaySettings::yellowAmount, 0, 12, "yellow crew members"},
      {"spectatorDelay", &GameplaySettings::spectatorDelay, 0, 30, "seconds of the spectators' delay"},
  };
  static constexpr size_t kMaxUploadWarnings = 100;
  // Why a match cannot be played by this record (the first value out of its
  // range), or "" when it can.
  std::string Unplayable() const;

  // ---- records in the game's data ----
  // The default record of the public online game.
  static std::shared_ptr<GameplaySettings> PublicDefault() { return std::make_shared<GameplaySettings>(); }
  // A record from JSON: a missing or wrong-typed member gives an error line
  // (naming source) and keeps the construction value. "roomName" is optional.
  static std::shared_ptr<GameplaySettings> FromJson(const nlohmann::json& doc, qv::Log& log,
                                                    const std::string& source);
  nlohmann::json ToJson() const;

  // ---- the record in force, per world ----
  // Never null: a world without a record gets the public default on first read.
  static std::shared_ptr<GameplaySettings> singleton(qv::World& world);
  static void setSingleton(qv::World& world, std::shared_ptr<GameplaySettings> record);
  static bool hasSingleton(qv::World& world);
};

// Rounds value to the nearest multiple of step, a quotient ending in exactly one
// half going to the even multiple.
int RoundToMultipleHalfEven(float value, int step);
// A chosen value cut toward zero; out-of-range values saturate and NaN gives 0.
int TruncateToInt(float value);

// The presets of the gameplay settings menu (assets/settings/presets.json), the
// first one shown first. A missing or broken file gives an error line and the
// default record named "PresetDefault", so the menu always has one.
std::vector<std::shared_ptr<GameplaySettings>> LoadGameplayPresets(qv::World& world);
// The tutorial's record (assets/settings/tutorial.json); the construction
// values with an error line when the file is missing or broken.
std::shared_ptr<GameplaySettings> LoadTutorialSettings(qv::World& world);
