#include "engine/net/transport/block_pool.h"

#include <array>
#include <cstdint>
#include <cstdlib>

namespace qv::net {

namespace {

// Before each block: its size class, keeping what follows aligned as malloc's is.
constexpr size_t kHeader = alignof(std::max_align_t);
constexpr size_t kGrain = 64;
constexpr size_t kClasses = 16;  // blocks up to 1 KiB
constexpr uint32_t kLarge = kClasses;
// Bytes kept per class and thread; past that blocks go back to malloc.
constexpr size_t kKeptBytesPerClass = 256 << 10;

uint32_t keptAtMost(size_t c) { return uint32_t(kKeptBytesPerClass / ((c + 1) * kGrain)); }

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer sees a reused block only when malloc hands it out.
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

struct FreeBlock {
  FreeBlock* next;
};

struct Lists {
  std::array<FreeBlock*, kClasses> head{};
  std::array<uint32_t, kClasses> count{};
  ~Lists() {
    for (FreeBlock* b : head)
      while (b) {
        FreeBlock* next = b->next;
        std::free(reinterpret_cast<char*>(b) - kHeader);
        b = next;
      }
  }
};

thread_local Lists lists;

uint32_t& classOf(void* block) { return *reinterpret_cast<uint32_t*>(static_cast<char*>(block) - kHeader); }

}  // namespace

void* poolAllocate(size_t size) {
  size_t c = size == 0 ? 0 : (size - 1) / kGrain;
  if (!kPooled) c = kLarge;
  if (c < kClasses && lists.head[c]) {
    FreeBlock* b = lists.head[c];
    lists.head[c] = b->next;
    --lists.count[c];
    return b;
  }
  size_t bytes = c < kClasses ? (c + 1) * kGrain : size;
  auto* raw = static_cast<char*>(std::malloc(kHeader + bytes));
  if (!raw) return nullptr;
  void* block = raw + kHeader;
  classOf(block) = c < kClasses ? uint32_t(c) : kLarge;
  return block;
}

void poolRelease(void* block) {
  if (!block) return;
  uint32_t c = classOf(block);
  if (c == kLarge || lists.count[c] >= keptAtMost(c)) {
    std::free(static_cast<char*>(block) - kHeader);
    return;
  }
  auto* b = static_cast<FreeBlock*>(block);
  b->next = lists.head[c];
  lists.head[c] = b;
  ++lists.count[c];
}

}  // namespace qv::net
