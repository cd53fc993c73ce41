/*
 * Keeps the game connected to its server and takes a player from the menu through a room into the
 * station scene. start() subscribes to the session's events and begins a chain of connection
 * attempts. Requests such as Host, TryJoinGame and StartRandomSearch return without waiting for
 * the server, and the answer arrives in onNetworkEvent. Entering a room reads its rules and loads
 * the station, where SpawnSelf waits for two players before it creates the local one. The flags
 * searching_, joiningByKey_ and leavingBrokenRoom_ carry the reason for a request over to the
 * event that answers it.
 */
#include "src/net/qv_network_manager.h"

#include "engine/core/scene_object.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/objects/overloaded.h"
#include "engine/net/transport/address.h"
#include "engine/platform/log_text.h"
#include "src/core/connection_notice.h"
#include "src/core/gameplay_settings.h"
#include "src/crew/bot_aussehen.h"
#include "src/localization/stringtable.h"
#include "src/net/connection_menu.h"
#include "src/core/network_messages.h"
#include "src/net/room_key.h"
#include "src/net/room_properties.h"

using qv::NetworkSession;
namespace ev = qv::net::event;

// ---------------------------------------------------------------- lifecycle

void QVNetworkManager::awake() {
  State& state = world().state<State>();
  if (state.singleton && state.singleton.get() != this) {
    // A later scene brought its own copy: the first one stays in charge.
    world().destroy(&object());
    return;
  }
  state.singleton = this;
  // start() and onDestroy() test this flag, so a surplus copy neither subscribes to events nor
  // removes callbacks it never registered.
  isSingleton_ = true;
  world().dontDestroyOnLoad(&object());
  // Nothing is connected yet, so an open menu starts with its online and private buttons unusable
  // until onConnected reports otherwise.
  reportConnection(false);
}

void QVNetworkManager::start() {
  if (!isSingleton_) return;
  // The session first, so its scene hook numbers a scene's objects before ours runs.
  NetworkSession& session = NetworkSession::of(world());
  listener_ = session.subscribe([this](const qv::net::ClientEvent& e) { onNetworkEvent(e); });
  loadedCallback_ = world().scenes().onLoaded([this](const std::string& name, int index) { onSceneLoaded(name, index); });
  serverAddress_ = chooseServerAddress();
  startConnecting(0);
}

void QVNetworkManager::onDestroy() {
  if (!isSingleton_) return;
  // findState can yield null, so a session that does not exist at this point is simply passed
  // over.
  if (auto* session = world().findState<NetworkSession>()) session->unsubscribe(listener_);
  world().scenes().removeOnLoaded(loadedCallback_);
  State& state = world().state<State>();
  if (state.singleton.get() == this) state.singleton.reset();
}

// ---------------------------------------------------------------- connection

std::string QVNetworkManager::chooseServerAddress() {
  // The order of preference is the address from the connection settings, then the stored one, then
  // kDefaultServer. The stored text is checked for the host:port form and skipped with a warning
  // if it fails; an address from the settings is returned as it is.
  if (auto* options = world().findState<NetworkConnectionSettings>(); options && !options->serverAddress.empty())
    return options->serverAddress;
  std::string stored = world().settings().getString(kBestServerKey);
  if (!stored.empty()) {
    std::string host;
    uint16_t port = 0;
    if (qv::net::parseHostPort(stored, host, port)) return stored;
    world().log().warning("The stored server address \"" + stored + "\" is not host:port; using " + kDefaultServer);
  }
  return kDefaultServer;
}

std::string QVNetworkManager::effectiveGameVersion() const {
  if (auto* options = world().findState<NetworkConnectionSettings>(); options && !options->gameVersion.empty())
    return options->gameVersion;
  return gameVersion;
}

void QVNetworkManager::startConnecting(double delay) {
  // One chain of attempts at a time: a new one replaces a waiting one.
  if (connectRoutine_) stopRoutine(connectRoutine_);
  connectRoutine_ = startRoutine(TryConnectToServers(delay));
}

qv::Routine QVNetworkManager::TryConnectToServers(double delay) {
  co_await qv::wait::seconds(delay);
  // The flag is tested again after each wait, so the routine ends by itself within one interval of
  // onConnected setting it.
  while (!QVConnected) {
    // The stored address is dropped before each attempt and written back by onConnected. An
    // address that stops answering is therefore not preferred at the next start, while this chain
    // goes on using serverAddress_.
    world().settings().deleteKey(kBestServerKey);
    std::string version = effectiveGameVersion();
    world().log().info("Connecting to the server " + serverAddress_ + " with game version " + version);
    NetworkSession::of(world()).connect(serverAddress_, version);
    co_await qv::wait::seconds(kRetrySeconds);
  }
}

