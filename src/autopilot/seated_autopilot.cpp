/*
 * Hands the controls to an Autopilot while the station scene is active. afterFrame compares the
 * scene with inStation_ and acts only on a change, so each entry calls sitDown once and each exit
 * standUp.
 */
#include "src/autopilot/seated_autopilot.h"

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"

SeatedAutopilot::SeatedAutopilot(qv::World& world, std::string planName, uint64_t seed)
    : world_(world), planName_(std::move(planName)), seed_(seed) {}

// Detaching may log through world_, so the world must outlive this object.
SeatedAutopilot::~SeatedAutopilot() { standUp(); }

bool SeatedAutopilot::knows(const std::string& planName) {
  return planFromName(Side::Traitor, planName) || planFromName(Side::Security, planName);
}

void SeatedAutopilot::afterFrame() {
  bool inStation = world_.scenes().activeName() == NetworkMessages::StationScene;
  if (inStation == inStation_) return;
  inStation_ = inStation;
  if (inStation) sitDown();
  else standUp();
}

void SeatedAutopilot::sitDown() {
  // Counted even when no plan fits, so such a match still shifts the seed: from seed 5, match one
  // gets 7924, match two 15843.
  ++matches_;
  // The host of a room plays the traitor.
  Side side = MatchRoles::of(world_).gameType == GameType::MultiplayerHost ? Side::Traitor : Side::Security;
  const char* sideName = side == Side::Traitor ? "traitor" : "security";
  // A name that passes knows() can still fail here, since only this side is asked.
  std::optional<PlanKind> plan = planFromName(side, planName_);
  if (!plan) {
    world_.log().warning("The autopilot has no plan \"" + planName_ + "\" for the " + sideName +
                         "; the controls stay with the player");
    return;
  }
  // Each match its own draws, so two matches of one session do not play alike.
  pilot_ = Autopilot::attach(world_, *plan, seed_ + uint64_t(matches_) * 7919);
  world_.log().info("Autopilot plays the " + std::string(sideName) + " with the plan " + planName_);
}

void SeatedAutopilot::standUp() {
  // Nothing to detach after a match without a plan, or when destroyed between matches.
  if (!pilot_) return;
  pilot_->detach();
  pilot_.reset();
  world_.log().info("Autopilot left the controls");
}
