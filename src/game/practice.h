#pragma once
// Practice: one person against an AI player, with the networking service in
// this process. The person's world reaches the service through the in-memory
// transport and starts the game from its own main menu (the menu is pressed
// for the person once connected: the traitor hosts a public game, the
// security searches one); the opponent is a headless client played by an
// autopilot, stepped once per frame of the person's world and on its clock
// (the match clock starts from the host's wall time, so both must read the
// same one). Both play to the replay.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/autopilot/plan.h"

namespace qv {
class World;
}

struct PracticeOptions {
  Side side = Side::Security;  // the person's side
  PlanKind opponentPlan = PlanKind::Idle;
  uint64_t seed = 1;
  std::string dataFolder;    // the opponent's folder goes below it; "" = below the temporary folder
  std::string assetsFolder;  // "" = the build's assets
};

// The opponent's plan by name for the side that is not the person's; the
// default plan for "" and none for a name that side does not have.
std::optional<PlanKind> practiceOpponentPlan(Side personSide, const std::string& name);

class PracticeMatch {
 public:
  explicit PracticeMatch(PracticeOptions options);
  ~PracticeMatch();
  PracticeMatch(const PracticeMatch&) = delete;
  PracticeMatch& operator=(const PracticeMatch&) = delete;

  // Points the person's world at the embedded service and makes the opponent
  // on the person's clock; before the person's first scene loads.
  void attach(qv::World& person);
  // One frame of the service and the opponent; then presses the person's menu
  // once it is connected. Call before each frame of the person's world.
  void step();
  // Leaves the room and disconnects both sides.
  void shutDown();

  // Null before attach.
  qv::World* opponent();
  // The person's game was started from the menu.
  bool started() const;
  // The opponent has left the station again: the match is over on its side.
  bool opponentDone() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
