#pragma once
// Stored settings: a small persistent key/value store (int, float, string).
// Every write is crash-safe: the whole store goes to a new file that is then
// renamed over the old one. A damaged file reads as empty, with a warning.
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

  // path "" keeps the store in memory only (tests).
  explicit SettingsStore(std::string path = "", Log* log = nullptr);

  int32_t getInt(const std::string& key, int32_t fallback = 0) const;
  float getFloat(const std::string& key, float fallback = 0.f) const;
  std::string getString(const std::string& key, const std::string& fallback = "") const;
  void setInt(const std::string& key, int32_t value);
  void setFloat(const std::string& key, float value);
  void setString(const std::string& key, const std::string& value);
  bool has(const std::string& key) const;
  void deleteKey(const std::string& key);
  void deleteAll();

  const std::string& path() const { return path_; }
  // Writes happen at once; save() is here for callers that want to be explicit.
  bool save();

 private:
  void load();
  void set(const std::string& key, Value value);

  std::string path_;
  Log* log_;
  std::map<std::string, Value> values_;
};

}  // namespace qv
