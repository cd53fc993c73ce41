#pragma once
// What a client without a person does after each frame, on the desktop
// (--headless) and in the browser (?autopilot=): the driver hosts or joins
// and watches the run, the result an AI player was shown goes to the log
// once, and an AI player's match that ended anywhere but in its replay is an
// error.
#include <memory>

#include "src/game/client_driver.h"

class Autopilot;

class PilotedRun {
 public:
  PilotedRun(qv::World& world, ClientDriver& driver, std::shared_ptr<Autopilot> pilot)
      : world_(world), driver_(driver), pilot_(std::move(pilot)) {}

  // Call after every frame of the world.
  ClientDriver::Outcome afterFrame();

 private:
  qv::World& world_;
  ClientDriver& driver_;
  std::shared_ptr<Autopilot> pilot_;
  bool resultLogged_ = false;
};
