#pragma once
// The messages between a client and the service. Each message is one datagram:
// a type byte followed by its fields (see wire.h for the encoding of fields).
// Both sides decode with bounds checks: anything malformed yields an error and
// no message, never a partial one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/net/protocol/value.h"
#include "engine/net/protocol/wire.h"

namespace qv::net {

inline constexpr uint16_t kProtocolVersion = 3;

// Identities of networked objects: a player's objects are actor * 1000 + n
// (n from 1); identities 1..999 belong to scene objects.
inline constexpr int32_t kObjectsPerActor = 1000;
inline int32_t ownerOfObject(int32_t objectId) { return objectId / kObjectsPerActor; }
inline bool isSceneObject(int32_t objectId) { return objectId > 0 && objectId < kObjectsPerActor; }

enum class Delivery : uint8_t {
  All = 0,     // the sender has already run it; the service passes it to the others
  Others = 1,  // only the others run it
};

// Relay: a remote call or state that the service could not pass on (too
// large once it carries the sender's actor); the others never got it.
// Rejoin: a seat kept after a lost connection, taken again with its token.
enum class RoomOperation : uint8_t {
  Create = 1,
  JoinRandom = 2,
  JoinByName = 3,
  Leave = 4,
  Relay = 5,
  Watch = 6,
  Rejoin = 7
};

enum class ErrorCode : uint8_t {
  None = 0,
  NameExists = 1,     // create: a room of that name exists
  RoomNotFound = 2,   // join by name
  RoomFull = 3,       // join by name
  RoomClosed = 4,     // join by name
  NoRandomRoom = 5,   // join random: no visible, open room with space
  AlreadyInRoom = 6,
  NotInRoom = 7,
  RateLimited = 8,
  InvalidRequest = 9,
  VersionRefused = 10,  // the protocol of the client is not the service's
  // Several nodes: the shared room directory cannot be reached now, so work
  // that may involve another node is refused (the node's own rooms play on).
  DirectoryUnavailable = 11,
  SeatRefused = 12,  // a seat token forged, used already, expired or for another node
  SpectatorsRefused = 13,  // watch: the room's host allows no spectators
  // Rejoin: the token is not that of a kept seat of that room and actor, was
  // used already, or came after the seat was given up.
  RejoinRefused = 14,
};
std::string_view errorCodeName(ErrorCode code);

struct Position { float x = 0, y = 0, z = 0; };
struct Rotation { float x = 0, y = 0, z = 0, w = 1; };

// ---- client to service -----------------------------------------------------

struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
};
struct CreateRoom {
  std::string name;  // empty: the service chooses one
  uint8_t maxPlayers = 2;
  bool visible = true;
  bool open = true;
  Properties properties;
};
struct JoinRandomRoom {};
struct JoinRoom { std::string name; };
struct LeaveRoom {};
struct RemoteCall {
  int32_t objectId = 0;
  std::string method;
  Delivery delivery = Delivery::All;
  std::vector<Value> args;
};
// State of one object; the channel it travels on (reliable or not) is kept by
// the relay.
struct StateUpdate {
  int32_t objectId = 0;
  std::vector<Value> values;
};
struct CreateObject {
  int32_t objectId = 0;  // chosen by the creator: its actor * 1000 + n
  std::string templateName;
  Position position;
  Rotation rotation;
};
// Scene objects whose state and remote calls only the master client may send;
// accepted from the master client only, kept for the life of the room.
struct MarkMasterOnly { std::vector<int32_t> objectIds; };
struct Ping { uint32_t sequence = 0; };
// To the node a MoveToNode named, once greeted there: the seat it holds.
struct ClaimSeat { std::string token; };
// Enters a named room as a spectator: no actor, nothing it sends is taken,
// and what the room relays reaches it after the room's spectator delay.
struct WatchRoom { std::string name; };
// Once greeted on a new connection: takes the seat kept for actor in room
// again. received: the room's messages this client has taken (see
// countsTowardsCatchUp), so the service sends what came after.
struct RejoinRoom {
  std::string room;
  int32_t actor = 0;
  std::string token;
  uint32_t received = 0;
};

using ClientMessage = std::variant<Hello, CreateRoom, JoinRandomRoom, JoinRoom, LeaveRoom, RemoteCall,
                                   StateUpdate, CreateObject, MarkMasterOnly, Ping, ClaimSeat, WatchRoom,
                                   RejoinRoom>;

// ---- service to client -----------------------------------------------------

struct Welcome { int32_t connection = 0; };
struct HelloRefused {
  ErrorCode code = ErrorCode::VersionRefused;
  std::string message;
};
struct RoomEntered {
  bool created = false;  // true for the creator
  std::string name;
  uint8_t maxPlayers = 0;
  bool visible = true;
  bool open = true;
  Properties properties;
  int32_t myActor = 0;
  int32_t masterActor = 0;
  std::vector<int32_t> actors;  // ascending, mine included
};
struct OperationFailed {
  RoomOperation operation = RoomOperation::Create;
  ErrorCode code = ErrorCode::None;
  std::string message;
};
struct RoomLeft {};
struct PlayerEntered { int32_t actor = 0; };
struct PlayerLeft {
  int32_t actor = 0;
  bool timedOut = false;
};
struct MasterChanged { int32_t actor = 0; };
struct RemoteCallEvent {
  int32_t sender = 0;
  int32_t objectId = 0;
  std::string method;
  bool toAll = false;  // sent to all: the sender has run it already
  std::vector<Value> args;
};
struct StateEvent {
  int32_t sender = 0;
  int32_t objectId = 0;
  std::vector<Value> values;
};
struct CreationEvent {
  int32_t owner = 0;
  int32_t objectId = 0;
  std::string templateName;
  Position position;
  Rotation rotation;
};
struct Pong { uint32_t sequence = 0; };
// Several nodes: the room of the operation lives on another node. The client
// connects there ("host:port"), says Hello and claims the seat with the
// token, which that node takes once and only within seconds.
struct MoveToNode {
  RoomOperation operation = RoomOperation::Create;
  std::string address;
  std::string token;
};

