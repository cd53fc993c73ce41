#pragma once
// Drives a client world's connection manager the way a player at the main menu
// would: once connected, host a public game or join at random or by key, then
// follow the match into the station and back out. Used by the headless client
// and by the in-process simulation; it decides nothing about play itself.
#include <functional>
#include <memory>
#include <string>

#include "engine/core/world.h"

class GameplaySettings;
class QVNetworkManager;

class ClientDriver {
 public:
  // Watch: a spectator of the game of the key.
  enum class Role { None, Host, Join, Watch };
  enum class Outcome { Running, MatchOver, Error };

  // Loads the main menu (or makes a connection manager when it brings none).
  // As host, a key makes the game private under that key; rules null = the
  // public default.
  ClientDriver(qv::World& world, Role role, std::string joinKey = "",
               std::shared_ptr<const GameplaySettings> rules = nullptr);

  // While held back, the driver connects but neither hosts nor joins (a
  // joiner by key waits for the host's room to exist). A joiner whose key
  // names no game yet tries again every 3 seconds, ten times, as a person
  // waiting for the host would.
  void holdBack(bool held) { heldBack_ = held; }

  // Call after every frame of the world.
  Outcome afterFrame();

  bool enteredStation() const { return enteredStation_; }
  const std::string& error() const { return error_; }
  QVNetworkManager& manager() const { return *manager_; }

  // Leaves the room (stepping a few frames with stepFrame so the other player
  // hears of it) and disconnects.
  void shutDown(const std::function<void()>& stepFrame);

 private:
  // True when the shown error is a key that names no game yet and another try is due.
  bool retryJoinByKey();

  qv::World& world_;
  QVNetworkManager* manager_;
  Role role_;
  std::string joinKey_;
  std::shared_ptr<const GameplaySettings> rules_;
  bool heldBack_ = false;
  bool asked_ = false;
  int keyRetries_ = 0;
  float askAt_ = 0;  // game time before which the driver does not ask again
  bool enteredStation_ = false;
  std::string error_;
};
