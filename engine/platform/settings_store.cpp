/*
 * Holds typed settings in a map and mirrors them to one JSON file. The constructor loads the file
 * once; from then on reads come from memory, and a change rewrites the whole file through save().
 * With an empty path both loading and saving do nothing, so the same calls serve a store in
 * memory. There is no lock here, so calls from several threads must be kept apart by the caller.
 */
#include "engine/platform/settings_store.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/platform/files.h"
#include "engine/platform/float_text.h"
#include "engine/platform/json_read.h"
#include "engine/platform/log.h"
#include "engine/platform/log_text.h"

namespace qv {

namespace {

// The shortest text that reads back as the same float, so that 0.1f is stored
// as 0.1 and not as the double nearest to it.
nlohmann::json floatToJson(float value) { return nlohmann::json(std::strtod(floatText(value).c_str(), nullptr)); }

}  // namespace

SettingsStore::SettingsStore(std::string path, Log* log) : path_(std::move(path)), log_(log) { load(); }

void SettingsStore::warn(const std::string& text) const {
  if (log_) log_->warning(text);
}

void SettingsStore::load() {
  values_.clear();
  if (path_.empty()) return;
  std::string text, why;
  ReadResult read = readFile(path_, kMaxFileBytes, text, &why);
  // No file yet is the normal first start and gives no warning.
  if (read == ReadResult::Missing) return;
  if (read == ReadResult::Failed) {
    warn("Could not read the stored settings (" + why + "); using the defaults");
    return;
  }

  std::string damage;
  nlohmann::json doc;
  if (read == ReadResult::TooLarge) {
    damage = "larger than " + std::to_string(kMaxFileBytes) + " bytes";
  } else {
    std::string why;
    doc = parseJson(text, &why);
    // An empty file gets a plain word of its own instead of the parser's message.
    if (doc.is_discarded()) damage = text.empty() ? "empty" : why;
    else if (!doc.is_object()) damage = "not a JSON object";
  }
  if (!damage.empty()) {
    // Kept aside, so that a person can still recover what it held.
    const std::string aside = path_ + ".damaged";
    const std::string found = "The stored settings in " + path_ + " are damaged (" + damage + "); using the defaults. ";
    // Once moved, the path is free and later writes start a new file there.
    if (std::rename(path_.c_str(), aside.c_str()) == 0) {
      warn(found + "The file was moved to " + aside);
    } else {
      // Writing over it would lose the only copy: it stays, and this run's
      // settings live in memory only.
      keepsDamagedFile_ = true;
      warn(found + "The file could not be moved to " + aside + " (" + std::strerror(errno) +
           "), so it is left as it is and settings changed in this run are not stored");
    }
    return;
  }

  for (const auto& [key, value] : doc.items()) {
    if (value.is_number_integer()) {
      // The parser keeps non-negative integers as unsigned, so they are compared as such: read as
      // int64_t, 18446744073709551615 would turn into -1 and pass. 3000000000 is above 2147483647
      // and is skipped with the warning below.
      if (value.is_number_unsigned() ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                     : (value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                        value.get<int64_t>() <= std::numeric_limits<int32_t>::max())) {
        values_[key] = static_cast<int32_t>(value.get<int64_t>());
        continue;
      }
    } else if (value.is_number_float()) {
      double d = value.get<double>();
      // Converting a double beyond the float range is undefined, so 1e39 is turned away before the
      // cast.
      if (std::isfinite(d) && std::fabs(d) <= double(std::numeric_limits<float>::max())) {
        values_[key] = static_cast<float>(d);
        continue;
      }
    } else if (value.is_string()) {
      values_[key] = value.get<std::string>();
      continue;
    }
    // Reached by booleans, nulls, arrays, objects and numbers out of range. They do not enter
    // values_, so the next write leaves them out of the file.
    warn("Stored setting " + qv::quoted(key) + " in " + path_ + " has a value of an unsupported kind and is ignored");
  }
}

std::string SettingsStore::serialize() const {
  // Starts as an object so that an empty store is written as "{}"; a default JSON value would be
  // written as null, which load() treats as damage.
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : values_) {
    if (auto* i = std::get_if<int32_t>(&value)) doc[key] = *i;
    else if (auto* f = std::get_if<float>(&value)) doc[key] = floatToJson(*f);
    else doc[key] = std::get<std::string>(value);
  }
  // A float that happens to be whole is written as "2.0", so it reads back as a float.
  // Invalid UTF-8 in a stored string must not make the whole store unwritable.
  return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool SettingsStore::save() {
  if (path_.empty()) return true;
  if (keepsDamagedFile_) return false;
  std::string why;
  // The whole store is written each time, so a write that succeeds also brings in values left over
  // from one that failed.
  unsaved_ = !writeFileAtomically(path_, serialize(), &why);
  if (unsaved_ && log_) log_->error("Could not store the settings: " + why);
  return !unsaved_;
}

// Replaces the old value whatever its type. The new one stays in memory even when the write fails,
// which callers learn from unsaved().
void SettingsStore::set(const std::string& key, Value value) {
  values_[key] = std::move(value);
  save();
}

int32_t SettingsStore::getInt(const std::string& key, int32_t fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // A float is not cut down to an int: a stored 2.0 reads as the fallback.
  if (auto* i = std::get_if<int32_t>(&it->second)) return *i;
  return fallback;
}

float SettingsStore::getFloat(const std::string& key, float fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* f = std::get_if<float>(&it->second)) return *f;
  // Ints above 16777216 may be rounded: 16777217 reads as 16777216.
  if (auto* i = std::get_if<int32_t>(&it->second)) return static_cast<float>(*i);
  return fallback;
}

std::string SettingsStore::getString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return fallback;
}

void SettingsStore::setInt(const std::string& key, int32_t value) { set(key, value); }

void SettingsStore::setFloat(const std::string& key, float value) {
  // JSON has no form for NaN or infinity; they would be written as null and be skipped by the next
  // load. The value stored before stays.
  if (!std::isfinite(value)) {
    warn("Refused to store a value that is not a finite number under \"" + key + "\"");
    return;
  }
  set(key, value);
}

void SettingsStore::setString(const std::string& key, const std::string& value) { set(key, value); }

bool SettingsStore::has(const std::string& key) const { return values_.count(key) != 0; }

std::optional<SettingsStore::Value> SettingsStore::get(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

void SettingsStore::deleteKey(const std::string& key) {
  // erase() gives 0 for an absent key, which then costs no write.
  if (values_.erase(key)) save();
}

// The file is not removed but rewritten as an empty object.
void SettingsStore::deleteAll() {
  values_.clear();
  save();
}

}  // namespace qv