void QVNetworkManager::onConnected() {
  world().log().info("connected to master");
  QVConnected = true;
  world().settings().setString(kBestServerKey, serverAddress_);
  reportConnection(true);
}

void QVNetworkManager::onDisconnected(const std::string& cause) {
  // This has to come before startConnecting, whose loop runs only while the flag is false.
  QVConnected = false;
  world().log().warning("Disconnected from the server: " + cause);
  // SpawnSelf may still be waiting for a second player in a room that is now gone.
  if (spawnRoutine_) stopRoutine(spawnRoutine_);
  if (world().scenes().activeIndex() != NetworkMessages::MainMenuSceneIndex)
    world().scenes().load(NetworkMessages::MainMenuSceneIndex);
  startConnecting(0);
  reportConnection(false);
}

void QVNetworkManager::reportConnection(bool connected) {
  connectionReports.push_back(connected);
  // During a match no menu may be open, and then the report is only recorded. onSceneLoaded and
  // MenuStart::start pass the state on when a menu opens later. The lookup goes through the
  // ConnectionMenu interface, so this class needs no knowledge of MenuStart.
  if (qv::SceneObject* overlay = world().find("MainMenuCanvasOverlay"))
    if (auto* menu = overlay->getComponent<ConnectionMenu>()) menu->updateConnectionUI(connected);
}

void QVNetworkManager::showError(const std::string& error, bool goToPrivateMenuAfter) {
  shownErrors.push_back({error, goToPrivateMenuAfter});
  if (auto* menu = world().findComponent<ConnectionMenu>()) menu->ShowErrorMessage(error, goToPrivateMenuAfter);
}

// ---------------------------------------------------------------- rooms

bool QVNetworkManager::Host(GameType, const GameplaySettings& settings) {
  // The result tells whether a room was requested, not whether it exists: RoomCreated or
  // RoomFailed brings that answer later. The game type passed in is not used, as a host is set as
  // MultiplayerHost in each case.
  if (!QVConnected) return false;
  world().log().info("Creating new room");
  setGameType(GameType::MultiplayerHost);
  qv::net::RoomOptions options;
  // The rules and a random outfit index travel as room properties. onEnteredRoom reads them back
  // on the host's side as well, so both players take their rules from the same source.
  options.properties = RoomProperties::Build(settings, world().random().range(0, RoomProperties::kOutfitCount));
  // SpawnSelf waits for exactly this many players, so the two numbers must change together.
  options.maxPlayers = 2;
  std::string key = TrimmedRoomKey(settings.roomName.value_or(""));
  world().log().info("roomName: |" + key + "|");
  // A room without a key is visible, while one with a key is hidden and has the key as its name.
  // The key "abc" gives a hidden room named "abc", which joinRoom("abc") then asks for.
  options.visible = key.empty();
  options.name = key;
  if (!NetworkSession::of(world()).createRoom(options)) {
    world().log().error("The room could not be requested (already in a room?)");
    return false;
  }
  return true;
}

qv::Routine QVNetworkManager::TryJoinRandomGame(int delay) {
  if (!QVConnected) {
    showError(Stringtable::MainMenu(world()).NoInternet(), false);
    co_return;
  }
  // Set before the wait, so that StopJoin can clear it at any later moment and onRoomFailed can
  // tell a running search from a cancelled one.
  searching_ = true;
  // The first search passes 0 here and a retry passes kRetrySeconds. StopJoin can end the routine
  // during this wait, and then no request goes out.
  co_await qv::wait::seconds(delay);
  world().log().info("Trying to join random room...");
  setGameType(GameType::MultiplayerClient);
  joiningByKey_ = false;
  NetworkSession::of(world()).joinRandomRoom();
}

void QVNetworkManager::StartRandomSearch() {
  if (joinRoutine) stopRoutine(joinRoutine);
  joinRoutine = startRoutine(TryJoinRandomGame(0));
}

void QVNetworkManager::TryJoinGame(const std::string& room) { enterByKey(room, GameType::MultiplayerClient); }

void QVNetworkManager::TryWatchGame(const std::string& room) { enterByKey(room, GameType::Spectator); }

void QVNetworkManager::enterByKey(const std::string& room, GameType as) {
  if (!QVConnected) {
    showError("wrong key", false);
    return;
  }
  const std::string key = TrimmedRoomKey(room);
  bool watch = as == GameType::Spectator;
  world().log().info(std::string(watch ? "Trying to watch room: " : "Trying to join room: ") + key);
  // The type is set before the request because SpawnSelf reads it once the station has loaded, and
  // a spectator must not get a player there.
  setGameType(as);
  // onEnteredRoom reads this to choose its error text if the room's rules cannot be read.
  joiningByKey_ = true;
  if (watch) NetworkSession::of(world()).watchRoom(key);
  else NetworkSession::of(world()).joinRoom(key);
}

