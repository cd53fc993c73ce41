#pragma once
// What the service allows; every limit has a default that fits the game.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

namespace qv::net {

struct ServiceSettings {
  // Larger datagrams are dropped before decoding.
  size_t maxMessageBytes = 4096;
  // Per connection, sustained. The game sends a few remote calls a frame
  // plus movement of every crew member (a match's busiest client about 370 a
  // second).
  double messagesPerSecond = 1000;
  // Seconds' worth of messages that may come at once: a client whose network
  // stalled, or a service that fell behind, gets seconds of messages together
  // (ENet resends them in one go), and reliable ones dropped there would leave
  // gaps in the game's state.
  double messageBurstSeconds = 5;
  // Per connection, sustained, with the same seconds' worth at once: what one
  // player may push towards the others. A match's busiest client sends about
  // 21 KB a second; the burst stays well below what a receiver may hold.
  double bytesPerSecond = 64 * 1024;
  // What may wait for one receiver (queued, or sent and not acknowledged)
  // before a sender whose reliable message would add to it is let go: the
  // receiver falls behind because of what that sender pushes, so the sender
  // pays for it. Past half of it movement to the receiver is dropped. Below
  // the transport's own bound for a connection.
  size_t maxReceiverBacklogBytes = 512 * 1024;
  // Room operations are limited per address (the far end's host, whatever
  // its port), so reconnecting does not start a limit afresh.
  double roomsCreatedPerMinute = 10;
  // Against guessing the keys of private rooms.
  double joinByNamePerMinute = 30;
  // Against join-and-leave loops that flood a waiting host with notices. The
  // game retries every 3 s; a burst of a few covers a household behind one
  // address.
  double randomJoinsPerMinute = 60;
  double randomJoinBurst = 10;
  // Connections at once from one address.
  size_t maxConnectionsPerAddress = 32;
  // A connection that sends nothing (clients ping every second) for this long
  // is dropped as timed out: long enough that a bad mobile link's burst of
  // losses is not taken for a player gone.
  double timeoutSeconds = 15;
  // A player whose connection is lost in a room (never one who leaves)
  // keeps its seat this long from when it was last heard, and may take it
  // again with its token; 0: a lost player leaves at once.
  double rejoinSeconds = 20;
  // In a room with rejoining on, a member silent this long (clients ping
  // every second) is taken for lost at once, so that what is sent to it
  // afterwards is kept for its rejoin instead of going to a dead link.
  double silenceSeconds = 5;
  // What is kept of the room traffic to a member, for its catch-up: while it
  // is connected, a window over the seconds before a loss is noticed; while
  // its seat is kept, everything, up to the larger bound, beyond which the
  // seat is given up. A match's busiest member takes about 150 reliable
  // messages (6 KB) a second. The kept bound stays below half of what may
  // wait for a receiver, as the catch-up goes out at once. The client keeps
  // as much of its own sends; what it sends again after a rejoin may pass
  // the rate limits by what its time away would have allowed, up to this.
  size_t catchUpWindowMessages = 1024, catchUpWindowBytes = 64 * 1024;
  size_t catchUpKeptMessages = 8192, catchUpKeptBytes = 256 * 1024;
  // Largest room a client may ask for; asking 0 gets this size.
  uint8_t maxPlayersPerRoom = 16;
  size_t maxRooms = 100000;
  // Room names, game versions, property keys, method and template names.
  size_t maxNameBytes = 64;
  // Room properties: how many, and their encoding in bytes. Whatever passes
  // leaves room in a room-entered message for a full room's actors.
  size_t maxRoomProperties = 32;
  size_t maxPropertyBytes = 2048;
  // Remote calls that only the master client may send.
  std::set<std::string, std::less<>> masterOnlyMethods{"RpcStartSecurityCountdown", "RpcSetHeadDir"};
  // Templates that only the master client may create: the crew.
  std::set<std::string, std::less<>> masterOnlyTemplates{"CrewBlue", "CrewYellow", "CrewGreen"};
  // The players' own objects: each actor may create one of these while it is
  // in a room, as a further one would be a second player for the others.
  std::set<std::string, std::less<>> playerTemplates{"PlayerMultiplayer"};
  // Spectators: seats beside a room's players in rooms whose host allows them
  // (the boolean room property named here), fed what the room relays after
  // the room's delay (the property named here, in seconds; absent: the
  // default; clamped to 0 .. the most).
  size_t maxSpectatorsPerRoom = 8;
  std::string allowSpectatorsProperty = "allowSpectators";
  std::string spectatorDelayProperty = "spectatorDelay";
  double defaultSpectatorDelaySeconds = 10;
  double maxSpectatorDelaySeconds = 30;
  // What a room's delay buffer may hold. Both players of a match relay about
  // 30 KB and 500 messages a second, so 30 s of delay is about 1 MB and
  // 15000 messages. Past either bound the oldest half keeps only the latest
  // state of each object; should that not do, its oldest messages go out early.
  // The delayed view a late spectator gets keeps its states within the bytes
  // bound too, and its remote calls within a quarter of it.
  size_t maxSpectatorBufferBytes = 4 * 1024 * 1024;
  size_t maxSpectatorBufferMessages = 32768;
  // Remote calls of which a spectator arriving late needs only the latest one
  // per object (the others it gets all of, in order).
  std::set<std::string, std::less<>> latestOnlyMethods{"RpcSetHeadDir", "RpcUpdateDatenBestand",
                                                     "RpcUpdateLastInteractable"};
  // Seeds the names the service gives to rooms created without one.
  uint64_t seed = 0x5156;
};

}  // namespace qv::net
