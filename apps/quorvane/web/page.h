#pragma once
// The page around the game: what its address asks for, its data folder in
// IndexedDB, a plain message where the game cannot start, and what the page
// shows of the game's state to scripts (the tests, the benchmark).
#include <optional>
#include <string>

#include "src/autopilot/plan.h"

namespace qv {
class World;
}

struct PageOptions {
  std::string server;                // ws://HOST:PORT; the page's own host by default
  std::optional<PlanKind> autopilot;  // ?autopilot=PLAN
  Side side = Side::Security;        // the side of that plan
  std::string key;                   // ?join=KEY or ?host=KEY: a private game
  std::string scene;                 // ?scene=NAME: open this scene instead of the main menu
  int crew = -1;                     // ?crew=N: crew put on it (twelve where it has a spawner)
};

// Reads location.search; a plan that no side has is logged and ignored.
PageOptions readPageOptions();

// Mounts IndexedDB at folder and reads it back, then calls qvStart(kept).
void mountDataFolder(const std::string& folder);

// Shows text over the canvas (the game could not start).
void showPageError(const std::string& text);

// The frame a script's questions are about, at the end of every frame; the
// answers are built when asked. Module.qvState: {scene, frame, frameMs (the last frame's work), over,
// screen (pixels), language, deviceLanguage, axes, player (with the data it
// carries and the device in focus), camera, device (in use), touchControls
// and centreMark (shown), pointerLocked (the game's wish), paused}; and
// Module.qvCenterOf(name): the screen centre of a named widget in CSS pixels
// from the top left, or null; Module.qvTextOf(name): what a named text input
// holds or text widget shows, or null.
void showPageState(qv::World& world, bool over, double frameMs);
