/*
 * Runs the game in a window: builds the world, opens the graphics on it, loads the first scene,
 * then loops until the window closes or the game asks to quit. Each turn pumps events, steps the
 * practice match, runs a world frame, lets the autopilot and then its typing hands follow it,
 * swaps and waits. The helpers are all given the same world, which is declared before them and so
 * destroyed after them.
 */
#include "apps/quorvane/window_client.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/spectator.h"
#include "apps/quorvane/typed_hands.h"
#include "engine/core/world.h"
#include "src/autopilot/seated_autopilot.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/game/game_world.h"
#include "src/game/practice.h"
#include "src/net/qv_network_manager.h"
#include "src/replay/replay_file.h"

std::string noWindowMessage(const std::string& reason) {
  return "quorvane: cannot show the game: " + reason +
         ".\nWhere no window can be shown, quorvane --headless runs a client without one, and scripts/play plays a "
         "match of AI players.";
}

int runWindowClient(const WindowClientOptions& options) {
  GameWorldOptions wo;
  wo.dataFolder = options.dataDir;
  wo.logTag = "client";
  wo.headless = false;
  wo.clock = std::make_shared<qv::SystemClock>();
  wo.seed = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  auto world = createGameWorld(wo);
  world->state<NetworkConnectionSettings>().serverAddress = options.server;
  if (options.practice) options.practice->attach(*world);
  std::unique_ptr<SeatedAutopilot> pilot;
  bool typing = !options.autopilotKeys.empty();
  if (!options.autopilot.empty())
    pilot = std::make_unique<SeatedAutopilot>(*world, options.autopilot, wo.seed,
                                              typing ? SeatedAutopilot::Hands::Devices
                                                     : SeatedAutopilot::Hands::NamedControls);

  qv::WindowOptions win;
  win.width = options.width;
  win.height = options.height;
  win.fullscreen = options.fullscreen;
  std::string error;
  auto graphics = Graphics::open(*world, win, false, error);
  if (!graphics) {
    std::cerr << noWindowMessage(error) << "\n";
    return 3;
  }
  // The hands need the mouse sensitivity of the open window's controls, so they come after the
  // graphics. They exist only with a pilot, which is why the loop uses pilot without a test there.
  std::unique_ptr<TypedHands> hands;
  if (pilot && typing) {
    hands = std::make_unique<TypedHands>(*world, options.autopilotKeys, graphics->input()->controls().mouseSensitivity);
    if (!hands->ok()) return 1;
  }
  if (!world->scenes().loadNow(0)) {
    std::cerr << "quorvane: the main menu could not be loaded; see the log above\n";
    return 1;
  }
  // A replay file that cannot be shown leaves the player at the main menu.
  if (!options.replayFile.empty()) openReplayFile(*world, options.replayFile);

  // Vertical sync paces the loop where the driver honours it; where it does
  // not (or is off), a sleep keeps to 60 frames a second.
  using Clock = std::chrono::steady_clock;
  const auto frameTime = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0));
  auto next = Clock::now();
  // Watching a match as a spectator: the onlooker's camera of --watch, on
  // the window's keys and mouse beside the world's own (its pause menu leaves).
  std::unique_ptr<Spectator> onlooker;
  // Holds onlooker by reference, since the spectator comes and goes while the loop runs.
  auto toOnlooker = [&onlooker](const SDL_Event& e) {
    if (onlooker) onlooker->handle(e);
  };
  while (graphics->pumpEvents(toOnlooker) && !world->platform().quitRequested()) {
    bool watching = isSpectator(*world) && world->scenes().activeName() == NetworkMessages::StationScene;
    if (watching && !onlooker) onlooker = std::make_unique<Spectator>(*world);
    if (!watching && onlooker) onlooker.reset();
    auto started = Clock::now();
    if (options.practice) options.practice->step();
    world->frame();
    if (pilot) pilot->afterFrame();
    if (hands) hands->afterFrame(pilot->pilot());
    graphics->window().swap();
    auto now = Clock::now();
    // A frame counts as paced by the display only if it lasted over half of 1/60 s, about 8.3 ms,
    // swap included. If vsync is reported on but swap is back after 2 ms, the sleep takes over.
    bool paced = graphics->window().vsync() && now - started > frameTime / 2;
    // Deadlines step by a fixed 16.7 ms, so a short oversleep is made up by the next one. After an
    // overrun the count restarts from now; otherwise a long stall would be followed by a burst of
    // frames without sleep.
    next = paced ? now : next + frameTime;
    if (next > now) std::this_thread::sleep_for(next - now);
    else next = now;
  }
  world->log().info("Window closed");
  if (options.practice) options.practice->shutDown();
  return 0;
}
