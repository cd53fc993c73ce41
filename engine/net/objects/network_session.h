#pragma once
// The world's networking: owns the low-level client, pumps it at the start of
// each frame (FramePhase::Network) and sends the state streams that are due
// after the late-frame callbacks (FramePhase::Send). It maps identities to the
// world's NetworkView components, runs received remote calls, creates the
// copies of other clients' objects, and holds what arrives while a scene load
// is pending until the scene is there.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/types.h"
#include "engine/net/client/net_client.h"
#include "engine/net/objects/network_view.h"
#include "engine/platform/warning_gate.h"

namespace qv {

class Log;
class SceneObject;
class World;

namespace net {
class MemoryHub;
}

class NetworkSession {
 public:
  explicit NetworkSession(World& world);
  ~NetworkSession();
  NetworkSession(const NetworkSession&) = delete;
  NetworkSession& operator=(const NetworkSession&) = delete;

  static NetworkSession& of(World& world);
  World& world() const { return world_; }

  // ---- reaching the service ----
  // Makes the client of each connection attempt. Unless told otherwise, the
  // address chooses: WebSocket for "ws://HOST:PORT", else the build's own
  // transport (ENet on the desktop, WebSocket in the browser).
  using ClientFactory = std::function<std::unique_ptr<net::NetClient>(Log& log)>;
  void setClientFactory(ClientFactory factory) { factory_ = std::move(factory); }
  static ClientFactory platformFactory(net::ClientSettings settings = {});
  static ClientFactory enetFactory(net::ClientSettings settings = {});
  static ClientFactory memoryFactory(net::MemoryHub& hub, net::ClientSettings settings = {});

  // Starts an attempt with a fresh client (dropping one that has not come up).
  // False when connected already or the client cannot be made or used.
  bool connect(const std::string& address, const std::string& gameVersion);
  void disconnect();
  bool isConnected() const { return client_ && client_->isConnected(); }
  bool isConnecting() const { return client_ && client_->status() == net::NetClient::Status::Connecting; }
  net::NetClient* client() const { return client_.get(); }

  // ---- rooms ----
  bool createRoom(const net::RoomOptions& options);
  bool joinRandomRoom();
  bool joinRoom(const std::string& name);
  bool watchRoom(const std::string& name);  // as a spectator
  bool leaveRoom();
  const net::RoomView* room() const { return client_ ? client_->room() : nullptr; }
  bool inRoom() const { return room() != nullptr; }
  bool isMasterClient() const { return client_ && client_->isMaster(); }
  int32_t localActor() const { return client_ ? client_->myActor() : 0; }
  int32_t masterActor() const { return client_ ? client_->masterActor() : 0; }
  // The actor's connection was lost and its seat is kept: it is coming back.
  bool isAway(int32_t actor) const { return away_.count(actor) > 0; }

  // Every connection and room event, after the session's own handling
  // (remote calls, states and creations stay inside the session).
  using Listener = std::function<void(const net::ClientEvent&)>;
  int subscribe(Listener listener);
  void unsubscribe(int id);

  // ---- scenes ----
  // Loads a scene at the next frame; until it has loaded, incoming messages wait.
  bool loadScene(const std::string& name);
  bool loadScene(int index);
  size_t heldEvents() const { return held_.size(); }

  // ---- objects ----
  // Creates the object here and, in a room, on every other client: the copy is
  // named "<template>(Clone)" and owned by this client. Null (nothing sent)
  // when the template cannot be loaded.
  SceneObject* instantiate(const std::string& templateName, Vec3 position, Quat rotation = {});
  NetworkView* find(int32_t viewId) const;
  std::vector<NetworkView*> views() const;

  // State streams per second (the main stream of every object).
  double sendRate = 10;

  struct Stats {
    uint64_t callsRun = 0;
    uint64_t callsRefused = 0;    // wrong types, unknown object or method
    uint64_t statesRead = 0;
    uint64_t statesRefused = 0;
    uint64_t statesSent = 0;
    uint64_t creationsReceived = 0;
  };
  const Stats& stats() const { return stats_; }

  // ---- lines about what other players sent ----
  // The actor whose remote call, state or creation is being handled, if any.
  std::optional<int32_t> handlingSender() const { return handlingSender_; }
  // Writes a line about a message from another player. The other player must
  // not be able to fill this client's log: per kind, a sender gets a line a
  // second, with a count of those held back. Outside a received message (the
  // client's own calls, the tutorial) the line is written as it is.
  void logAboutSender(LogLevel level, std::string_view kind, const std::string& text, std::string_view context = {});
  // The same about a message of actor handled a while after it came.
  void logAboutActor(int32_t actor, LogLevel level, std::string_view kind, const std::string& text,
                     std::string_view context = {});

  // Called by NetworkView; not for game code.
  bool sendCall(NetworkView& view, const std::string& method, Delivery delivery, std::vector<Value>&& args);
  void forget(NetworkView& view);
  // A view made by a scene load gets the scene's next identity.
  void assignSceneIdentity(NetworkView& view);
  // The session came into being in the middle of a scene load.
  void sceneLoadStartedBeforeSession();

 private:
  void pump();
  void deliver(net::ClientEvent&& event);
  void onRemoteCall(const net::event::RemoteCall& call);
  void onState(const net::event::State& state);
  void onCreation(const net::event::Creation& creation);
  void onSceneLoaded(int sceneHandle);
  void enteredRoom();
  void sendDueStates();
  void markMasterOnlyViews();
  void destroyCreatedBy(int32_t actor);
  void destroyAllCreated();
  SceneObject* instantiateLocal(const std::string& templateName, Vec3 position, Quat rotation, int32_t viewId,
                                int32_t creator);
  void adopt(NetworkView& view, int32_t viewId, int32_t creator);
  double now() const;

  World& world_;
  ClientFactory factory_;
  std::unique_ptr<net::NetClient> client_;
  std::map<int32_t, Ref<NetworkView>> views_;
  std::deque<net::ClientEvent> held_;
  std::map<int, Listener> listeners_;
  int nextListener_ = 1;
  int networkHook_ = 0;
  int sendHook_ = 0;
  int loadedCallback_ = 0;
  int loadedHandle_ = 0;    // the last scene whose load has finished
  int countingHandle_ = 0;  // the scene the identity counter belongs to
  int32_t nextSceneId_ = 1;
  int32_t nextLocalNumber_ = 0;  // objects created outside a room
  Stats stats_;
  std::optional<int32_t> handlingSender_;
  std::set<int32_t> away_;
  WarningGate senderLines_;
};

// NetworkSession::logAboutSender for code that runs with or without a session
// (a world without one writes the line as it is).
void logAboutSender(World& world, LogLevel level, std::string_view kind, const std::string& text,
                    std::string_view context = {});

}  // namespace qv
