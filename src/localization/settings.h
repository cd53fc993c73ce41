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

// The look sensitivity, kept in the stored settings under "Sensitivity".
class Settings {
 public:
  static constexpr const char* kSensitivityKey = "Sensitivity";
  static constexpr float kDefaultSensitivity = 2.f;

  // The value in force; the settings slider changes it directly.
  static float& Sensitivity(qv::World& world);
  // Reads the stored value (2 when none is stored).
  static void Laden(qv::World& world);
  // Stores the value in force.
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
