#pragma once
// The connection manager: one object from the first scene to the end of the
// program. It keeps the client connected to the networking service (an
// attempt every 3 seconds while not connected), creates and joins the rooms
// the main menu asks for, carries the rules of a match in the room's custom
// properties, loads the station when a room has been entered, creates the
// local player's networked object there, and decides where a player goes when
// a room is left.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/world.h"
#include "engine/net/client/events.h"
#include "engine/math/types.h"
#include "src/core/match_roles.h"

class BotAussehen;
class GameplaySettings;

// Where the local player's object is created in the station, chosen by the
// match's rules (the traitor somewhere on the walkable floor, the security at
// its post); set by whoever owns those rules.
struct PlayerSpawnChoice {
  std::function<qv::Vec3(qv::World& world, bool traitor)> choose;
};

// How this world reaches the service; set by the program (or a test) before
// the manager starts.
struct NetworkConnectionSettings {
  std::string serverAddress;  // from the command line; "" = the stored choice, else the default
  std::string gameVersion;    // "" = the manager's gameVersion
};

class QVNetworkManager final : public qv::Component {
 public:
  // The stored-settings key of the service address chosen last (the service's
  // best-region choice); deleted before each connection attempt.
  static constexpr const char* kBestServerKey = "quorvaneBestServer";
  static constexpr const char* kDefaultServer = "localhost:7777";
  static constexpr double kRetrySeconds = 3;

  // ---- fields, in the game's order ----
  // What is being played; kept with the world's match roles.
  GameType gameType() const { return MatchRoles::of(world()).gameType; }
  void setGameType(GameType type) { MatchRoles::of(world()).gameType = type; }
  bool lastGameDisconnected = false;
  bool shouldShowReplay = false;
  bool QVConnected = false;
  std::string playerTemplate = "PlayerMultiplayer";
  int32_t traitorOutfitIndex = 0;
  qv::RoutineHandle joinRoutine;
  std::string gameVersion = "1";
  // The traitor's starting outfits by crew colour, as appearance names
  // ("AussehenBlue"); GetTraitorOutfit gives the appearance itself.
  std::vector<std::string> outfits;

  // The one instance of the world; null before it exists.
  static QVNetworkManager* singleton(qv::World& world) { return world.state<State>().singleton.get(); }

  // ---- offered to the menus ----
  // Creates a room that carries the given rules; false when not connected.
  bool Host(GameType gameType, const GameplaySettings& gameplaySettings);
  // Joins a random room after delay seconds (a routine; keep it in joinRoutine).
  qv::Routine TryJoinRandomGame(int delay);
  // Starts a random search now: joinRoutine = TryJoinRandomGame(0).
  void StartRandomSearch();
  void TryJoinGame(const std::string& room);
  // Watches the game of the key as a spectator, if its host allows them.
  void TryWatchGame(const std::string& room);
  // Stops the pending retry of a random search.
  void StopJoin();
  // The traitor's starting outfit, outfits[traitorOutfitIndex]; null when
  // that names no appearance.
  const BotAussehen* GetTraitorOutfit() const;
  // Leaves the current room (end of a match, the pause menu).
  void LeaveRoom();

  // ---- what the main menu was told, kept for tools and tests ----
  struct ShownError {
    std::string error;
    bool goToPrivateMenuAfter = false;
  };
  std::vector<ShownError> shownErrors;
  std::vector<bool> connectionReports;

  const std::string& serverAddress() const { return serverAddress_; }
  bool searching() const { return searching_; }

  void awake() override;
  void start() override;
  void onDestroy() override;

 private:
  struct State {
    qv::Ref<QVNetworkManager> singleton;
  };
  qv::Routine TryConnectToServers(double delay);
  qv::Routine SpawnSelf();
  void startConnecting(double delay);
  // Joins (or, as a spectator, watches) the room of a key.
  void enterByKey(const std::string& room, GameType as);
  void onNetworkEvent(const qv::net::ClientEvent& event);
  void onConnected();
  void onDisconnected(const std::string& cause);
  void onEnteredRoom();
  void onRoomFailed(const qv::net::event::RoomFailed& failure);
  void onLeftRoom();
  void onSceneLoaded(const std::string& name, int index);
  void reportConnection(bool connected);
  void showError(const std::string& error, bool goToPrivateMenuAfter);
  std::string chooseServerAddress();
  std::string effectiveGameVersion() const;

  bool isSingleton_ = false;
  std::string serverAddress_;
  qv::RoutineHandle connectRoutine_;
  qv::RoutineHandle spawnRoutine_;
  bool searching_ = false;      // a random search is on (cleared by StopJoin)
  bool leavingBrokenRoom_ = false;
  bool joiningByKey_ = false;  // the last join named its room: its failures are the key's
  int listener_ = 0;
  int loadedCallback_ = 0;
};
