#pragma once
// The service's records of connections, rooms and addresses, shared by its
// source files (service.cpp, cluster.cpp) and no one else.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/net/protocol/catch_up_log.h"
#include "engine/platform/warning_gate.h"
#include "service/service.h"
#include "service/spectators.h"

namespace qv::net {

// Rooms the service named live apart from named ones (a name never holds a
// control character), so a typed key can neither enter one nor collide with it.
inline std::string roomKey(std::string_view version, std::string_view name, bool named = true) {
  std::string key(version);
  key += '\0';
  if (!named) key += '\1';
  key += name;
  return key;
}

// The room's name in the directory: printable, and as apart by version and
// by who named it as the local key.
inline std::string directoryKey(std::string_view version, std::string_view name, bool named) {
  return std::to_string(version.size()) + ":" + std::string(version) + (named ? "n:" : "g:") + std::string(name);
}

// A room to make on the node the directory chose: who named it, then the
// CreateRoom as the client sent it (with the name the service chose, if so).
std::string createPayload(const CreateRoom& m, bool named);

// What one address may still do; shared by all its connections, and kept a
// while after the last one closed, so reconnecting starts nothing afresh.
struct Service::AddressLimits {
  TokenBucket creates, joinsByName, joinsRandom;
  size_t connections = 0;
  double lastUse = 0;
  WarningGate refusals;  // connections over the limit
};

struct Service::Connection {
  ConnectionId id = 0;
  std::string address;
  std::string host;  // the address without its port: the key of its limits
  TransportKind transport = TransportKind::Enet;
  uint64_t asking = 0;  // the ticket of a question to the directory on its behalf
  bool greeted = false;
  std::string gameVersion;
  Room* room = nullptr;
  int32_t actor = 0;
  Room* watching = nullptr;  // the room it spectates (then room is null)
  double lastHeard = 0;
  TokenBucket messages, bytes;
  double rateNoticeAt = -1;  // when the sender was last told of dropped messages
  // Warnings of one kind from one connection are logged at most once a
  // second, with a count of those held back, so a flood cannot flood the log.
  WarningGate warnings;
};

// A room's member, actor of the room; its seat may be kept a while after a
// lost connection (see rejoin.cpp).
struct Service::Seat {
  int32_t actor = 0;
  ConnectionId connection = 0;  // 0 while the seat is kept for a lost connection
  // The one-use token that takes the seat again; empty when rejoining is off.
  std::string token;
  // Room traffic sent to the member (kept back to a bound) and the count
  // taken from it, for the catch-up after a rejoin.
  CatchUpLog sent;
  uint32_t received = 0;
  double keptUntil = 0;   // while kept: when the seat is given up
  double lostAt = 0;      // while kept: when its member was last heard
  uint32_t keptFrom = 0;  // while kept: the first of sent that it has not been given
  bool kept() const { return connection == 0; }
};

struct Service::Room {
  using Member = Seat;
  uint64_t sequence = 0;
  std::string key, name, gameVersion;  // key: see roomKey()
  std::string directoryKey;            // see directoryKey()
  uint8_t maxPlayers = 2;
  bool visible = true, open = true;
  Properties properties;
  std::vector<Member> members;  // ascending actor numbers
  int32_t nextActor = 1;
  int32_t master = 0;
  std::set<int32_t> masterOnly;         // scene objects
  std::vector<CreationEvent> creations;  // for players who join later
  std::unique_ptr<SpectatorFeed> spectators;  // null: the host allows none
  bool full() const { return members.size() >= maxPlayers; }
};

}  // namespace qv::net
