#pragma once
// The stored settings of the localization subsystem and the start-up loader
// that chooses the language before the first scene's texts start.
#include <string>
#include <vector>

#include "engine/core/component.h"

namespace qv {
class World;
}

namespace Data {

// The player's settings in the stored settings: the look sensitivity under
// "Sensitivity", the sound volume under "Volume" and the crew's patterns for
// colour-blind players under "ColourBlindCrew" (off unless stored as 1).
class Settings {
 public:
  static constexpr const char* kSensitivityKey = "Sensitivity";
  static constexpr float kDefaultSensitivity = 2.f;
  static constexpr const char* kVolumeKey = "Volume";
  static constexpr const char* kColourBlindKey = "ColourBlindCrew";

  // The values in force; the settings panel changes them directly.
  static float& Sensitivity(qv::World& world);
  static float Volume(qv::World& world);
  static bool ColourBlindCrew(qv::World& world);
  // A volume is kept in 0..1 and goes to the world's sound at once.
  static void SetVolume(qv::World& world, float volume);
  static void SetColourBlindCrew(qv::World& world, bool on);
  // Reads the stored values (sensitivity 2, full volume, no patterns when none is stored).
  static void Laden(qv::World& world);
  // Stores the values in force; one stored already is not written again.
  static void Speichern(qv::World& world);
};

// A text file shipped with the game: its name and its text.
struct TextAsset {
  std::string name;
  std::string text;
};

// Placed in the first scene. On creation, once per world: loads the
// sensitivity, writes the built-in language files into the language folder,
// loads every language file and chooses the language. Removes itself afterwards.
class EinstellungenLaden : public qv::Component {
 public:
  // The built-in language files, written as "<name>.json". In scene data the
  // field lists asset paths below the assets folder ("localization/German.json");
  // the asset's name is the file name without ".json".
  std::vector<TextAsset> defaultLanguages;

  // True once the start-up step has run in this world.
  static bool& bereitsGeladen(qv::World& world);
  // The per-user data folder + "/localization".
  static std::string LanguageFolder(qv::World& world);
  // Reads a text asset below the assets folder; false with why on failure.
  static bool ReadTextAsset(qv::World& world, const std::string& relativePath, TextAsset& out, std::string& why);
  // Every "*.json" of assets/localization, in name order.
  static std::vector<TextAsset> BuiltInLanguageAssets(qv::World& world);

  void awake() override;
  void FirstAwake();
};

}  // namespace Data
