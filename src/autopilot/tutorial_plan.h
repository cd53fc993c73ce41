#pragma once
// An AI player for the tutorial: it does what the markers on its screen ask,
// at the place the route guide leads to. It downloads at the marked
// terminal, uploads at a marked transmitter, carries data between terminals
// and transmitters until the instruction changes, puts on a crew member's
// clothes and leaves by the figure at the exit. Like every pilot it only
// reads what its client shows and holds the named axes and buttons.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/input.h"
#include "engine/core/random.h"
#include "engine/math/types.h"
#include "src/autopilot/client_view.h"
#include "src/autopilot/plan.h"
#include "src/autopilot/steering.h"

namespace qv {
class World;
}

// The instruction of the markers on screen; empty while none shows (before
// the first step, while paused, after the end).
std::string shownTutorialInstruction(const ClientView& view);
// Where the route guide's line ends, while it is drawn.
std::optional<qv::Vec3> shownRouteEnd(const ClientView& view);

std::unique_ptr<Plan> makeTutorialPlan();

class Autopilot;

// Puts a pilot of the tutorial plan on the world's input. Its hands are on the
// controls only while a marker shows an instruction and the player's camera looks.
std::shared_ptr<Autopilot> attachTutorialPilot(qv::World& world, uint64_t seed);
