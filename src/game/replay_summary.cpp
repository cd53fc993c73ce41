#include "engine/core/world.h"
#include "src/game/two_client_match.h"

// The recorder comes with the replay subsystem; until a world has one there is
// nothing to read.
ReplaySummary readReplay(qv::World&) { return {}; }
