#include "apps/quorvane/piloted_run.h"

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/network_messages.h"

ClientDriver::Outcome PilotedRun::afterFrame() {
  if (pilot_ && !resultLogged_ && !pilot_->view().resultText().empty()) {
    resultLogged_ = true;
    world_.log().info("Result: " + pilot_->view().resultText());
  }
  ClientDriver::Outcome outcome = driver_.afterFrame();
  if (outcome == ClientDriver::Outcome::MatchOver && pilot_ &&
      world_.scenes().activeName() != NetworkMessages::ReplayScene) {
    world_.log().error("The match ended without its replay: now in " + world_.scenes().activeName());
    return ClientDriver::Outcome::Error;
  }
  return outcome;
}
