#pragma once
// The room directory that several nodes share: where each room lives, how full
// it is, seats handed to players and spectators who must move to another node, and the
// per-address limits counted across the cluster. The service asks and carries
// on; answers come back on its own thread through take(), so nothing of a
// room's traffic ever waits for the directory.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/net/protocol/messages.h"
#include "service/metrics/metrics.h"

namespace qv::net {

// What a node publishes of one of its rooms.
struct PublishedRoom {
  std::string room;  // key
  std::string version;
  int members = 0, maxPlayers = 0;
  bool visible = true, open = true;
  uint64_t sequence = 0;  // creation order on its node, for random joins' order
  bool spectators = false;  // whether its host allows them
  int watchers = 0, maxWatchers = 0;
};

struct DirectoryRequest {
  enum class Kind : uint8_t {
    Create,   // claim the room's name and place it on the node with the fewest rooms
    Join,     // a seat in the named room
    Match,    // a seat in any visible open room with space
    Watch,    // a spectator seat in the named room
    Redeem,   // take a seat token presented here
    Closed,   // the room is gone: free its name
    Publish,  // rooms to write (see RoomDirectory::publish)
  };
  Kind kind = Kind::Create;
  uint64_t ticket = 0;  // echoed in the answer; 0: no answer wanted
  std::string room;     // the room's key (see Service), Create, Join, Watch, Closed
  std::string version;  // Match
  std::string host;     // the asker's address without its port, Join and Watch (cluster-wide lookup limit)
  std::string token;    // Redeem
  std::string payload;  // Create: what the room's node needs to make it (the encoded CreateRoom)
  int maxPlayers = 0;
  bool visible = true, open = true;  // Create
  std::vector<PublishedRoom> rooms;  // Publish
  bool everyRoom = false;            // Publish: the node's entry is renewed too
};

inline DirectoryRequest directoryRequest(DirectoryRequest::Kind kind, std::string room = {}, std::string version = {}) {
  DirectoryRequest r;
  r.kind = kind;
  r.room = std::move(room);
  r.version = std::move(version);
  return r;
}

struct DirectoryAnswer {
  enum class Outcome : uint8_t {
    Here,     // this node: go ahead (the seat or the name is held for it)
    Move,     // another node: address and token for the client
    Seat,     // Redeem: the token's operation, room and payload
    Refused,  // code and message for the client
    Note,     // no request's: a line for the log (message; code None: information, else a warning)
  };
  uint64_t ticket = 0;
  Outcome outcome = Outcome::Refused;
  ErrorCode code = ErrorCode::None;
  std::string message;
  std::string address, token;  // Move
  std::string room;            // Here (Match: the room found), Seat
  // Seat: what the token was handed out for. A Watch token gives a spectator
  // seat and nothing else; the others a player's seat and never a spectator's.
  RoomOperation operation = RoomOperation::Create;
  std::string payload;                              // Seat
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // Queues a request; never blocks.
  virtual void ask(DirectoryRequest request) = 0;
  // Rooms that changed (all of them once a second, which also renews the
  // node's entry): each is written with its expiry renewed.
  virtual void publish(std::vector<PublishedRoom> rooms, bool everyRoom) = 0;
  // The next answer, false when there is none now.
  virtual bool take(DirectoryAnswer& answer) = 0;
  // Whether the directory answered lately: while false, work that may
  // involve another node is refused at once.
  virtual bool reachable() const = 0;
  // The address clients are sent to for this node.
  virtual const std::string& nodeAddress() const = 0;
  virtual const DirectoryStats& stats() const = 0;
};

}  // namespace qv::net
