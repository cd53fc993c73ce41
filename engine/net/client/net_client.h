#pragma once
// The low-level client of the networking service: one connection, the room it
// is in, and typed operations and events. Poll-driven from its owner's frame;
// it never calls back. It knows nothing of scene objects: a binding layer maps
// objects to identities, runs remote calls and creates copies.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/client/events.h"
#include "engine/net/protocol/catch_up_log.h"
#include "engine/net/protocol/messages.h"
#include "engine/net/transport/transport.h"
#include "engine/platform/warning_gate.h"

namespace qv {
class Log;
}

namespace qv::net {

class MemoryHub;

struct ClientSettings {
  double pingInterval = 1.0;      // seconds; keeps the connection alive on the service
  double timeoutSeconds = 15.0;   // nothing heard from the service this long: disconnected
  double connectTimeoutSeconds = 5.0;
  size_t maxMessageBytes = 64 * 1024;  // larger service messages are dropped
  // Where this client sends from: a local IP address to bind (ENet,
  // WebSocket), or the host the hub reports it as (memory). Empty: any address, a host of its own.
  std::string fromHost;
  // In a room whose seat the service keeps: silence this long counts as a
  // lost connection, and the client tries to take its seat again every
  // rejoinRetrySeconds for as long as the service said it keeps the seat.
  double silenceSeconds = 5.0;
  double rejoinRetrySeconds = 1.0;
  // Its own room traffic kept for sending again after a rejoin: a window
  // while connected, and everything up to the larger bound while away (below
  // what the service takes from one connection at once).
  CatchUpLog::Bound catchUpWindow{1024, 64 * 1024};
  CatchUpLog::Bound catchUpKept{8192, 256 * 1024};
};

// name empty: the service chooses one.
using RoomOptions = CreateRoom;

// The room this client is in, as the service last told it.
struct RoomView {
  std::string name;
  uint8_t maxPlayers = 0;
  bool visible = true;
  bool open = true;
  Properties properties;
  std::vector<int32_t> actors;  // ascending, this client's included
  int32_t myActor = 0;
  int32_t masterActor = 0;
  bool isMaster() const { return myActor != 0 && myActor == masterActor; }
  // Watching as a spectator (no actor): what arrives is the room as it was
  // the room's delay ago, and nothing this client sends is taken.
  bool spectating() const { return myActor == 0; }
  int watchers = 0;  // spectators, as the service last told a player
  int playerCount() const { return int(actors.size()); }
};

class NetClient {
 public:
  enum class Status { Disconnected, Connecting, Connected };

  explicit NetClient(std::unique_ptr<ClientTransport> transport, ClientSettings settings = {}, Log* log = nullptr);
  ~NetClient();
  NetClient(const NetClient&) = delete;
  NetClient& operator=(const NetClient&) = delete;

  // A client over ENet (address "host:port"), over WebSocket (address
  // "ws://host:port"), or over a hub (address: the name the service listens
  // on). nullptr when no UDP socket can be made.
  static std::unique_ptr<NetClient> overEnet(ClientSettings settings = {}, Log* log = nullptr);
  static std::unique_ptr<NetClient> overWebSocket(ClientSettings settings = {}, Log* log = nullptr);
  static std::unique_ptr<NetClient> inMemory(MemoryHub& hub, ClientSettings settings = {}, Log* log = nullptr);
  // The transport overEnet uses, for a client made around it; nullptr when no UDP socket can be made.
  static std::unique_ptr<ClientTransport> enetTransport(const ClientSettings& settings);
  // This build's own: ENet on the desktop, the browser's WebSocket in the
  // browser (address "ws://host:port", "wss://..." or "host:port").
  static std::unique_ptr<NetClient> overPlatformTransport(ClientSettings settings = {}, Log* log = nullptr);

  // Starts connecting; the outcome is an event::Connected or event::ConnectFailed.
  // False when already connecting or connected, or the address is unusable.
  bool connect(std::string_view address, std::string_view gameVersion);
  // Leaves the room (a deliberate close is a leave, not a loss) and closes
  // the connection; no event follows.
  void disconnect();
  // Handles what arrived and keeps the connection alive; now is the owner's
  // real time in seconds. Returns the events since the last poll, in order.
  std::vector<ClientEvent> poll(double now);

