/*
 * Works in two steps after a frame: logs the result from whichever view exists, then asks the
 * driver for the outcome and may turn MatchOver into Error.
 */
#include "apps/quorvane/piloted_run.h"

#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/client_view.h"
#include "src/core/network_messages.h"

PilotedRun::PilotedRun(qv::World& world, ClientDriver& driver, std::shared_ptr<Autopilot> pilot, bool watching)
    : world_(world), driver_(driver), pilot_(std::move(pilot)) {
  // A pilot brings its own view; with neither pilot nor watching, the view stays null and both
  // checks in afterFrame are skipped.
  if (watching && !pilot_) watched_ = std::make_unique<ClientView>(world);
}

// Defined here because destroying the unique_ptr needs the complete ClientView.
PilotedRun::~PilotedRun() = default;

ClientDriver::Outcome PilotedRun::afterFrame() {
  const ClientView* view = pilot_ ? &pilot_->view() : watched_.get();
  if (view && !resultLogged_ && !view->resultText().empty()) {
    resultLogged_ = true;
    world_.log().info("Result: " + view->resultText());
  }
  ClientDriver::Outcome outcome = driver_.afterFrame();
  if (outcome == ClientDriver::Outcome::MatchOver && view &&
      world_.scenes().activeName() != NetworkMessages::ReplayScene) {
    world_.log().error("The match ended without its replay: now in " + world_.scenes().activeName());
    return ClientDriver::Outcome::Error;
  }
  return outcome;
}