// To the players of a room: how many spectators watch it now.
struct WatcherCount { uint8_t count = 0; };
// After entering a room (and after each rejoin): the one-use token that
// takes this seat again should the connection be lost, and how long after
// the service last heard of the client the seat is kept.
struct RejoinToken {
  std::string token;
  float keptSeconds = 0;
};
// The seat of actor is kept: its connection was lost and it may come back.
// Sent to the others, and to the member itself before its silent connection
// is closed, so that a client that only froze knows to come back.
struct PlayerAway { int32_t actor = 0; };
struct PlayerBack { int32_t actor = 0; };
// The seat is this client's again. received: the room's messages the service
// took from it, so the client sends again what came after. What the client
// missed follows, in order, before anything new.
struct Rejoined { uint32_t received = 0; };

// A spectator's RoomEntered has myActor 0; its actors and master are those
// of the room as the spectator's delay shows it.
using ServiceMessage = std::variant<Welcome, HelloRefused, RoomEntered, OperationFailed, RoomLeft,
                                    PlayerEntered, PlayerLeft, MasterChanged, RemoteCallEvent,
                                    StateEvent, CreationEvent, Pong, MoveToNode, WatcherCount, RejoinToken,
                                    PlayerAway, PlayerBack, Rejoined>;

// ---- encoding ----------------------------------------------------------------

// Appends the encoding to out; false (and out unchanged) when a field is too
// long for the wire.
bool encode(const ClientMessage& message, Bytes& out);
bool encode(const ServiceMessage& message, Bytes& out);
Bytes encode(const ClientMessage& message);
Bytes encode(const ServiceMessage& message);

template <class Message>
struct Decoded {
  std::optional<Message> message;
  std::string error;  // why decoding failed; empty on success
  explicit operator bool() const { return message.has_value(); }
};

Decoded<ClientMessage> decodeClientMessage(ByteView data);
Decoded<ServiceMessage> decodeServiceMessage(ByteView data);

// ---- relaying without taking values apart -------------------------------------
// The service passes remote calls and state on as they came: their values are
// checked in place (exactly as the full decoder would) and their bytes copied
// into the event, so relaying makes no values and no allocations.

struct RemoteCallView {
  int32_t objectId = 0;
  std::string_view method;  // both point into the bytes viewed
  Delivery delivery = Delivery::All;
  ByteView args;
};
struct StateUpdateView {
  int32_t objectId = 0;
  ByteView values;
};

// nullopt when data is not that message, or not well-formed (for the reason,
// decode it in full).
std::optional<RemoteCallView> viewRemoteCall(ByteView data);
std::optional<StateUpdateView> viewStateUpdate(ByteView data);
// Append what encode(RemoteCallEvent{...}) and encode(StateEvent{...}) would;
// false (and out unchanged) when a field is too long for the wire.
bool encodeRemoteCallEvent(int32_t sender, int32_t objectId, std::string_view method, bool toAll, ByteView args,
                           Bytes& out);
bool encodeStateEvent(int32_t sender, int32_t objectId, ByteView values, Bytes& out);

// What a later message with the same key makes stale, for queues that may
// keep only the newest: the state of one object (from one sender, as the
// service relays it) and pings. nullopt for every other message.
std::optional<uint64_t> supersedingKey(ByteView data);

// What a record of the relayed traffic needs of a service message without
// decoding its values: which message it is (its position in ServiceMessage),
// the sender, owner or actor named first, the object, and a remote call's
// method (pointing into the bytes viewed). nullopt when not well-formed.
struct RelayedHead {
  size_t index = 0;
  int32_t actor = 0;
  int32_t objectId = 0;
  std::string_view method;
};
std::optional<RelayedHead> viewRelayedHead(ByteView data);
// A message type's position in its variant (ClientMessage or ServiceMessage).
template <class T, class Variant>
struct IndexOf;
template <class T, class... Ts>
struct IndexOf<T, std::variant<Ts...>> {
  static constexpr size_t value = [] {
    size_t i = 0;
    (void)((std::is_same_v<T, Ts> ? true : (++i, false)) || ...);
    return i;
  }();
};
template <class T>
constexpr size_t serviceIndex() {
  return IndexOf<T, ServiceMessage>::value;
}
// Room traffic that a rejoin catches up on: what a client sends reliably into
// its room (calls, state, creations, marks) and what the service sends a
// member reliably about the room (relays, and players entering, leaving and
// becoming master; not the notices of kept seats, which a kept seat misses).
// Both ends count these alike, from the moment the member entered the room.
bool countsTowardsCatchUp(ByteView data);

// The message's name for logs ("RemoteCall", ...).
std::string_view messageName(const ClientMessage& message);
std::string_view messageName(const ServiceMessage& message);

}  // namespace qv::net
