#pragma once
// Small memory blocks from per-thread free lists, for ENet: it takes and gives
// back a few small blocks for every message (the packet, its bytes, its
// commands, the acknowledgement), in bursts of hundreds a pass that outrun
// the C library's per-thread cache. Larger blocks come from malloc directly.
// A block may be released on any thread; it joins that thread's lists.
#include <cstddef>

namespace qv::net {

void* poolAllocate(size_t size);
void poolRelease(void* block);  // null is ignored

}  // namespace qv::net
