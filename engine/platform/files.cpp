/*
 * Replaces whole files by way of a flushed temporary and a rename, reads files under a size limit,
 * and checks UTF-8 one sequence at a time. The write path collects the first failure in one
 * string, and that string decides between renaming the temporary and removing it. Reading trusts
 * the bytes actually received over the size reported by the file system. The functions share no
 * state, but the temporary's suffix and the test that recognises it must agree on their form.
 */
#include "engine/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/platform/storage.h"

namespace qv {

namespace {

std::string describeErrno(const std::string& what, const std::string& path) {
  // Reads errno, so it must run before a cleanup call such as close or unlink can overwrite it.
  return what + " " + path + ": " + std::strerror(errno);
}

bool writeAll(int fd, std::string_view content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    // A write may take only part: if 4 of 10 bytes go out, the loop resumes at byte 4 with 6 left.
    // On failure errno is left for the caller's message.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Makes the rename itself durable.
void syncFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Ignored, since the rename has already taken effect by the time this runs.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, std::string* error) {
  namespace fs = std::filesystem;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (path.empty()) return fail("no file name");
  fs::path target(path);
  std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");

  // A unique name in the same folder: rename is atomic only within one file system.
  std::vector<char> tempName(path.begin(), path.end());
  const char suffix[] = ".tmp-XXXXXX";  // isAtomicWriteTemporary knows this form
  // mkostemp overwrites the X characters in place, so it needs a writable, terminated buffer.
  tempName.insert(tempName.end(), suffix, suffix + sizeof(suffix));  // includes the terminator
  int fd = ::mkostemp(tempName.data(), O_CLOEXEC);
  if (fd < 0) return fail(describeErrno("Could not create a file next to", path));
  const std::string temp(tempName.data());

  // Stays empty while all goes well. The first failure skips the later steps of the chain, yet the
  // descriptor is still closed, and a close error doesn't replace an earlier reason.
  std::string why;
  if (!writeAll(fd, content)) why = describeErrno("Could not write", temp);
  else if (::fsync(fd) != 0) why = describeErrno("Could not flush", temp);
  // mkostemp creates the file as 0600; settings and language files are ordinary files.
  else if (::fchmod(fd, 0644) != 0) why = describeErrno("Could not set the mode of", temp);
  if (::close(fd) != 0 && why.empty()) why = describeErrno("Could not close", temp);
  // Comes after the flush, so that path can't come to name content that has not reached the disk.
  if (why.empty() && ::rename(temp.c_str(), path.c_str()) != 0) why = describeErrno("Could not replace", path);
  if (!why.empty()) {
    ::unlink(temp.c_str());
    return fail(why);
  }
  syncFolder(folder);
  flushStorage();
  return true;
}

ReadResult readFile(const std::string& path, size_t maxBytes, std::string& out, std::string* error) {
  // Leaves out empty for every result but Ok.
  out.clear();
  // Non-blocking, so that a FIFO in place of a file cannot hang the reader.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return ReadResult::Missing;
    if (error) *error = describeErrno("Could not open", path);
    return ReadResult::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (error) *error = path + " is not a regular file";
    ::close(fd);
    return ReadResult::Failed;
  }
  // Read at most one byte beyond the limit: the size on disk may change meanwhile.
  std::string data;
  // The extra byte lets an unchanged file end on a zero-length read without growing the buffer:
  // 100 bytes with a limit of 1000 get 101. A 5000-byte file gets 1001, enough to prove it too
  // large.
  data.resize(std::min<size_t>(size_t(st.st_size), maxBytes) + 1);
  size_t used = 0;
  for (;;) {
    if (used == data.size()) {
      // A full buffer of maxBytes + 1 already settles the answer; otherwise the file has grown
      // since fstat and the buffer doubles up to that cap.
      if (data.size() > maxBytes) break;
      data.resize(std::min(data.size() * 2, maxBytes + 1));
    }
    ssize_t n = ::read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error) *error = describeErrno("Could not read", path);
      ::close(fd);
      return ReadResult::Failed;
    }
    if (n == 0) break;
    used += size_t(n);
  }
  ::close(fd);
  if (used > maxBytes) {
    if (error) *error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
    return ReadResult::TooLarge;
  }
  data.resize(used);
  out = std::move(data);
  return ReadResult::Ok;
}

// Example: E2 82 AC has a three-byte lead, so extra is 2 and cp starts at 2; the next bytes make
// it 0x82, then 0x20AC. That is at least 0x800, so the result is 3.
size_t utf8SequenceAt(std::string_view text, size_t i, uint32_t* codePoint) {
  const size_t n = text.size();
  if (i >= n) return 0;
  unsigned char c = static_cast<unsigned char>(text[i]);
  int extra;
  uint32_t cp;
  if (c < 0x80) { extra = 0; cp = c; }
  else if ((c & 0xE0) == 0xC0) { extra = 1; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { extra = 2; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { extra = 3; cp = c & 0x07; }
  else return 0;
  // Cut off by the end of the text. The subtraction can't wrap because i < n here.
  if (n - i <= size_t(extra)) return 0;
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(text[i + size_t(k)]);
    if ((cc & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (cc & 0x3F);
  }
  static constexpr uint32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
  // C0 80 decodes to 0, below the two-byte minimum of 0x80, and is refused as overlong.
  if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (codePoint) *codePoint = cp;
  return size_t(extra) + 1;
}

bool isValidUtf8(std::string_view text) {
  // Empty text passes, as there is no sequence to fail.
  for (size_t i = 0; i < text.size();) {
    size_t length = utf8SequenceAt(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool isAtomicWriteTemporary(std::string_view path) {
  constexpr std::string_view marker = ".tmp-";
  constexpr size_t randomPart = 6;
  // Requires at least one character before the marker, 12 in all, and keeps the subtraction below
  // from wrapping. In "a.tmp-Ab12Cd" the marker is read at index 1; the last six characters may be
  // anything.
  if (path.size() < marker.size() + randomPart + 1) return false;
  return path.substr(path.size() - randomPart - marker.size(), marker.size()) == marker;
}

}  // namespace qv
