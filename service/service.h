#pragma once
// The networking service's core: connections, rooms, the master client and the
// relaying of remote calls, state streams and networked creations. It only sees
// byte messages on a Transport and time from its owner, so it runs the same
// behind ENet, in memory next to two client worlds, or stepped by a test.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/net/protocol/messages.h"
#include "engine/net/transport/transport.h"
#include "service/directory/directory.h"
#include "service/metrics/counters.h"
#include "service/rate_limit.h"
#include "service/settings.h"
#include "service/spectators.h"

namespace qv {
class Log;
class WarningGate;
enum class LogLevel;
}

namespace qv::net {

// What is relayed, for the figures: remote calls, state, networked creations,
// and the room's notices (players entering and leaving, the master changing).
enum class RelayKind : uint8_t { RemoteCall, State, Creation, RoomNotice, Count };

// Kept by the service's thread alone and readable from any thread while it
// runs (see counters.h).
struct ServiceStats {
  Counter received;     // datagrams
  Counter relayed;      // messages sent on to other players
  std::array<Counter, size_t(RelayKind::Count)> relayedByKind;
  Counter bytesIn, bytesOut;  // of the messages taken and sent, as the service sees them
  Counter rejected;     // well-formed but refused (checks, limits)
  Counter checkFailed;  // of those: refused by a check on the sender or its message
  Counter tooLarge;     // of those: over the message size
  Counter helloRefused;  // of those: a protocol or game version that cannot be served
  Counter malformed;    // could not be decoded
  Counter rateLimited;  // dropped by the per-connection message or byte limit
  Counter droppedBehind;  // unreliable relays not sent to a receiver that is behind
  Counter sendersLetGo;   // senders let go because a receiver fell behind on what they sent
  Counter receiversLetGo;  // receivers let go for falling behind on their own
  Counter refusedConnections;  // over the limit of connections from one address
  Counter warningsHeld;        // warnings counted into a later line instead of written
  std::array<Counter, 16> failedByCode;  // room operations refused, by ErrorCode
  std::array<Gauge, size_t(TransportKind::Count)> connectionsByTransport;
  Gauge rooms, players;
  Gauge tickedAtMs;  // the service's clock at its last tick: a core that stopped shows here
  LatencyHistogram relayLatency;  // from the socket's read to the relay handed to the socket
};

// What a test or tool may see of a room.
struct RoomSummary {
  std::string name;
  std::string gameVersion;
  int players = 0;
  int maxPlayers = 0;
  bool visible = true;
  bool open = true;
  int32_t masterActor = 0;
  size_t cachedCreations = 0;
  int spectators = 0;
  size_t spectatorBufferBytes = 0, spectatorBufferMessages = 0;  // held back for the delay
};

class Service {
 public:
  Service(Transport& transport, ServiceSettings settings, Log& log, double now = 0);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Moves the service's clock (seconds, monotonic) and drops silent connections.
  void tick(double now);
  // Handles every event the transport has now, then flushes what it sent.
  // Returns how many events there were.
  size_t poll();
  // Closes every connection; rooms are gone afterwards.
  void shutdown();
  // Several nodes: rooms are placed, found and matched through the directory
  // (which must outlive the service); nullptr: this node is alone.
  void useDirectory(RoomDirectory* directory) { directory_ = directory; }

  double now() const { return now_; }
  const ServiceSettings& settings() const { return settings_; }
  const ServiceStats& stats() const { return stats_; }
  size_t connectionCount() const { return connections_.size(); }
  // Addresses whose limits are remembered (connected, or lately used).
  size_t addressCount() const { return addresses_.size(); }
  size_t roomCount() const { return rooms_.size(); }
  std::vector<RoomSummary> rooms() const;

 private:
  struct Connection;
  struct Room;
  struct Seat;  // a room's member (records.h)
  struct AddressLimits;
  // Kinds of warnings that are gated one by one (see warn()).
  enum class Warning : uint8_t { RateLimited, TooLarge, Malformed, Refused, Failed, Count };

  void onConnected(ConnectionId id);
  void onReceived(ConnectionId id, Channel channel, const std::vector<uint8_t>& data);
  void onDisconnected(ConnectionId id, DisconnectReason reason);
  // Takes a closed connection out of its room and forgets it; lost: the others
  // are told it was lost, not left; keepable: its seat may be kept for a rejoin.
  void forget(Connection& c, bool lost, bool keepable = false);
  void handle(Connection& c, Channel channel, ClientMessage&& message);

  void hello(Connection& c, const Hello& m);
  void createRoom(Connection& c, CreateRoom&& m);
  // Makes the room here and puts c in it (its checks passed).
  void makeRoom(Connection& c, CreateRoom&& m, const std::string& name, bool named, RoomOperation op);
  void dropRoom(Room& room);  // the room is gone from here on
  void joinRandom(Connection& c);
  void joinByName(Connection& c, const JoinRoom& m);
  void leave(Connection& c);
  void remoteCall(Connection& c, Channel channel, const RemoteCallView& m);
  void state(Connection& c, Channel channel, const StateUpdateView& m);
  void createObject(Connection& c, CreateObject&& m);
  void markMasterOnly(Connection& c, const MarkMasterOnly& m);
  // Spectator seats (spectators.cpp holds the delay and the delayed view).
  void watchRoom(Connection& c, const WatchRoom& m);
  void watch(Connection& c, Room& room);  // checks the seat and takes it
  void watchClaimed(Connection& c, const std::string& directoryKey);  // the seat came from the directory
  // What a refused spectator is told of the room named name, the same from any node.
  std::string watchRefusal(ErrorCode code, std::string_view name) const;
  void unwatch(Connection& c, bool tellLeaver);
  void feedSpectators();  // what is due, to every room's spectators
  void tellWatcherCount(Room& room, ConnectionId only = 0);  // to its players
  // To each spectator of room that keeps up (after the rest of its snapshot);
  // one behind on reliable messages is let go.
  void toSpectators(Room& room, Channel channel, ByteView data);
  // What seat has still to be sent, as far as its connection may hold it now.
  void sendUnsent(SpectatorFeed::Seat& seat);
  void fallBehind(ConnectionId spectator);  // let go at the end of feedSpectators()
  // What may wait for one receiver before more on channel is held back.
  size_t backlogBound(Channel channel) const {
    return channel == Channel::Reliable ? settings_.maxReceiverBacklogBytes : settings_.maxReceiverBacklogBytes / 2;
  }

