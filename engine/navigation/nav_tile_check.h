#pragma once
// A serialised Detour tile, checked before Detour is given it. Detour trusts
// every count and index in a tile: it lays the tile out from the header's
// counts without comparing them to the data's length, and walks polygon,
// vertex, detail and tree indices without bounds. A tile read back from a file
// (the navigation cache, which anyone who can write the data folder can
// change, checksum and all) must hold together before it is used.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv::nav {

// What is wrong with the tile, or "" when Detour can walk all of it: the
// layout its header's counts give fills exactly size bytes, and every index
// that a query follows stays inside its array.
std::string navTileProblem(const uint8_t* data, size_t size);

}  // namespace qv::nav
