/*
 * Keeps each built tile in a file of its own: a 40-byte header followed by the raw tile bytes.
 * write() fills the header from the key and the data, and read() checks it field by field, the
 * checksum last because it has to go through the whole body. The objects hold no state but the
 * folder.
 */
#include "engine/navigation/nav_cache.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/navigation/nav_geometry.h"
#include "engine/platform/files.h"

namespace qv::nav {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'N', 'A', 'V', 'T', 'I', 'L'};
// Raise this whenever Header changes, so that read() turns older files away.
constexpr uint32_t kFormat = 1;
constexpr size_t kMaxTileBytes = 256u * 1024 * 1024;

// Copied to and from the file as raw memory, so field order, sizes and the machine's byte order
// are part of the format.
struct Header {
  char magic[8];
  uint32_t format;
  uint32_t reserved;
  uint64_t key;
  uint64_t size;
  uint64_t checksum;
};
// 8 + 4 + 4 + 8 + 8 + 8 = 40, which proves there is no padding.
static_assert(sizeof(Header) == 40);

}  // namespace

std::string NavCache::pathFor(uint64_t key) const {
  // Sixteen hex digits, ".navtile" and the terminator take 25 characters.
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.navtile", static_cast<unsigned long long>(key));
  return folder_ + "/" + name;
}

CacheRead NavCache::read(uint64_t key, std::vector<uint8_t>& tileData, std::string* problem) const {
  auto damaged = [&](const std::string& why) {
    if (problem) *problem = why;
    return CacheRead::Damaged;
  };
  std::string content, error;
  switch (readFile(pathFor(key), kMaxTileBytes + sizeof(Header), content, &error)) {
    case ReadResult::Ok: break;
    case ReadResult::Missing: return CacheRead::Missing;
    case ReadResult::TooLarge: return damaged("the file is too large");
    case ReadResult::Failed: return damaged(error);
  }
  // Needed before the copy below and before the later size subtraction, which would wrap around
  // for a shorter file.
  if (content.size() < sizeof(Header)) return damaged("the file is shorter than its header");
  Header h;
  std::memcpy(&h, content.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return damaged("the file is not a navigation tile");
  if (h.format != kFormat) return damaged("the file has format " + std::to_string(h.format));
  if (h.key != key) return damaged("the file belongs to other geometry");
  if (h.size != content.size() - sizeof(Header)) return damaged("the file's length does not match its header");
  const auto* body = reinterpret_cast<const uint8_t*>(content.data() + sizeof(Header));
  if (fnv1a(body, size_t(h.size)) != h.checksum) return damaged("the file's checksum does not match");
  // The first write to tileData; after any other result the caller's vector is unchanged.
  tileData.assign(body, body + h.size);
  return CacheRead::Hit;
}

bool NavCache::write(uint64_t key, const std::vector<uint8_t>& tileData, std::string* error) const {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    if (error) *error = "could not create " + folder_ + ": " + ec.message();
    return false;
  }
  // The braces zero the reserved field, so equal input gives equal files.
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.format = kFormat;
  h.key = key;
  h.size = tileData.size();
  h.checksum = fnv1a(tileData.data(), tileData.size());
  std::string content(sizeof h + tileData.size(), '\0');
  std::memcpy(content.data(), &h, sizeof h);
  if (!tileData.empty()) std::memcpy(content.data() + sizeof h, tileData.data(), tileData.size());
  return writeFileAtomically(pathFor(key), content, error);
}

}  // namespace qv::nav
