/*
 * Plays a match between two AI clients and shows the security's world in a window. Each frame
 * settles who gets the window's input, passes events to the spectator, steps the match, brings the
 * title up to date and swaps. The spectator's camera moves inside the step, through its hook on
 * the shown world.
 */
#include "apps/quorvane/watch.h"

#include <chrono>
#include <iostream>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/spectator.h"
#include "apps/quorvane/window_client.h"
#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/client_view.h"
#include "src/core/network_messages.h"

std::unique_ptr<WatchSession> WatchSession::open(const WatchOptions& options, std::string& error) {
  // The constructor is private, out of make_unique's reach, so the object is made with new and
  // owned at once.
  std::unique_ptr<WatchSession> s(new WatchSession());
  // The match comes first because it owns the world that the window and the spectator attach to.
  s->match_ = std::make_unique<TwoClientMatch>(options.match);
  qv::WindowOptions win;
  win.width = options.width;
  win.height = options.height;
  win.fullscreen = options.fullscreen;
  win.title = "Quorvane: watching a match";
  s->graphics_ = Graphics::open(s->world(), win, options.offscreen, error, DeviceRouting::Caller);
  if (!s->graphics_) return nullptr;
  s->spectator_ = std::make_unique<Spectator>(s->world());
  s->updateTitle();
  return s;
}

// The spectator goes before the window, the window before the match: the
// match's worlds step on while it shuts down.
WatchSession::~WatchSession() {
  spectator_.reset();
  graphics_.reset();
}

bool WatchSession::frame() {
  // Settled before the events are pumped, from the scene the previous step left, so this frame's
  // input goes to the right taker.
  routeDevices();
  bool open = graphics_->pumpEvents([this](const SDL_Event& e) { spectator_->handle(e); });
  match_->step();
  updateTitle();
  graphics_->window().swap();
  return open;
}

// The match is the players' alone; once it is over and its replay shows, the
// window's pointer and keys work the screens as in the normal client.
void WatchSession::routeDevices() {
  const std::string& scene = world().scenes().activeName();
  // Stays set once the replay has been seen, so screens reached from it take input too; the menu
  // before the match does not. The station is left out below, as there the keys fly the camera.
  replayReached_ = replayReached_ || scene == NetworkMessages::ReplayScene;
  bool toWorld = replayReached_ && scene != NetworkMessages::StationScene;
  graphics_->routeDevices(toWorld ? DeviceRouting::World : DeviceRouting::Caller);
}

void WatchSession::updateTitle() {
  std::string result = match_->securityPilot().view().resultText();
  std::string title = std::string("Quorvane: watching a match from the security's client, ") +
                      spectatorModeName(spectator_->mode()) + " (Tab)";
  // Only the first line goes in the title; without a line break, find gives npos and substr takes
  // the whole text.
  if (!result.empty()) title += ": " + result.substr(0, result.find('\n'));
  // This runs every frame, so the window is only touched when the text has changed.
  if (title == title_) return;
  title_ = title;
  graphics_->window().setTitle(title);
}

int runWatch(const WatchOptions& options) {
  std::string error;
  std::unique_ptr<WatchSession> session;
  try {
    session = WatchSession::open(options, error);
  } catch (const std::exception& e) {
    std::cerr << "quorvane: the match could not be set up: " << e.what() << "\n";
    return 1;
  }
  if (!session) {
    std::cerr << noWindowMessage(error) << "\n";
    return 3;
  }
  while (session->frame()) {
  }
  session->world().log().info("Window closed");
  return 0;
}
