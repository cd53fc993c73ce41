#pragma once
// An AI player's hands on the keyboard and mouse: after each frame the pilot
// decides from what the window shows, and its presses and mouse motion go out
// as xdotool commands, one line a frame, appended to a file that a test plays
// on the X server. The game then hears them through its devices as it hears a
// person, pointer capture included: the hands play only while the pointer is
// captured, and a person (the test) captures it with a click into the view.
// What the pilot sees changing (the hint, the amounts, the tutorial's
// instruction) goes to the log, for the test to follow.
#include <cstdio>
#include <set>
#include <string>

class Autopilot;
namespace qv {
class World;
}

class TypedHands {
 public:
  // lookPerPixel: the look units that one pixel of mouse motion gives.
  TypedHands(qv::World& world, const std::string& file, float lookPerPixel);
  ~TypedHands();
  TypedHands(const TypedHands&) = delete;
  TypedHands& operator=(const TypedHands&) = delete;

  bool ok() const { return out_ != nullptr; }
  // Call after every frame with the seated pilot (null between matches).
  void afterFrame(Autopilot* pilot);

 private:
  void press(std::string& line, const char* key, bool down);
  void releaseAll(std::string& line);
  void reportSeen(Autopilot& pilot);

  qv::World& world_;
  std::FILE* out_ = nullptr;
  float lookPerPixel_;
  std::set<std::string> held_;
  float restX_ = 0, restY_ = 0;  // motion below a pixel, kept for the next frame
  std::string seen_, amounts_, lastHint_;  // the last hint shown stays until another
  float sinceSeen_ = 0;
};
