/*
 * Finds, parses and switches the text tables of a world. A load passes each file through
 * FromFileText and ApplyJson into a table, AddLanguage registers it under its lower-case language,
 * and SetLanguage then puts one of the registered tables in force and runs the listeners. All of
 * this shares the world's LocalizationState, whose tables are const behind shared pointers: a
 * change swaps the pointer and leaves the old table as it was. The group loops here are expanded
 * from the header's entry lists, so an added entry is looked up, read and written without a change
 * in this file.
 */
#include "src/localization/stringtable.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/core/world.h"
#include "engine/platform/files.h"
#include "engine/platform/json_read.h"
#include "src/localization/localization_state.h"

namespace {

LocalizationState& state(qv::World& world) { return world.state<LocalizationState>(); }

// Drops the listeners whose owner is gone and notes how many remain, the base from which
// OnLanguageChanged works out its next clearing.
void forgetGoneListeners(LocalizationState& s) {
  std::erase_if(s.languageListeners, [](const LocalizationState::LanguageListener& l) { return !l.owner; });
  s.listenersAfterClearing = s.languageListeners.size();
}

constexpr const char* kGroupNames[] = {
#define QV_GROUP_NAME(Group, member, Class, ENTRIES) #Group,
    QV_STRINGTABLE_GROUPS(QV_GROUP_NAME)
#undef QV_GROUP_NAME
};

bool isGroupName(std::string_view name) {
  for (const char* g : kGroupNames)
    if (name == g) return true;
  return false;
}

}  // namespace

// ---------------------------------------------------------------- accessors

#define QV_GROUP_ACCESSOR(Group, member, Class, ENTRIES) \
  const Class& Stringtable::Group(qv::World& world) { return state(world).current->member; }
// The references handed out point into the current table, so they last only as long as something
// still holds that table.
QV_STRINGTABLE_GROUPS(QV_GROUP_ACCESSOR)
#undef QV_GROUP_ACCESSOR

const std::string& Stringtable::Language(qv::World& world) { return state(world).current->language; }
int32_t Stringtable::StringtableVersion(qv::World& world) { return state(world).current->stringtableVersion; }
const Stringtable& Stringtable::Current(qv::World& world) { return *state(world).current; }

const std::map<std::string, std::shared_ptr<const Stringtable>>& Stringtable::Languages(qv::World& world) {
  return state(world).languages;
}

// ---------------------------------------------------------------- lookup

const std::string* Stringtable::Find(std::string_view group, std::string_view entry) const {
  const std::string* found = nullptr;
  // The visit cannot stop early, so the flag keeps the first match. The pointer leads into this
  // table and lives no longer than it.
  ForEachEntry([&](const char* groupName, const char*, const char* entryName, const char*, const std::string& text) {
    if (!found && group == groupName && entry == entryName) found = &text;
  });
  return found;
}

std::string Stringtable::GetByName(qv::World& world, const std::string& group, const std::string& text,
                                   std::string_view context) {
  // Checked apart from the entry so that the log tells a wrong group from a wrong entry.
  // "Tips.Foo" passes here, fails in Find and comes back as "Foo".
  if (!isGroupName(group)) {
    world.log().error("Could not find group " + group + " in Stringtable. Fallback: " + text, context);
    return text;
  }
  const std::string* found = Current(world).Find(group, text);
  if (!found) {
    world.log().error("Could not find string " + text + " in group " + group + ". Fallback: " + text, context);
    return text;
  }
  return *found;
}

// ---------------------------------------------------------------- file format

