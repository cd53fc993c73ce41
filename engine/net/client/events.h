#pragma once
// What the low-level client reports to its owner, in the order it happened.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/net/protocol/messages.h"

namespace qv::net::event {

// What the service tells and the client passes on unchanged shares the
// protocol's records.
struct Connected {};  // greeted by the service: rooms can be created and joined
struct ConnectFailed { std::string reason; };
struct Disconnected {
  std::string reason;
  bool timedOut = false;  // the service went silent (rather than closing)
};
struct RoomCreated {};  // this client made the room and is in it (and its master)
struct RoomJoined {};   // this client joined an existing room
using RoomFailed = OperationFailed;
using RoomLeft = net::RoomLeft;
using PlayerEntered = net::PlayerEntered;
using PlayerLeft = net::PlayerLeft;  // timedOut: lost, not left
struct MasterChanged {
  int32_t actor = 0;
  int32_t previous = 0;
};
using RemoteCall = RemoteCallEvent;  // toAll: the sender has already run it itself
using State = StateEvent;
using Creation = CreationEvent;  // owner: the creating actor
struct WatchersChanged { int count = 0; };  // to a player: spectators watching now
// This client's connection was lost in a room whose seat it may take again:
// it is reconnecting, and stays in the room meanwhile (its sends wait). A
// Rejoined or a Disconnected follows.
struct Reconnecting { std::string reason; };
struct Rejoined {};  // back in the room, caught up on what it missed
using PlayerAway = net::PlayerAway;  // another player's connection was lost; its seat is kept
using PlayerBack = net::PlayerBack;  // and it has taken it again

}  // namespace qv::net::event

namespace qv::net {

using ClientEvent =
    std::variant<event::Connected, event::ConnectFailed, event::Disconnected, event::RoomCreated, event::RoomJoined,
                 event::RoomFailed, event::RoomLeft, event::PlayerEntered, event::PlayerLeft, event::MasterChanged,
                 event::RemoteCall, event::State, event::Creation, event::WatchersChanged, event::Reconnecting,
                 event::Rejoined, event::PlayerAway, event::PlayerBack>;

}  // namespace qv::net
