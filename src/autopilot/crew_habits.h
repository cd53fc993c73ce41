#pragma once
// What watching the crew teaches a player, as figures: how fast they walk,
// how long they wait at each kind of spot, who turns the head. Both sides
// judge behaviour by it: the traitor to stay inside it, the security to
// notice who does not.
#include "src/autopilot/client_view.h"

namespace crew_habits {

// Their walking pace over the floor, metres a second; they never run.
inline constexpr float kWalkSpeed = 1.4f;
// Faster than this over a second is running: no crew member does.
inline constexpr float kRunningSpeed = 2.1f;
// The longest wait of a blue or yellow crew member at each kind of spot, seconds.
inline constexpr float kLongestAtTerminal = 7.f;
inline constexpr float kLongestAtTransmitter = 6.f;
inline constexpr float kLongestAnywhere = 12.f;
// Green crew members wait longer by this factor.
inline constexpr float kGreenFactor = 1.6f;
// Crew wait only at their spots: standing farther than this from one is
// something else (or a moment's crowding).
inline constexpr float kAtSpot = 1.5f;
// Only blue crew members turn their heads, every 15 to 50 s for 0.3 to 2 s.
inline constexpr float kHeadTurnedDegrees = 45.f;
inline constexpr float kShortestHeadForward = 15.f, kLongestHeadForward = 50.f;
inline constexpr float kShortestHeadTurn = 0.3f, kLongestHeadTurn = 2.f;

inline float waitFactor(SeenColour colour) { return colour == SeenColour::Green ? kGreenFactor : 1.f; }
inline bool turnsHead(SeenColour colour) { return colour == SeenColour::Blue; }

}  // namespace crew_habits
