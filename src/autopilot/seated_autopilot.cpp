/*
 * Seats an autopilot when the watched scene comes into play and removes it when that scene ends.
 * afterFrame compares the current state with inPlay_ and acts only on a change, calling sitDown or
 * standUp once for each. pilot_ stays null when the named plan does not fit the side, though the
 * match still counts as entered.
 */
#include "src/autopilot/seated_autopilot.h"

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/match_roles.h"
#include "src/core/network_messages.h"
#include "src/autopilot/tutorial_plan.h"

SeatedAutopilot::SeatedAutopilot(qv::World& world, std::string planName, uint64_t seed, Hands hands)
    : world_(world), planName_(std::move(planName)), seed_(seed), hands_(hands) {}

SeatedAutopilot::~SeatedAutopilot() { standUp(); }

bool SeatedAutopilot::knows(const std::string& planName) {
  return planName == kTutorialPlan || planFromName(Side::Traitor, planName) || planFromName(Side::Security, planName);
}

void SeatedAutopilot::afterFrame() {
  bool tutorial = planName_ == kTutorialPlan;
  // The tutorial is the one scene besides the menu that a tutorial game plays in.
  bool inPlay = tutorial ? MatchRoles::of(world_).gameType == GameType::Tutorial &&
                                  world_.scenes().activeIndex() != NetworkMessages::MainMenuSceneIndex
                            : world_.scenes().activeName() == NetworkMessages::StationScene;
  if (inPlay == inPlay_) return;
  inPlay_ = inPlay;
  if (inPlay) sitDown();
  else standUp();
}

void SeatedAutopilot::sitDown() {
  // Counted before the seed is derived: seed 5 gives 5 + 7919 = 7924 in the first match and 15843
  // in the second. The tutorial adds just the count, so 6 and then 7.
  ++matches_;
  if (planName_ == kTutorialPlan) {
    pilot_ = std::make_shared<Autopilot>(
        world_, makeTutorialPlan(),
        [](const ClientView& view) { return !shownTutorialInstruction(view).empty(); }, seed_ + uint64_t(matches_));
    if (hands_ == Hands::NamedControls) world_.input().addSource(pilot_);
    world_.log().info("Autopilot plays the tutorial");
    return;
  }
  // The host of a room plays the traitor.
  Side side = MatchRoles::of(world_).gameType == GameType::MultiplayerHost ? Side::Traitor : Side::Security;
  const char* sideName = side == Side::Traitor ? "traitor" : "security";
  std::optional<PlanKind> plan = planFromName(side, planName_);
  // inPlay_ is already true here, so the warning comes once a match and not every frame.
  if (!plan) {
    world_.log().warning("The autopilot has no plan \"" + planName_ + "\" for the " + sideName +
                         "; the controls stay with the player");
    return;
  }
  // Each match its own draws, so two matches of one session do not play alike.
  pilot_ = std::make_shared<Autopilot>(world_, *plan, seed_ + uint64_t(matches_) * 7919);
  if (hands_ == Hands::NamedControls) world_.input().addSource(pilot_);
  world_.log().info("Autopilot plays the " + std::string(sideName) + " with the plan " + planName_);
}

void SeatedAutopilot::standUp() {
  // The destructor and the end of a match without a plan can both arrive here with no pilot; then
  // nothing is detached or logged.
  if (!pilot_) return;
  pilot_->detach();
  pilot_.reset();
  world_.log().info("Autopilot left the controls");
}
