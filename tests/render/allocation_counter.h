#pragma once
// Counts the allocations of a test binary, so a test can see that a steady
// frame makes none. Include it in exactly one source file of the binary: it
// replaces the global operator new and delete.
#include <atomic>
#include <cstdlib>
#include <new>

namespace qv::test {
inline std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
  ++qv::test::allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
