#pragma once
// quorvane --languages: runs the start-up loader with the built-in language
// assets, then lists every registered language with its version and marks the
// current one. The loader's error lines (in the world's log) say why a file
// was refused.
#include <ostream>

namespace qv {
class World;
}

int runLanguagesTool(qv::World& world, std::ostream& out);
