#pragma once
// quorvane --watch: a match of AI players (the service and both clients in
// this process, as quorvane-sim plays it) shown in a window in real time.
// The window shows the security's client, drawn through the onlooker's
// camera; after the end it shows the result and goes on to the replay,
// whose controls the window's pointer and keys work. Closing the window stops.
#include <memory>
#include <string>

#include "src/game/two_client_match.h"

class Graphics;
class Spectator;

struct WatchOptions {
  TwoClientMatchOptions match;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool offscreen = false;  // a hidden window drawing into a picture (tests, screenshots)
};

class WatchSession {
 public:
  // Null with the reason in error when no window can be had.
  static std::unique_ptr<WatchSession> open(const WatchOptions& options, std::string& error);
  ~WatchSession();

  // Takes the window's events, steps the match one frame and shows it;
  // false once the window was asked to close.
  bool frame();

  TwoClientMatch& match() { return *match_; }
  // The client shown.
  qv::World& world() { return match_->security(); }
  Spectator& spectator() { return *spectator_; }
  Graphics& graphics() { return *graphics_; }

 private:
  WatchSession() = default;
  void updateTitle();
  void routeDevices();

  std::unique_ptr<TwoClientMatch> match_;
  std::unique_ptr<Graphics> graphics_;
  std::unique_ptr<Spectator> spectator_;
  std::string title_;
  bool replayReached_ = false;
};

// The process exit code: 0 once the window closed, 1 when the match could
// not be set up, 3 when no window could be had.
int runWatch(const WatchOptions& options);