void QVNetworkManager::StopJoin() {
  // A request already sent may still succeed; only its failure no longer retries.
  searching_ = false;
  if (joinRoutine) stopRoutine(joinRoutine);
  joinRoutine = {};
}

const BotAussehen* QVNetworkManager::GetTraitorOutfit() const {
  // The index comes from the room's properties and may not fit the local list. With 4 outfits,
  // index 3 is found, while 4 and -1 give null, so callers must expect null.
  if (traitorOutfitIndex < 0 || size_t(traitorOutfitIndex) >= outfits.size()) return nullptr;
  return CrewAppearances::of(world()).find(outfits[size_t(traitorOutfitIndex)]);
}

void QVNetworkManager::LeaveRoom() { NetworkSession::of(world()).leaveRoom(); }

void QVNetworkManager::onRoomFailed(const ev::RoomFailed& failure) {
  switch (failure.operation) {
    case qv::net::RoomOperation::Create:
      world().log().info("creating the room failed: " + failure.message);
      // The true sends the player back to the rules screen of the private game, where another key
      // can be typed.
      showError(Stringtable::GameplayMenu(world()).KeyAlreadyExists(), true);
      break;
    case qv::net::RoomOperation::JoinRandom:
      world().log().info("Joining a random room failed. message: " + failure.message);
      // StopJoin or entering a room has cleared the flag, so this late failure must not start the
      // search again.
      if (!searching_) break;
      // One pending retry at a time: a search restarted while an earlier
      // request was out hears two failures and must not run two chains.
      if (joinRoutine) stopRoutine(joinRoutine);
      joinRoutine = startRoutine(TryJoinRandomGame(int(kRetrySeconds)));
      break;
    case qv::net::RoomOperation::JoinByName:
      world().log().info("Joining private room failed. message: " + failure.message);
      showError(Stringtable::MainMenu(world()).KeyInvalid(), false);
      break;
    case qv::net::RoomOperation::Watch:
      world().log().info("Watching the room failed. message: " + failure.message);
      // A room that refuses spectators gets its own message; other failures to watch are shown as
      // an invalid key.
      showError(failure.code == qv::net::ErrorCode::SpectatorsRefused ? Stringtable::MainMenu(world()).WatchRefused()
                                                                       : Stringtable::MainMenu(world()).KeyInvalid(),
                false);
      break;
    case qv::net::RoomOperation::Leave:
      world().log().warning("Leaving the room failed: " + failure.message);
      break;
    case qv::net::RoomOperation::Relay:
      // The match goes on; what did not reach the other player is named here.
      world().log().error("The service could not pass a message on: " + failure.message);
      break;
    case qv::net::RoomOperation::Rejoin:
      break;  // the network client gives the seat up itself and reports the disconnection
  }
}

void QVNetworkManager::onEnteredRoom() {
  NetworkSession& session = NetworkSession::of(world());
  const qv::net::RoomView* room = session.room();
  if (!room) return;
  // From here a late failure of a random search starts no retry that would pull the player out of
  // this room.
  searching_ = false;
  world().log().info("Now in room " + qv::quoted(room->name) + " as actor " + std::to_string(room->myActor) + " with " +
                     std::to_string(room->playerCount()) + " player(s)");
  world().log().info(std::string("Loading level ") + NetworkMessages::StationScene + " ");
  RoomProperties::Read rules = RoomProperties::Parse(room->properties);
  if (!rules.ok()) {
    // The host always writes every property; a room without them is not ours
    // to play in, so no match starts by rules that were never agreed.
    for (const auto& e : rules.errors) world().log().error(e);
    world().log().error("Leaving room " + qv::quoted(room->name) + ": its rules cannot be read");
    // Set before the request to leave, so onLeftRoom finds it and does not open a replay for a
    // match that never began.
    leavingBrokenRoom_ = true;
    session.leaveRoom();
    // Joined by key, the key names no game this client can play.
    showError(joiningByKey_ ? Stringtable::MainMenu(world()).KeyInvalid() : Stringtable::MainMenu(world()).NoInternet(),
              false);
    return;
  }
  // The rules and the outfit are in place before the station is requested, so the scene starts
  // with the agreed values and not with those of an earlier game.
  GameplaySettings::setSingleton(world(), rules.settings);
  traitorOutfitIndex = rules.traitorOutfitIndex;
  session.loadScene(NetworkMessages::StationScene);
}

void QVNetworkManager::onLeftRoom() {
  world().log().info("Left the room");
  if (spawnRoutine_) stopRoutine(spawnRoutine_);
  bool broken = leavingBrokenRoom_;
  // The flag is copied and cleared ahead of the early return below, so it affects this one
  // departure and not the next.
  leavingBrokenRoom_ = false;
  if (world().scenes().activeIndex() == NetworkMessages::MainMenuSceneIndex) return;
  if (shouldShowReplay && !broken) world().scenes().load(NetworkMessages::ReplayScene);
  else world().scenes().load(NetworkMessages::MainMenuSceneIndex);
}

