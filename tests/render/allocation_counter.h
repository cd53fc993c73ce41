#pragma once
// Counts the allocations of a test binary, so a test can see that a steady
// frame makes none. Include it in exactly one source file of the binary: it
// replaces the global operator new and delete, every plain and nothrow form,
// so that what one form allocates another may free.
#include <atomic>
#include <cstdlib>
#include <new>

namespace qv::test {
inline std::atomic<long> allocations{0};

inline void* countedAllocation(std::size_t size) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
}  // namespace qv::test

// The replacements pair malloc with free; the compiler only sees new and free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (void* p = qv::test::countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = qv::test::countedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return qv::test::countedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return qv::test::countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#pragma GCC diagnostic pop
