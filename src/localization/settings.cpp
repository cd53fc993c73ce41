#include "src/localization/settings.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <system_error>
#include <type_traits>
#include <variant>

#include "engine/audio/audio_system.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/settings_store.h"
#include "src/localization/localization_state.h"
#include "src/localization/stringtable.h"

namespace Data {

namespace {

constexpr const char* kLanguageFolderName = "localization";

// A built-in file's name becomes a file name in the language folder: it must
// stay a plain name there.
bool isPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Each write of the store is a whole new file flushed to the disk (and, in the
// browser, copied into its storage), and the settings are stored each time the
// pause menu opens: a value stored already is not written again. True when it wrote.
template <class T>
bool storeIfChanged(qv::SettingsStore& store, const char* key, T value) {
  const std::optional<qv::SettingsStore::Value> stored = store.get(key);
  const T* same = stored ? std::get_if<T>(&*stored) : nullptr;
  if (same && *same == value) return false;
  if constexpr (std::is_same_v<T, float>) store.setFloat(key, value);
  else store.setInt(key, value);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- Settings

float& Settings::Sensitivity(qv::World& world) { return world.state<LocalizationState>().sensitivity; }

float Settings::Volume(qv::World& world) { return world.state<LocalizationState>().volume; }

bool Settings::ColourBlindCrew(qv::World& world) { return world.state<LocalizationState>().colourBlindCrew; }

void Settings::SetVolume(qv::World& world, float volume) {
  // A hand-edited store may hold anything a float can.
  const float kept = std::isfinite(volume) ? std::clamp(volume, 0.f, 1.f) : 1.f;
  world.state<LocalizationState>().volume = kept;
  qv::AudioSystem::of(world).volume = kept;
}

void Settings::SetColourBlindCrew(qv::World& world, bool on) { world.state<LocalizationState>().colourBlindCrew = on; }

void Settings::Laden(qv::World& world) {
  const float stored = world.settings().getFloat(kSensitivityKey, kDefaultSensitivity);
  // A hand-edited store may hold anything a float can: zero freezes the view, NaN poisons it.
  if (std::isfinite(stored) && stored > 0.f) {
    Sensitivity(world) = stored;
  } else {
    Sensitivity(world) = kDefaultSensitivity;
    world.log().warning("The stored \"" + std::string(kSensitivityKey) + "\" is not a positive number; using " +
                        std::to_string(int(kDefaultSensitivity)));
  }
  SetVolume(world, world.settings().getFloat(kVolumeKey, 1.f));
  SetColourBlindCrew(world, world.settings().getInt(kColourBlindKey, 0) == 1);
}

void Settings::Speichern(qv::World& world) {
  qv::SettingsStore& store = world.settings();
  bool wrote = storeIfChanged(store, kSensitivityKey, Sensitivity(world));
  wrote |= storeIfChanged(store, kVolumeKey, Volume(world));
  wrote |= storeIfChanged(store, kColourBlindKey, int32_t(ColourBlindCrew(world) ? 1 : 0));
  // Held already, but not by the file: an earlier write failed.
  if (!wrote && store.unsaved()) store.save();
}

// ---------------------------------------------------------------- EinstellungenLaden

bool& EinstellungenLaden::bereitsGeladen(qv::World& world) { return world.state<LocalizationState>().bereitsGeladen; }

std::string EinstellungenLaden::LanguageFolder(qv::World& world) {
  return world.platform().dataFolder() + "/" + kLanguageFolderName;
}

bool EinstellungenLaden::ReadTextAsset(qv::World& world, const std::string& relativePath, TextAsset& out,
                                       std::string& why) {
  namespace fs = std::filesystem;
  const fs::path relative(relativePath);
  // Scene data names assets; it must not reach outside the assets folder.
  if (relativePath.empty() || relative.is_absolute() ||
      std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; })) {
    why = "\"" + relativePath + "\" is not a path inside the assets folder";
    return false;
  }
  const std::string path = world.assetsFolder() + "/" + relativePath;
  std::string text;
  // A missing file gets its own message here; for other failures the reason that readFile put into
  // why is passed on.
  switch (qv::readFile(path, Stringtable::kMaxFileBytes, text, &why)) {
    case qv::ReadResult::Ok: break;
    case qv::ReadResult::Missing: why = "the asset " + path + " does not exist"; return false;
    default: return false;
  }
  // Only a .json ending is removed, since FirstAwake appends it again: "localization/German.json"
  // becomes "German", while "notes.txt" keeps its full name.
  out.name = relative.extension() == ".json" ? relative.stem().string() : relative.filename().string();
  out.text = std::move(text);
  return true;
}

std::vector<TextAsset> EinstellungenLaden::BuiltInLanguageAssets(qv::World& world) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code forms end the loop instead of throwing, so a folder that cannot be opened gives
  // an empty list.
  for (fs::directory_iterator it(world.assetsFolder() + "/" + kLanguageFolderName, ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().extension() == ".json") names.push_back(it->path().filename().string());
  // Directory iteration has no defined order; sorting makes the list the same on every run.
  std::sort(names.begin(), names.end());
  std::vector<TextAsset> assets;
  for (const auto& name : names) {
    TextAsset asset;
    std::string why;
    if (ReadTextAsset(world, std::string(kLanguageFolderName) + "/" + name, asset, why)) assets.push_back(asset);
    else world.log().error("Could not read the language asset " + name + ": " + why);
  }
  return assets;
}

void EinstellungenLaden::awake() {
  bool& done = bereitsGeladen(world());
  if (!done) {
    // Set before the work starts, so a first run that fails is not repeated by a later loader in
    // the same world.
    done = true;
    FirstAwake();
  }
  // Later scenes that hold the loader (the main menu after a match) do nothing.
  world().destroy(this);
}

void EinstellungenLaden::FirstAwake() {
  qv::World& w = world();
  // Loaded first, so that the stored sensitivity applies even if the language steps below end
  // early.
  Settings::Laden(w);

  const std::string folder = LanguageFolder(w);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder)) {
    w.log().error("Could not create the language folder " + folder + (ec ? ": " + ec.message() : std::string()),
                  object().name());
    return;
  }
  for (const TextAsset& asset : defaultLanguages) {
    const std::string path = folder + "/" + asset.name + ".json";
    std::string why = isPlainFileName(asset.name) ? std::string() : "the asset name is not a plain file name";
    // The first asset that cannot be written ends the step: later assets are not written and no
    // folder is loaded, so the table already in force stays.
    if (why.empty() && qv::writeFileAtomically(path, asset.text, &why)) continue;
    w.log().error("Could not write the language file " + path + ": " + why, object().name());
    return;
  }
  Stringtable::LoadFiles(w, folder);
}

}  // namespace Data