std::string Stringtable::ApplyJson(const nlohmann::json& doc) {
  if (!doc.is_object()) return "the file does not hold a JSON object";
  Stringtable table = *this;  // applied whole or not at all

// Only known names are looked up, so unknown members are ignored and absent ones keep their text.
// A null counts as present and refuses the file.
#define QV_APPLY_ENTRY(Entry, field, text)                                            \
  if (auto it = members.find(#field); it != members.end()) {                          \
    if (!it->is_string()) return "\"" + groupField + "." #field "\" is not a string"; \
    target.field = it->get<std::string>();                                            \
  }
#define QV_APPLY_GROUP(Group, member, Class, ENTRIES)                       \
  if (auto found = doc.find(#member); found != doc.end()) {                 \
    const std::string groupField = #member;                                 \
    if (!found->is_object()) return "\"" + groupField + "\" is not an object"; \
    const nlohmann::json& members = *found;                                 \
    Class& target = table.member;                                           \
    ENTRIES(QV_APPLY_ENTRY)                                                 \
  }
  QV_STRINGTABLE_GROUPS(QV_APPLY_GROUP)
#undef QV_APPLY_GROUP
#undef QV_APPLY_ENTRY

  if (auto it = doc.find("language"); it != doc.end()) {
    if (!it->is_string()) return "\"language\" is not a string";
    table.language = it->get<std::string>();
  }
  if (auto it = doc.find("stringtableVersion"); it != doc.end()) {
    // Unsigned values are compared as uint64_t first, since one above the int64_t range would not
    // survive the signed read. 2147483647 passes, 2147483648 does not, and 3.0 is refused as a
    // floating-point number.
    const bool fits = it->is_number_unsigned()
                          ? it->get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                          : it->is_number_integer() && it->get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                it->get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) return "\"stringtableVersion\" is not a 32-bit integer";
    table.stringtableVersion = static_cast<int32_t>(it->get<int64_t>());
  }
  *this = std::move(table);
  return "";
}

std::string Stringtable::FromFileText(std::string_view text, Stringtable& out) {
  if (text.size() > kMaxFileBytes) return "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes";
  if (!qv::isValidUtf8(text)) return "the file is not UTF-8 text";
  std::string notJson;
  nlohmann::json doc = qv::parseJson(text, &notJson);
  if (doc.is_discarded()) return "the file is " + notJson;
  // Starts from the built-in texts, so a partial translation shows English for the rest. out is
  // assigned only on success.
  Stringtable table;
  std::string why = table.ApplyJson(doc);
  if (why.empty()) out = std::move(table);
  return why;
}

nlohmann::json Stringtable::ToJson() const {
  nlohmann::json doc = nlohmann::json::object();
  ForEachEntry([&](const char*, const char* groupField, const char*, const char* entryField, const std::string& text) {
    // Indexing creates the group's object at its first entry.
    doc[groupField][entryField] = text;
  });
  doc["language"] = language;
  doc["stringtableVersion"] = stringtableVersion;
  return doc;
}

// ---------------------------------------------------------------- languages

void Stringtable::AddLanguage(qv::World& world, Stringtable newLanguage) {
  auto& languages = state(world).languages;
  const std::string key = toLowerCase(newLanguage.language);
  auto it = languages.find(key);
  if (it == languages.end()) {
    languages.emplace(key, std::make_shared<const Stringtable>(std::move(newLanguage)));
    return;
  }
  // The built-in table is version 2 under "default": a file for "default" replaces it with version
  // 3 but is turned away with 2. Only the map's pointer changes; a table in force stays so until
  // SetLanguage.
  if (it->second->stringtableVersion < newLanguage.stringtableVersion) {
    // Read before the move below empties newLanguage.
    const int32_t version = newLanguage.stringtableVersion;
    it->second = std::make_shared<const Stringtable>(std::move(newLanguage));
    world.log().info("Updated " + key + " to version " + std::to_string(version));
    return;
  }
  world.log().error("Language " + newLanguage.language + " already exists and won't be added");
}

void Stringtable::SetLanguage(qv::World& world, const std::string& language) {
  auto& s = state(world);
  // The keys are lower case, so "German" finds nothing here where "german" would.
  auto it = s.languages.find(language);
  // Holding the old table keeps its address from being reused, which the comparison below relies
  // on. The fallback is a new table each time, so it always counts as a change.
  std::shared_ptr<const Stringtable> before = s.current;
  s.current = it != s.languages.end() ? it->second : std::make_shared<const Stringtable>();
  world.settings().setString(curLangPlayerPref, toLowerCase(s.current->language));
  if (s.current == before) return;
  forgetGoneListeners(s);
  // A rewrite may add listeners (a text that makes another); they wait for the next change.
  auto listeners = s.languageListeners;
  // The owner is tested again because an earlier rewrite in this loop may have ended it. s.current
  // is already the new table, so rewrites read the new texts.
  for (const auto& l : listeners)
    if (l.owner) l.rewrite();
}

void Stringtable::OnLanguageChanged(qv::Component& owner, std::function<void()> rewrite) {
  LocalizationState& s = state(owner.world());
  // Scenes come and go without a language change: their listeners are let go
  // whenever the list has doubled since it was last cleared.
  if (s.languageListeners.size() >= 2 * s.listenersAfterClearing + 16) forgetGoneListeners(s);
  // With 10 listeners left after a clearing, the next comes once the list holds 36; the constant
  // 16 spares short lists a sweep at every registration.
  s.languageListeners.push_back({&owner, std::move(rewrite)});
}

void Stringtable::LoadFileList(qv::World& world, const std::vector<std::string>& files) {
  state(world).languages.clear();
  // Registered before the files, so "default" is there even when no file loads.
  AddLanguage(world, Stringtable());

  for (const std::string& path : files) {
    // The length test comes first because size() - 9 would wrap around for a shorter path.
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, ".DS_Store") == 0) continue;
    // Another instance sharing the data folder may be writing a built-in file.
    if (qv::isAtomicWriteTemporary(path)) continue;
    std::string text, why;
    Stringtable table;
    const qv::ReadResult read = qv::readFile(path, kMaxFileBytes, text, &why);
    if (read == qv::ReadResult::Missing) why = "the file does not exist";
    else if (read == qv::ReadResult::Ok) why = FromFileText(text, table);
    // An empty why is the sign of success; a read that failed otherwise keeps the reason readFile
    // gave.
    if (!why.empty()) {
      world.log().error("Error while loading language file " + path + ": " + why);
      continue;
    }
    AddLanguage(world, std::move(table));
  }

  const std::string device = toLowerCase(world.platform().deviceLanguage());
  // The device's language counts only while no choice is stored, and SetLanguage stores one at
  // once.
  SetLanguage(world, world.settings().getString(curLangPlayerPref, device));
}

void Stringtable::LoadFiles(qv::World& world, const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  std::error_code ec;
  fs::directory_iterator it(directory, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Uses its own error code so that a failed type query does not end the listing.
    if (it->is_directory(typeError)) continue;  // no recursion into sub-folders
    files.push_back(it->path().string());
  }
  if (ec) world.log().error("Could not list the language folder " + directory + ": " + ec.message());
  // Runs even after a listing error, with the files found so far, so that a table is always
  // chosen. The listing order is unspecified, so of two files with the same language and version
  // either may win.
  LoadFileList(world, files);
}