  Status status() const { return status_; }
  bool isConnected() const { return status_ == Status::Connected; }
  // Between a Reconnecting event and its Rejoined or Disconnected.
  bool isRejoining() const { return rejoin_.has_value(); }
  const std::string& gameVersion() const { return gameVersion_; }

  // Room operations: false (and nothing sent) when not connected, or when
  // already in a room (create, join) or not in one (leave). Their outcome is
  // an event: RoomCreated / RoomJoined / RoomFailed / RoomLeft.
  bool createRoom(const RoomOptions& options);
  bool joinRandomRoom();
  bool joinRoom(std::string_view name);
  // Enters the named room as a spectator: RoomJoined with myActor 0, or RoomFailed.
  bool watchRoom(std::string_view name);
  bool leaveRoom();  // while rejoining: gives the seat up here, with a Disconnected

  // The room this client is in; nullptr outside one (and once leaving).
  const RoomView* room() const { return room_ && !leaving_ ? &*room_ : nullptr; }
  bool inRoom() const { return room() != nullptr; }
  int32_t myActor() const { return inRoom() ? room_->myActor : 0; }
  int32_t masterActor() const { return inRoom() ? room_->masterActor : 0; }
  bool isMaster() const { return inRoom() && room_->isMaster(); }

  // Relaying; false when not in a room. A remote call to all is not echoed:
  // the caller runs it itself at once.
  bool sendRemoteCall(int32_t objectId, std::string method, std::vector<Value> args, Delivery delivery);
  // Unreliable (sequenced) unless asked; movement goes unreliable.
  bool sendState(int32_t objectId, std::vector<Value> values, bool reliable = false);
  // Creates from a template on every other client; returns the new object's
  // identity (myActor * 1000 + n, n from 1 in each room), 0 when not sent.
  int32_t sendCreation(std::string templateName, Position position, Rotation rotation);
  // Scene objects whose state and remote calls only the master may send; only
  // the master may mark them. Sent once; the room keeps them.
  bool markMasterOnly(std::vector<int32_t> objectIds);

  // Service messages that could not be decoded (dropped).
  uint64_t malformedMessages() const { return malformed_; }

 private:
  void onReceived(Channel channel, const std::vector<uint8_t>& data);
  void onServiceMessage(ServiceMessage&& message);
  void lose(std::string reason, bool timedOut);
  // Closes the connection (if any) and forgets the room, with no event.
  void closeConnection();
  bool sendMessage(const ClientMessage& message, Channel channel = Channel::Reliable);
  bool roomOperationAllowed(bool wantRoom) const;

  std::unique_ptr<ClientTransport> transport_;
  ClientSettings settings_;
  Log* log_;
  Status status_ = Status::Disconnected;
  ConnectionId connection_ = 0;
  bool transportUp_ = false;
  std::string gameVersion_;
  double now_ = 0;
  double connectStarted_ = -1;  // set on the first poll after connect()
  double lastHeard_ = 0;
  double lastPing_ = 0;
  uint32_t pingSequence_ = 0;
  std::optional<RoomView> room_;
  bool leaving_ = false;
  int32_t nextObjectNumber_ = 1;
  // Sent to the node of the room: the seat to claim there once greeted, and
  // the operation its outcome answers. The owner sees only the outcome.
  struct Move {
    RoomOperation operation;
    std::string token;
    bool claimed = false;
    double since = -1;
  };
  std::optional<Move> move_;
  void moveTo(const MoveToNode& m);
  // Rejoining: the seat's token, the room traffic taken and sent since
  // entering, and the attempt under way.
  struct Rejoin {
    double until = 0;
    double nextAttempt = 0;
    uint32_t keptFrom = 0;  // the first of sent_ not known to have arrived
  };
  void startRejoin(const std::string& reason);
  void attemptRejoin();
  void rejoined(const Rejoined& m);
  void giveUpRejoin(std::string reason);
  std::string address_;
  std::string rejoinToken_;
  bool seatKept_ = false;     // the service said it keeps this client's seat
  double rejoinSeconds_ = 0;  // how long the service keeps the seat
  uint32_t received_ = 0;
  CatchUpLog sent_;
  std::optional<Rejoin> rejoin_;
  uint64_t malformed_ = 0;
  // What the service passes on may come from a hostile peer: a flood of it
  // gets a line a second per kind.
  WarningGate warnings_;
  std::vector<ClientEvent> events_;
  Bytes scratch_;
};

}  // namespace qv::net