void QVNetworkManager::onNetworkEvent(const qv::net::ClientEvent& event) {
  ConnectionNotice& notice = ConnectionNotice::of(world());
  // A connection coming back is over once it is back, or gone.
  if (std::holds_alternative<ev::Rejoined>(event) || std::holds_alternative<ev::PlayerBack>(event) ||
      std::holds_alternative<ev::Disconnected>(event) || std::holds_alternative<ev::RoomLeft>(event) ||
      std::holds_alternative<ev::PlayerLeft>(event))
    notice.kind = ConnectionNotice::Kind::None;
  // The notice was cleared above, before this dispatch, so the Reconnecting and PlayerAway
  // handlers can set it afresh. The last handler takes event types not named here, which means a
  // newly added event is ignored without a compile error.
  std::visit(qv::Overloaded{
                 [&](const ev::Connected&) { onConnected(); },
                 [&](const ev::ConnectFailed& e) {
                   // The chain of attempts goes on every 3 seconds.
                   world().log().warning("Could not reach the server: " + e.reason);
                 },
                 [&](const ev::Disconnected& e) { onDisconnected(e.timedOut ? e.reason + " (timed out)" : e.reason); },
                 [&](const ev::RoomCreated&) { onEnteredRoom(); },
                 [&](const ev::RoomJoined&) { onEnteredRoom(); },
                 [&](const ev::RoomFailed& e) { onRoomFailed(e); },
                 [&](const ev::RoomLeft&) { onLeftRoom(); },
                 [&](const ev::PlayerEntered& e) {
                   world().log().info("Player " + std::to_string(e.actor) + " entered the room");
                 },
                 [&](const ev::PlayerLeft&) {
                   world().log().info("Other player left the room");
                   // A match cannot go on with one player. Leaving brings a RoomLeft event, and
                   // onLeftRoom then picks the next scene.
                   NetworkSession::of(world()).leaveRoom();
                 },
                 [&](const ev::MasterChanged& e) {
                   world().log().info("The master client is now actor " + std::to_string(e.actor));
                 },
                 // A lost connection in a match: the seat is kept, the match goes on.
                 [&](const ev::Reconnecting& e) {
                   world().log().warning("Connection lost, reconnecting to the room: " + e.reason);
                   notice.kind = ConnectionNotice::Kind::Reconnecting;
                 },
                 [&](const ev::Rejoined&) { world().log().info("Reconnected to the room"); },
                 [&](const ev::PlayerAway&) {
                   world().log().info("Other player is reconnecting");
                   notice.kind = ConnectionNotice::Kind::OtherReconnecting;
                 },
                 [&](const ev::PlayerBack&) { world().log().info("Other player is back"); },
                 [&](const auto&) {},
             },
             event);
}

// ---------------------------------------------------------------- the station

void QVNetworkManager::onSceneLoaded(const std::string& name, int index) {
  world().log().info("Scene loaded: " + name);
  // A main menu that opens later than the last change still shows the state.
  if (index == NetworkMessages::MainMenuSceneIndex) reportConnection(QVConnected);
  if (index != NetworkMessages::StationSceneIndex) return;
  // A routine left from an earlier load of the station would otherwise spawn a second player
  // beside the new one.
  if (spawnRoutine_) stopRoutine(spawnRoutine_);
  spawnRoutine_ = startRoutine(SpawnSelf());
}

qv::Routine QVNetworkManager::SpawnSelf() {
  if (gameType() == GameType::Spectator) co_return;  // a spectator has no player
  NetworkSession& session = NetworkSession::of(world());
  // Loading can finish before the other player has entered, so the routine waits. A missing room
  // counts as not ready, and the wait then lasts until onLeftRoom or onDisconnected stops it.
  co_await qv::wait::until([&session] {
    const qv::net::RoomView* room = session.room();
    return room && room->playerCount() == 2;
  });
  // The match counts as cut off from its first moment; MenuStart::start shows the disconnection
  // message if it finds this still set.
  lastGameDisconnected = true;
  // The master client plays the traitor and the other player the security side, so both clients
  // reach matching roles without exchanging a message here.
  bool traitor = session.isMasterClient();
  world().log().info(traitor ? "Instantiating Traitor" : "Instantiating Security");
  qv::Vec3 position;
  // Without a spawn choice the error is logged and position keeps its default, so the match still
  // gets its player.
  if (auto* spawn = world().findState<PlayerSpawnChoice>(); spawn && spawn->choose) position = spawn->choose(world(), traitor);
  else world().log().error("Nobody chooses the players' spawn points; the player starts at the origin");
  session.instantiate(playerTemplate, position, qv::Quat{});
}