  void enter(Connection& c, Room& room, RoomOperation op);

  // With a directory (cluster.cpp): the operations that may involve another node.
  void askDirectory(Connection& c, RoomOperation op, DirectoryRequest&& request, CreateRoom options = {},
                    bool named = false);
  void claimSeat(Connection& c, const ClaimSeat& m);
  void takeAnswers();
  void answered(Connection& c, RoomOperation op, CreateRoom&& options, bool named, DirectoryAnswer&& a);
  // The directory gave c the name or the seat here.
  void createClaimed(Connection& c, CreateRoom&& m, bool named, RoomOperation op);
  void enterClaimed(Connection& c, const std::string& directoryKey, RoomOperation op);
  PublishedRoom published(const Room& room) const;
  void publish(const Room& room);
  void publishEveryRoom();
  AddressLimits& limitsOf(Connection& c);
  void depart(Connection& c, bool timedOut, bool tellLeaver);
  // The seat of actor leaves room (the rest of depart); room may be gone after.
  void removeSeat(Room& room, int32_t actor, bool timedOut);

  // Rejoining (rejoin.cpp).
  // Keeps lost c's seat for its rejoin instead of departing; false when it is not kept.
  bool keepSeat(Connection& c);
  void rejoin(Connection& c, const RejoinRoom& m);
  void giveUpKeptSeats();
  void issueToken(Connection& c, Seat& seat);
  // Sends room traffic to a member (kept for its catch-up, and only kept while its seat is).
  void deliver(Room& room, Seat& seat, Channel channel, std::span<const uint8_t> data);
  // Counts room traffic that c sent, for its catch-up.
  void countReceived(Connection& c, Channel channel, ByteView data);
  // How long c may be silent before it is taken for lost.
  double silenceLimit(const Connection& c) const;
  // May this connection's actor speak for objectId? Logs and counts refusals;
  // what() names the message for the log, made only when one is refused.
  bool mayUse(Connection& c, int32_t objectId, const std::function<std::string()>& what);
  // Why name cannot be used (naming what it is); empty when it can.
  std::string nameProblem(std::string_view what, std::string_view name, bool allowEmpty = false) const;
  std::string propertiesProblem(const Properties& properties, uint8_t maxPlayers) const;
  std::string generateRoomName(const std::string& version);
  void forgetIdleAddresses();

  // Every message leaves through here, counted.
  void out(ConnectionId to, Channel channel, std::span<const uint8_t> data);
  void send(ConnectionId to, Channel channel, const ServiceMessage& message);
  void sendToOthers(Room& room, int32_t exceptActor, Channel channel, const ServiceMessage& message, RelayKind kind);
  void counted(RelayKind kind);
  // Relays what scratch_ holds from c to the others of its room, within what
  // each receiver may have waiting; may let c go (then c is gone).
  void relayScratch(Connection& c, Channel channel, RelayKind kind);
  void fail(Connection& c, RoomOperation op, ErrorCode code, std::string message);
  void reject(Connection& c, std::string_view why);
  // Logs the line that text() makes, unless a line of this kind went out for
  // the connection less than a second ago: then it is only counted, and the
  // count rides with the next line (or is written on its own by tick()).
  void warn(Connection& c, Warning kind, const std::function<std::string()>& text);
  void warn(WarningGate& gate, std::string_view kind, LogLevel level, const std::function<std::string()>& text);

  Transport& transport_;
  ServiceSettings settings_;
  Log& log_;
  double now_;
  double lastTimeoutScan_ = -1e9;
  ServiceStats stats_;
  std::map<ConnectionId, std::unique_ptr<Connection>> connections_;
  std::map<std::string, AddressLimits, std::less<>> addresses_;  // by host
  std::map<std::string, std::unique_ptr<Room>> rooms_;  // by version and name
  std::map<uint64_t, Room*> roomsInOrder_;              // by creation, for random joins
  uint64_t nextRoomSequence_ = 1;
  std::mt19937_64 names_;
  Bytes scratch_;
  RoomDirectory* directory_ = nullptr;
  struct Asked {
    ConnectionId connection;
    RoomOperation operation;
    CreateRoom options;  // Create: made here once the directory agrees; Watch: the name asked for
    bool named = false;
    std::string gameVersion;
  };
  std::map<uint64_t, Asked> asked_;  // by ticket
  uint64_t nextTicket_ = 1;
  std::map<std::string, Room*, std::less<>> byDirectoryKey_;
  // Seats kept for a rejoin, by room key and actor; an entry whose seat has
  // gone or come back is dropped when next looked at.
  std::set<std::pair<std::string, int32_t>> keptSeats_;
  double lastPublish_ = -1e9;
  int64_t arrivedNs_ = 0;  // of the message being handled
  std::vector<int64_t> relayArrivals_;  // of this round's relays, timed once they are flushed
  std::set<Room*> spectatorRooms_;       // rooms whose host allows spectators
  std::vector<ConnectionId> spectatorsBehind_;  // to let go once the feeding is done
};

}  // namespace qv::net
