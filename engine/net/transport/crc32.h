#pragma once
// CRC-32 (the reflected 0x04C11DB7 polynomial of zip and Ethernet), 64 bytes
// a step by carry-less multiplication where the processor has it, eight by
// tables otherwise. ENet checksums every datagram with it; its own version
// goes a byte a step, which shows on a busy service.
#include <cstddef>
#include <cstdint>

namespace qv::net {

// Feeds bytes into a running value; start from 0xFFFFFFFF and invert at the end.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace qv::net
