#pragma once
// An AI player at a client that a person would steer from its menu: it takes
// the controls at each match the client enters, on the side the menu chose,
// with a fresh plan, and leaves them when the client leaves the station. The
// plan "tutorial" plays the tutorial instead, each time it is entered. The
// menus, the result and the replay stay with whoever holds the mouse and keys.
//
// Its hands are on the named controls, or (Hands::Devices) on the keyboard and
// mouse: then the pilot only decides, and whoever owns the devices' side
// reads its controls after each frame and presses them there.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/autopilot/plan.h"

namespace qv {
class World;
}
class Autopilot;

class SeatedAutopilot {
 public:
  enum class Hands { NamedControls, Devices };
  static constexpr const char* kTutorialPlan = "tutorial";

  // planName is a plan of either side ("upload", "inspect", ...); a name both
  // sides have ("idle") plays whichever side the client gets.
  SeatedAutopilot(qv::World& world, std::string planName, uint64_t seed, Hands hands = Hands::NamedControls);
  ~SeatedAutopilot();
  SeatedAutopilot(const SeatedAutopilot&) = delete;
  SeatedAutopilot& operator=(const SeatedAutopilot&) = delete;

  // True when some side has a plan of that name.
  static bool knows(const std::string& planName);

  // Call after every frame of the world.
  void afterFrame();

  // The pilot of the match being played; null between matches and at a match
  // of the side the plan does not belong to.
  Autopilot* pilot() const { return pilot_.get(); }
  int matchesEntered() const { return matches_; }

 private:
  void sitDown();
  void standUp();

  qv::World& world_;
  std::string planName_;
  uint64_t seed_;
  Hands hands_;
  std::shared_ptr<Autopilot> pilot_;
  bool inPlay_ = false;
  int matches_ = 0;
};
