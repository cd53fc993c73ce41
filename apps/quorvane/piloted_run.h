#pragma once
// What a client without a person does after each frame, on the desktop
// (--headless) and in the browser (?autopilot=): the driver hosts or joins
// and watches the run, the result an AI player was shown goes to the log
// once, and an AI player's match that ended anywhere but in its replay is an
// error. A spectator's result is read off its display the same way.
#include <memory>

#include "src/game/client_driver.h"

class Autopilot;
class ClientView;

class PilotedRun {
 public:
  PilotedRun(qv::World& world, ClientDriver& driver, std::shared_ptr<Autopilot> pilot, bool watching = false);
  ~PilotedRun();

  // Call after every frame of the world.
  ClientDriver::Outcome afterFrame();

 private:
  qv::World& world_;
  ClientDriver& driver_;
  std::shared_ptr<Autopilot> pilot_;
  std::unique_ptr<ClientView> watched_;  // a spectator's display, when no AI plays
  bool resultLogged_ = false;
};
