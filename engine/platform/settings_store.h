#pragma once
// Stored settings: a small persistent key/value store (int, float, string).
// Every write is crash-safe: the whole store goes to a new file that is then
// renamed over the old one. A damaged file reads as empty, with a warning; it is
// kept beside the store as "<file>.damaged" and the next write starts afresh.
// When it cannot be moved aside (a read-only folder), it stays where it is and
// nothing is written over it in this run: the store lives in memory only.
//
// The file is one JSON object: integers are ints, numbers with a fraction are
// floats, strings are strings; members of any other kind are skipped.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace qv {

class Log;

class SettingsStore {
 public:
  using Value = std::variant<int32_t, float, std::string>;

  static constexpr size_t kMaxFileBytes = 1024 * 1024;

  // path "" keeps the store in memory only (tests).
  explicit SettingsStore(std::string path = "", Log* log = nullptr);

  // A key of another type reads as the fallback, except that an int reads as
  // a float (a hand-edited "2" for a float setting).
  int32_t getInt(const std::string& key, int32_t fallback = 0) const;
  float getFloat(const std::string& key, float fallback = 0.f) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  void setInt(const std::string& key, int32_t value);
  void setFloat(const std::string& key, float value);  // a value that is not finite is refused
  void setString(const std::string& key, const std::string& value);
  bool has(const std::string& key) const;
  std::optional<Value> get(const std::string& key) const;
  void deleteKey(const std::string& key);
  void deleteAll();

  const std::string& path() const { return path_; }
  // Writes happen at once; save() is here for callers that want to be explicit.
  // False when the file could not be written, or is a damaged one kept in place.
  bool save();
  // Values that the file does not hold: its last write failed.
  bool unsaved() const { return unsaved_; }

  // The whole store as the file holds it.
  std::string serialize() const;

 private:
  void load();
  void set(const std::string& key, Value value);
  void warn(const std::string& text) const;

  std::string path_;
  Log* log_;
  std::map<std::string, Value> values_;
  bool keepsDamagedFile_ = false;  // a damaged file that could not be moved aside
  bool unsaved_ = false;
};

}  // namespace qv
