#pragma once
// Built navigation tiles kept in the per-user data folder, one file per input
// hash. A file is trusted only when its header, key, length and checksum all
// match; anything else counts as damaged and is rebuilt.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::nav {

enum class CacheRead { Hit, Missing, Damaged };

class NavCache {
 public:
  explicit NavCache(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string pathFor(uint64_t key) const;

  // On Damaged, problem says what was wrong.
  CacheRead read(uint64_t key, std::vector<uint8_t>& tileData, std::string* problem = nullptr) const;
  // Writes crash-safely (new file renamed over the old one).
  bool write(uint64_t key, const std::vector<uint8_t>& tileData, std::string* error = nullptr) const;

 private:
  std::string folder_;
};

}  // namespace qv::nav
