/*
 * Seats connections in rooms, relays what members send to the others and answers room operations.
 * tick() sets now_, which limits and timeouts go by, and lets silent connections go; poll() takes
 * transport events, and onReceived() counts and limits a message before it is relayed or handed to
 * handle(). Outgoing messages are mostly encoded in the shared buffer scratch_, so a nested send
 * overwrites what is there. rooms_ owns the rooms, while the other tables and the connections hold
 * plain pointers that must be cleared before a room is erased.
 */
#include "service/service.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "engine/platform/warning_gate.h"
#include "service/names.h"
#include "service/records.h"

namespace qv::net {

namespace {
constexpr double kTimeoutScanInterval = 0.1;

// The far end's host, without its port: "127.0.0.1:50123" -> "127.0.0.1".
std::string hostOf(const std::string& address) {
  // The last colon is taken, so a bracketed IPv6 address keeps its own: "[::1]:5000" gives
  // "[::1]". Without a colon, or with the last one at the very start, the address comes back
  // whole.
  size_t colon = address.rfind(':');
  if (colon == std::string::npos || colon == 0) return address;
  return address.substr(0, colon);
}

bool finite(const Position& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool finite(const Rotation& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}
}  // namespace

// names_ takes its seed from settings_, not from the moved-from parameter, so settings_ must be
// declared before it. The transport and the log must outlive the service.
Service::Service(Transport& transport, ServiceSettings settings, Log& log, double now)
    : transport_(transport), settings_(std::move(settings)), log_(log), now_(now), names_(settings_.seed) {}

Service::~Service() = default;

std::vector<RoomSummary> Service::rooms() const {
  std::vector<RoomSummary> out;
  // Keyed by sequence number, so the list runs from the oldest room to the newest. The member
  // count includes seats kept for a rejoin.
  for (const auto& [seq, room] : roomsInOrder_)
    out.push_back({room->name, room->gameVersion, int(room->members.size()), room->maxPlayers, room->visible,
                   room->open, room->master, room->creations.size(),
                   room->spectators ? int(room->spectators->seats.size()) : 0,
                   room->spectators ? room->spectators->bufferedBytes() : 0,
                   room->spectators ? room->spectators->bufferedMessages() : 0});
  return out;
}

// ---- events ------------------------------------------------------------------

void Service::tick(double now) {
  // The clock may stand still here but not run back: a reading of 9.5 after 10.0 leaves now_ at
  // 10.0, so elapsed times do not turn negative.
  now_ = std::max(now_, now);
  stats_.tickedAtMs.set(int64_t(now_ * 1000));
  // The directory forgets a node that has not renewed its entry for 5 s.
  if (directory_ && now_ - lastPublish_ >= 1) publishEveryRoom();
  // Timeouts are seconds long; looking ten times a second is plenty.
  if (now_ - lastTimeoutScan_ < kTimeoutScanInterval) return;
  lastTimeoutScan_ = now_;
  // Collected first and let go afterwards, as onDisconnected() erases from connections_ and would
  // upset the loop over it.
  std::vector<ConnectionId> silent;
  for (const auto& [id, c] : connections_) {
    if (now_ - c->lastHeard > silenceLimit(*c)) silent.push_back(id);
    c->warnings.flush(log_, now_);
  }
  for (ConnectionId id : silent) {
    onDisconnected(id, DisconnectReason::TimedOut);  // may tell the silent one first that its seat is kept
    // Closed only now, so the PlayerAway notice from keepSeat() still had a connection to go out
    // on.
    transport_.disconnect(id);
  }
  // After the timeouts, so a loss noticed late is settled in the same pass: last heard at 10 with
  // a seat kept for 30 s, but noticed at 45, the seat is given up at once.
  giveUpKeptSeats();
  forgetIdleAddresses();
}

void Service::forgetIdleAddresses() {
  // An idle address's buckets are full again after this long; then forgetting
  // it changes nothing. (A per-minute bucket holding a minute's worth refills
  // in a minute.)
  double refill = std::max(60.0, settings_.randomJoinBurst * 60 / settings_.randomJoinsPerMinute);
  // An address with a connection stays however old its lastUse is, because limitsOf() finds it
  // with at() and would throw. Example for the wait: a burst of 10 at 5 a minute takes 120 s to
  // refill, longer than the 60 s floor.
  std::erase_if(addresses_, [&](const auto& entry) {
    return entry.second.connections == 0 && now_ - entry.second.lastUse > refill;
  });
}

// Handles whatever the transport has ready and returns how many events that was, 0 when there were
// none.
size_t Service::poll() {
  if (directory_) takeAnswers();
  size_t handled = 0;
  TransportEvent event;
  while (transport_.poll(event)) {
    ++handled;
    switch (event.kind) {
      case TransportEvent::Kind::Connected: onConnected(event.connection); break;
      case TransportEvent::Kind::Received:
        // Kept while the event is handled, so relayScratch() can note when the message it relays
        // came in.
        arrivedNs_ = event.arrivedNs;
        onReceived(event.connection, event.channel, event.data);
        break;
      case TransportEvent::Kind::Disconnected:
        onDisconnected(event.connection, event.reason);
        break;
    }
  }
  // Before the flush, so what spectators are due goes out with the rest of this batch.
  feedSpectators();
  transport_.flush();
  arrivedNs_ = 0;
  if (!relayArrivals_.empty()) {
    int64_t nowNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    // Taken after the flush, so the latency includes the wait for the rest of the batch; 2,000,000
    // ns are recorded as 0.002 s. Arrival times must come from the steady clock too, or the
    // difference means nothing.
    for (int64_t at : relayArrivals_) stats_.relayLatency.record(double(nowNs - at) * 1e-9);
    relayArrivals_.clear();
  }
  return handled;
}

void Service::shutdown() {
  log_.info("service stopping, closing " + std::to_string(connections_.size()) + " connections");
  for (const auto& [id, c] : connections_) transport_.disconnect(id);
  // Connections and spectatorRooms_ point into rooms, so they are emptied before rooms_ destroys
  // them. A directory is told of the closed rooms while their keys still exist.
  connections_.clear();
  spectatorRooms_.clear();
  for (const auto& [key, room] : rooms_)
    if (directory_) directory_->ask(directoryRequest(DirectoryRequest::Kind::Closed, room->directoryKey, room->gameVersion));
  rooms_.clear();
  roomsInOrder_.clear();
  byDirectoryKey_.clear();
  transport_.flush();
}

void Service::onConnected(ConnectionId id) {
  auto c = std::make_unique<Connection>();
  c->id = id;
  c->address = transport_.describe(id);
  c->host = hostOf(c->address);
  // An address still remembered keeps its partly used buckets, so reconnecting wins no new
  // attempts.
  auto [entry, fresh] = addresses_.try_emplace(c->host);
  AddressLimits& limits = entry->second;
  if (fresh) {
    // Settings per minute become a rate per second with a full minute's worth as the burst: 6 a
    // minute gives 0.1 a second and up to 6 at once. Random joins have a burst setting of their
    // own.
    limits.creates = TokenBucket(settings_.roomsCreatedPerMinute / 60.0, settings_.roomsCreatedPerMinute, now_);
    limits.joinsByName = TokenBucket(settings_.joinByNamePerMinute / 60.0, settings_.joinByNamePerMinute, now_);
    limits.joinsRandom = TokenBucket(settings_.randomJoinsPerMinute / 60.0, settings_.randomJoinBurst, now_);
  }
  limits.lastUse = now_;
  // The newcomer is not counted yet: with a limit of 4, the fourth connection finds 3 and is let
  // in, the fifth finds 4 and is refused.
  if (limits.connections >= settings_.maxConnectionsPerAddress) {
    ++stats_.refusedConnections;
    transport_.disconnect(id);
    warn(limits.refusals, "too many connections", LogLevel::Warning, [&] {
      return "refused connection " + std::to_string(id) + " from " + c->address + ": " +
             std::to_string(limits.connections) + " connections from " + c->host + " already";
    });
    // A refused connection is neither counted nor put in connections_, so later events for its id
    // find nothing to act on.
    return;
  }
  ++limits.connections;
  c->transport = transport_.kind(id);
  stats_.connectionsByTransport[size_t(c->transport)].add(1);
  // Connecting counts as being heard, which gives the newcomer the full time limit for its first
  // message.
  c->lastHeard = now_;
  // The burst is the rate times messageBurstSeconds: 50 messages a second with 2 s allow 100 at
  // once.
  c->messages = TokenBucket(settings_.messagesPerSecond, settings_.messagesPerSecond * settings_.messageBurstSeconds, now_);
  c->bytes = TokenBucket(settings_.bytesPerSecond, settings_.bytesPerSecond * settings_.messageBurstSeconds, now_);
  log_.info("connection " + std::to_string(id) + " opened from " + c->address);
  connections_[id] = std::move(c);
}

void Service::onDisconnected(ConnectionId id, DisconnectReason reason) {
  auto it = connections_.find(id);
  // An unknown id is ordinary here: a connection that was refused, or that the service has already
  // let go, may still get its Disconnected event.
  if (it == connections_.end()) return;
  // Held warnings are written out now, since their gate is erased with the connection.
  it->second->warnings.flush(log_, now_, true);
  // Let go for falling behind is lost, not left, for the others as well.
  bool timedOut = reason == DisconnectReason::TimedOut || reason == DisconnectReason::Backlogged;
  if (reason == DisconnectReason::Backlogged)
    log_.warning("connection " + std::to_string(id) +
                 " dropped: it fell too far behind in acknowledging what was sent to it");
  else if (reason == DisconnectReason::BrokeFraming)
    log_.warning("connection " + std::to_string(id) + " dropped: it sent a frame its transport does not allow");
  else
    log_.info("connection " + std::to_string(id) + (timedOut ? " timed out" : " closed"));
  // A connection that went silent or closed without leaving may come back;
  // one let go for falling behind may not.
  bool keepable = reason == DisconnectReason::TimedOut || reason == DisconnectReason::Closed;
  // TimedOut is both lost and keepable, Closed only keepable, Backlogged only lost, and
  // BrokeFraming neither.
  forget(*it->second, timedOut, keepable);
}

void Service::forget(Connection& c, bool lost, bool keepable) {
  // When keepSeat() succeeds it has cleared c.room and told the others PlayerAway. depart() must
  // not run then, as it would remove the seat just kept.
  if (c.room && !(keepable && keepSeat(c))) depart(c, lost, false);
  if (c.watching) unwatch(c, false);
  stats_.connectionsByTransport[size_t(c.transport)].add(-1);
  if (auto limits = addresses_.find(c.host); limits != addresses_.end()) {
    // Undoes the count made in onConnected(). The entry itself stays, and its idle time starts
    // now.
    --limits->second.connections;
    limits->second.lastUse = now_;
  }
  // c is destroyed here, so callers must not touch it after forget() returns.
  connections_.erase(c.id);
}

void Service::onReceived(ConnectionId id, Channel channel, const std::vector<uint8_t>& data) {
  auto it = connections_.find(id);
  if (it == connections_.end()) return;
  Connection& c = *it->second;
  ++stats_.received;
  stats_.bytesIn.add(data.size());
  // Set before the checks: a sender whose messages are refused is still not a silent one.
  c.lastHeard = now_;
  // Counted before the limits, so a message dropped below still counts as arrived when Rejoined
  // reports the number to the member.
  countReceived(c, channel, data);
  // The byte bucket is asked only when the message bucket agreed. A message over the count is not
  // charged for its size, while one over the byte rate has already used its message token.
  std::string_view overRate = !c.messages.take(now_)                   ? "messages"
                              : !c.bytes.take(now_, double(data.size())) ? "bytes"
                                                                         : "";
  if (!overRate.empty()) {
    ++stats_.rateLimited;
    std::string limit = "over " +
                        std::to_string(int(overRate == "bytes" ? settings_.bytesPerSecond : settings_.messagesPerSecond)) +
                        " " + std::string(overRate) + " a second";
    warn(c, Warning::RateLimited, [&] { return "rejected from connection " + std::to_string(id) + ": " + limit; });
    // A reliable message lost here leaves its sender believing it arrived:
    // say so, once a second at most, so a flood is not answered in kind.
    if (channel == Channel::Reliable && (c.rateNoticeAt < 0 || now_ - c.rateNoticeAt >= 1)) {
      c.rateNoticeAt = now_;
      send(id, Channel::Reliable, OperationFailed{RoomOperation::Relay, ErrorCode::RateLimited, "messages dropped: " + limit});
    }
    return;
  }
  // Comes after the byte bucket, so an oversized message has been charged for its size already.
  if (data.size() > settings_.maxMessageBytes) {
    ++stats_.rejected;
    ++stats_.tooLarge;
    warn(c, Warning::TooLarge, [&] {
      return "rejected from connection " + std::to_string(id) + ": message of " + std::to_string(data.size()) +
             " bytes, limit " + std::to_string(settings_.maxMessageBytes);
    });
    return;
  }
  // Remote calls and state, nearly all of the traffic, are relayed from their
  // bytes; anything else, and whatever is not well-formed, is decoded in full.
  if (c.greeted) {
    // Until the Hello, these two take the long way and handle() refuses them. Either relay may let
    // the sender go and destroy c, so nothing may use c after them.
    if (auto call = viewRemoteCall(data)) return remoteCall(c, channel, *call);
    if (auto update = viewStateUpdate(data)) return state(c, channel, *update);
  }
  auto decoded = decodeClientMessage(data);
  if (!decoded) {
    ++stats_.malformed;
    warn(c, Warning::Malformed, [&] {
      return "dropped malformed message from connection " + std::to_string(id) + " (" +
             std::to_string(data.size()) + " bytes): " + decoded.error;
    });
    return;
  }
  handle(c, channel, std::move(*decoded.message));
}

void Service::handle(Connection& c, Channel channel, ClientMessage&& message) {
  // Answered even before the Hello, and on the channel the Ping came by.
  if (auto* m = std::get_if<Ping>(&message)) {
    send(c.id, channel, Pong{m->sequence});
    return;
  }
  // Ahead of the greeted check, since this is the message that sets the flag.
  if (auto* m = std::get_if<Hello>(&message)) {
    hello(c, *m);
    return;
  }
  if (!c.greeted) {
    reject(c, std::string(messageName(message)) + " before Hello");
    return;
  }
  // The chain has no final else, so a message type without a branch is dropped silently; a new
  // client message needs a branch of its own.
  std::visit(
      [&](auto&& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, CreateRoom>) createRoom(c, std::move(m));
        else if constexpr (std::is_same_v<T, JoinRandomRoom>) joinRandom(c);
        else if constexpr (std::is_same_v<T, JoinRoom>) joinByName(c, m);
        else if constexpr (std::is_same_v<T, LeaveRoom>) leave(c);
        // RemoteCall and StateUpdate never get here once greeted: onReceived
        // relays them from their bytes, and the two readers accept the same.
        else if constexpr (std::is_same_v<T, CreateObject>) createObject(c, std::move(m));
        else if constexpr (std::is_same_v<T, MarkMasterOnly>) markMasterOnly(c, m);
        else if constexpr (std::is_same_v<T, ClaimSeat>) claimSeat(c, m);
        else if constexpr (std::is_same_v<T, WatchRoom>) watchRoom(c, m);
        else if constexpr (std::is_same_v<T, RejoinRoom>) rejoin(c, m);
      },
      std::move(message));
}

// ---- connection and rooms --------------------------------------------------------

std::string Service::nameProblem(std::string_view what, std::string_view name, bool allowEmpty) const {
  // The prefix reaches the free function, which this member would otherwise hide. The result is
  // compared by wording below, so "is too long" must stay the same in both places or the limit
  // drops out of the text.
  std::string_view problem = net::nameProblem(name, settings_.maxNameBytes, allowEmpty);
  if (problem.empty()) return {};
  std::string out = std::string(what) + " " + std::string(problem);
  if (problem == "is too long") out += " (at most " + std::to_string(settings_.maxNameBytes) + " bytes)";
  return out;
}

// Returns the first problem found, or an empty string if there is none. maxPlayers must have its 0
// resolved already, because it sets the length of the member list measured below.
std::string Service::propertiesProblem(const Properties& properties, uint8_t maxPlayers) const {
  if (properties.size() > settings_.maxRoomProperties)
    return "too many room properties (at most " + std::to_string(settings_.maxRoomProperties) + ")";
  for (const auto& [key, value] : properties)
    if (auto problem = nameProblem("a room property key", key); !problem.empty()) return problem;
  Bytes encoded;
  ByteWriter writer(encoded);
  writer.properties(properties);
  if (!writer.ok() || encoded.size() > settings_.maxPropertyBytes)
    return "room properties too large (at most " + std::to_string(settings_.maxPropertyBytes) + " bytes)";
  // What every member will be sent on entering: it must fit, however full the
  // room gets and whatever actor numbers it reaches.
  RoomEntered entered;
  // This measures the worst case: the longest name allowed and, for a room of 8, eight actors
  // numbered 2147483647. enter() repeats the size check on the real message.
  entered.name = std::string(settings_.maxNameBytes, 'x');
  entered.properties = properties;
  entered.actors.assign(maxPlayers, std::numeric_limits<int32_t>::max());
  Bytes reply;
  if (!encode(ServiceMessage(std::move(entered)), reply) || reply.size() > settings_.maxMessageBytes)
    return "room properties too large for the room-entered message";
  return {};
}

void Service::hello(Connection& c, const Hello& m) {
  // The first game version stays in force; the second Hello is only counted and logged.
  if (c.greeted) {
    reject(c, "second Hello");
    return;
  }
  if (m.protocol != kProtocolVersion) {
    ++stats_.rejected;
    ++stats_.helloRefused;
    log_.warning("refused connection " + std::to_string(c.id) + ": protocol " + std::to_string(m.protocol) +
                 ", expected " + std::to_string(kProtocolVersion));
    // The connection stays open but ungreeted, so it may still send another Hello.
    send(c.id, Channel::Reliable,
         HelloRefused{ErrorCode::VersionRefused, "protocol " + std::to_string(kProtocolVersion) + " required"});
    return;
  }
  // The game version becomes part of the room keys, so it has to pass the same check as a name.
  if (auto problem = net::nameProblem(m.gameVersion, settings_.maxNameBytes); !problem.empty()) {
    ++stats_.rejected;
    ++stats_.helloRefused;
    warn(c, Warning::Refused, [&] {
      return "refused connection " + std::to_string(c.id) + ": game version " + quoted(m.gameVersion) + " " +
             std::string(problem);
    });
    send(c.id, Channel::Reliable, HelloRefused{ErrorCode::InvalidRequest, "bad game version: it " + std::string(problem)});
    return;
  }
  c.greeted = true;
  c.gameVersion = m.gameVersion;
  log_.info("connection " + std::to_string(c.id) + " greeted with game version " + quoted(m.gameVersion));
  send(c.id, Channel::Reliable, Welcome{int32_t(c.id)});
}

std::string Service::generateRoomName(const std::string& version) {
  for (;;) {
    char name[24];
    // The mask leaves 48 bits, twelve hex digits: 0x2a becomes room-00000000002a, 17 characters,
    // which fits the buffer with its terminator.
    std::snprintf(name, sizeof name, "room-%012llx", (unsigned long long)(names_() & 0xffffffffffffULL));
    // The key holds the game version and the unnamed flag, so a clash is only with another
    // generated name of the same version; then the loop draws again.
    if (!rooms_.count(roomKey(version, name, false))) return name;
  }
}

void Service::createRoom(Connection& c, CreateRoom&& m) {
  if (c.room || c.watching) return fail(c, RoomOperation::Create, ErrorCode::AlreadyInRoom, "already in a room");
  // Paid before the request is looked at, so attempts that fail further down count as well. Being
  // in a room already costs nothing.
  if (!limitsOf(c).creates.take(now_))
    return fail(c, RoomOperation::Create, ErrorCode::RateLimited, "too many rooms created, try again later");
  if (auto problem = nameProblem("the room name", m.name, true); !problem.empty())
    return fail(c, RoomOperation::Create, ErrorCode::InvalidRequest, problem);
  // 0 asks for the service's own limit. It is resolved before propertiesProblem(), which needs the
  // real number.
  if (m.maxPlayers == 0) m.maxPlayers = settings_.maxPlayersPerRoom;
  if (m.maxPlayers > settings_.maxPlayersPerRoom)
    return fail(c, RoomOperation::Create, ErrorCode::InvalidRequest,
                "at most " + std::to_string(settings_.maxPlayersPerRoom) + " players");
  if (auto problem = propertiesProblem(m.properties, m.maxPlayers); !problem.empty())
    return fail(c, RoomOperation::Create, ErrorCode::InvalidRequest, problem);
  if (rooms_.size() >= settings_.maxRooms)
    return fail(c, RoomOperation::Create, ErrorCode::InvalidRequest, "no room for more rooms");
  if (c.asking) return fail(c, RoomOperation::Create, ErrorCode::InvalidRequest, "a room operation is under way");
  // An empty name asks for a generated one. The flag is part of the key, so a chosen name and an
  // equal generated one are two different rooms.
  bool named = !m.name.empty();
  std::string name = named ? m.name : generateRoomName(c.gameVersion);
  std::string key = roomKey(c.gameVersion, name, named);
  if (rooms_.count(key))
    return fail(c, RoomOperation::Create, ErrorCode::NameExists, "a room named " + quoted(name) + " exists");
  if (directory_) {
    // Names are the cluster's: the directory claims it and picks the node.
    DirectoryRequest ask = directoryRequest(DirectoryRequest::Kind::Create);
    ask.room = directoryKey(c.gameVersion, name, named);
    ask.maxPlayers = m.maxPlayers;
    ask.visible = m.visible;
    ask.open = m.open;
    // A generated name is written back, so the payload and the message handed on both carry the
    // name the directory is asked for.
    m.name = name;
    ask.payload = createPayload(m, named);
    // No room exists yet at this point; poll() picks up directory answers through takeAnswers().
    return askDirectory(c, RoomOperation::Create, std::move(ask), std::move(m), named);
  }
  makeRoom(c, std::move(m), name, named, RoomOperation::Create);
}

// Puts the room in its tables first and seats c last. enter() may drop a newly created room again,
// so nothing may use r after that call.
void Service::makeRoom(Connection& c, CreateRoom&& m, const std::string& name, bool named, RoomOperation op) {
  std::string key = roomKey(c.gameVersion, name, named);
  auto room = std::make_unique<Room>();
  room->sequence = nextRoomSequence_++;
  room->key = key;
  room->name = name;
  room->directoryKey = directoryKey(c.gameVersion, name, named);
  room->gameVersion = c.gameVersion;
  room->maxPlayers = m.maxPlayers;
  room->visible = m.visible;
  room->open = m.open;
  room->properties = std::move(m.properties);
  // Read from the room, because the properties have just been moved out of m.
  if (SpectatorRules rules = spectatorRules(room->properties, settings_); rules.allowed) {
    room->spectators = std::make_unique<SpectatorFeed>(rules.delaySeconds, settings_);
    spectatorRooms_.insert(room.get());
  }
  // Moving the unique_ptr into rooms_ leaves the Room where it is, so this reference and the
  // pointers in the other tables stay valid.
  Room& r = *room;
  roomsInOrder_[r.sequence] = &r;
  byDirectoryKey_[r.directoryKey] = &r;
  rooms_[key] = std::move(room);
  stats_.rooms.set(int64_t(rooms_.size()));
  log_.info("room " + quoted(name) + " created by connection " + std::to_string(c.id) + " (game version " +
            quoted(c.gameVersion) + ", " + std::to_string(r.maxPlayers) + " players, " +
            (r.visible ? "visible" : "invisible") + ", " + (r.open ? "open" : "closed") + ")");
  enter(c, r, op);
}

void Service::dropRoom(Room& room) {
  // No connected member may still point to the room here: removeSeat() calls this with nobody
  // present, and enter() before c.room is set.
  if (room.spectators) {
    for (const SpectatorFeed::Seat& seat : room.spectators->seats) {
      // The spectator's pointer is cleared before the room goes, or its next message would be
      // checked against a room that no longer exists.
      if (auto it = connections_.find(seat.connection); it != connections_.end()) it->second->watching = nullptr;
      send(seat.connection, Channel::Reliable, RoomLeft{});
    }
    spectatorRooms_.erase(&room);
  }
  if (directory_) directory_->ask(directoryRequest(DirectoryRequest::Kind::Closed, room.directoryKey, room.gameVersion));
  byDirectoryKey_.erase(room.directoryKey);
  roomsInOrder_.erase(room.sequence);
  // A copy, because room.key is destroyed with the room while the erase is still under way.
  std::string key = room.key;
  rooms_.erase(key);  // room is gone from here on
  stats_.rooms.set(int64_t(rooms_.size()));
}

void Service::joinRandom(Connection& c) {
  if (c.room || c.watching) return fail(c, RoomOperation::JoinRandom, ErrorCode::AlreadyInRoom, "already in a room");
  if (c.asking) return fail(c, RoomOperation::JoinRandom, ErrorCode::InvalidRequest, "a room operation is under way");
  // Here, unlike in a create or a join by name, a request made while another operation is under
  // way is refused before a token is spent.
  if (!limitsOf(c).joinsRandom.take(now_))
    return fail(c, RoomOperation::JoinRandom, ErrorCode::RateLimited, "too many join attempts, try again later");
  if (directory_ && directory_->reachable()) {
    DirectoryRequest ask = directoryRequest(DirectoryRequest::Kind::Match);
    ask.version = c.gameVersion;
    return askDirectory(c, RoomOperation::JoinRandom, std::move(ask));
  }
  // Alone, or cut off from the directory: this node's own rooms.
  for (auto& [seq, room] : roomsInOrder_) {
    // The first room that fits is taken, so older rooms fill up before newer ones. Invisible rooms
    // are passed over here, but joinByName() does not look at visibility.
    if (room->gameVersion == c.gameVersion && room->visible && room->open && !room->full()) {
      enter(c, *room, RoomOperation::JoinRandom);
      return;
    }
  }
  // Rooms on other nodes cannot be ruled out, so the client hears that the directory is out of
  // reach rather than that no room is open.
  if (directory_)
    return fail(c, RoomOperation::JoinRandom, ErrorCode::DirectoryUnavailable,
                "no open room on this node, and the room directory cannot be reached now");
  fail(c, RoomOperation::JoinRandom, ErrorCode::NoRandomRoom, "no open room available");
}

void Service::joinByName(Connection& c, const JoinRoom& m) {
  if (c.room || c.watching) return fail(c, RoomOperation::JoinByName, ErrorCode::AlreadyInRoom, "already in a room");
  if (!limitsOf(c).joinsByName.take(now_))
    return fail(c, RoomOperation::JoinByName, ErrorCode::RateLimited, "too many join attempts, try again later");
  if (auto problem = nameProblem("the room name", m.name); !problem.empty())
    return fail(c, RoomOperation::JoinByName, ErrorCode::InvalidRequest, problem);
  if (c.asking) return fail(c, RoomOperation::JoinByName, ErrorCode::InvalidRequest, "a room operation is under way");
  if (directory_ && directory_->reachable()) {
    // Seats are counted in the directory, and lookups per address across the cluster.
    DirectoryRequest ask = directoryRequest(DirectoryRequest::Kind::Join);
    ask.room = directoryKey(c.gameVersion, m.name, true);
    ask.host = c.host;
    return askDirectory(c, RoomOperation::JoinByName, std::move(ask));
  }
  // Only named rooms: one the service named is found by random joins alone.
  auto it = rooms_.find(roomKey(c.gameVersion, m.name));
  if (it == rooms_.end() && directory_)
    return fail(c, RoomOperation::JoinByName, ErrorCode::DirectoryUnavailable,
                "no room named " + quoted(m.name) + " on this node, and the room directory cannot be reached now");
  if (it == rooms_.end())
    return fail(c, RoomOperation::JoinByName, ErrorCode::RoomNotFound, "no room named " + quoted(m.name));
  Room& room = *it->second;
  // Tested before the seats, so a room both closed and full answers RoomClosed.
  if (!room.open) return fail(c, RoomOperation::JoinByName, ErrorCode::RoomClosed, "the room is closed");
  if (room.full()) return fail(c, RoomOperation::JoinByName, ErrorCode::RoomFull, "the room is full");
  enter(c, room, RoomOperation::JoinByName);
}

// Checks first, then takes the seat, then sends: the newcomer gets the room, its token and the
// existing objects, in that order, before the others hear of it. On a failed check c stays
// outside.
void Service::enter(Connection& c, Room& room, RoomOperation op) {
  bool created = op == RoomOperation::Create;
  int32_t actor = room.nextActor;
  // The actor's highest object number must fit in 32 bits. With 1000 objects per actor, 2147482 is
  // the last actor let in, with objects up to 2147482999; 2147483 could reach past 2147483647.
  if (actor > std::numeric_limits<int32_t>::max() / kObjectsPerActor - 1)
    return fail(c, op, ErrorCode::RoomFull, "the room has run out of actor numbers");
  RoomEntered entered;
  entered.created = created;
  entered.name = room.name;
  entered.maxPlayers = room.maxPlayers;
  entered.visible = room.visible;
  entered.open = room.open;
  entered.properties = room.properties;
  entered.myActor = actor;
  // A master of 0 means there is none yet. The first to enter gets the role, and the reply says so
  // although room.master is set further down.
  entered.masterActor = room.master == 0 ? actor : room.master;
  for (const auto& member : room.members) entered.actors.push_back(member.actor);
  entered.actors.push_back(actor);  // the highest so far: the list stays ascending
  // Room properties are bounded so that this always fits; should it not, the
  // player is told and stays outside rather than inside without knowing it.
  Bytes reply;
  if (!encode(ServiceMessage(std::move(entered)), reply) || reply.size() > settings_.maxMessageBytes) {
    if (created) dropRoom(room);
    return fail(c, op, ErrorCode::InvalidRequest, "the room-entered message would exceed the message size");
  }
  // Counted up only once the reply is known to fit. Leaving gives no number back, so a later
  // member is not taken for an earlier one.
  ++room.nextActor;
  Seat& seat = room.members.emplace_back();
  seat.actor = actor;
  seat.connection = c.id;
  if (room.master == 0) room.master = actor;
  c.room = &room;
  c.actor = actor;
  stats_.players.add(1);
  if (!created)
    log_.info("connection " + std::to_string(c.id) + " joined room " + quoted(room.name) + " as actor " +
              std::to_string(actor));
  // Goes out past deliver(), so it is not among the messages kept for a rejoin.
  out(c.id, Channel::Reliable, reply);
  // Before the creations, because deliver() keeps messages for catching up only on a seat that
  // already has a token.
  issueToken(c, seat);
  for (const CreationEvent& creation : room.creations)
    if (scratch_.clear(); encode(ServiceMessage(creation), scratch_)) deliver(room, seat, Channel::Reliable, scratch_);
  sendToOthers(room, actor, Channel::Reliable, PlayerEntered{actor}, RelayKind::RoomNotice);
  if (room.spectators) tellWatcherCount(room, c.id);
  publish(room);
}

void Service::leave(Connection& c) {
  // Being a spectator and being a member exclude each other, so the same request can end either.
  if (c.watching) return unwatch(c, true);
  if (!c.room) return fail(c, RoomOperation::Leave, ErrorCode::NotInRoom, "not in a room");
  depart(c, false, true);
}

void Service::depart(Connection& c, bool timedOut, bool tellLeaver) {
  Room& room = *c.room;
  int32_t actor = c.actor;
  // Cleared before removeSeat(), which may destroy the room; from here on only the local reference
  // leads to it.
  c.room = nullptr;
  c.actor = 0;
  if (tellLeaver) send(c.id, Channel::Reliable, RoomLeft{});
  removeSeat(room, actor, timedOut);
}

// Also called for kept seats, so it works from the actor number and needs no connection. timedOut
// changes only the log line and what the others are told.
void Service::removeSeat(Room& room, int32_t actor, bool timedOut) {
  stats_.players.add(-1);
  std::erase_if(room.members, [&](const Room::Member& m) { return m.actor == actor; });
  // The member's objects go with it, so enter() does not send them to later arrivals.
  std::erase_if(room.creations, [&](const CreationEvent& e) { return e.owner == actor; });
  log_.info("actor " + std::to_string(actor) + " left room " + quoted(room.name) + (timedOut ? " (timed out)" : ""));

  // Kept seats alone make no room: nobody is there to come back to.
  auto present = std::find_if(room.members.begin(), room.members.end(), [](const Seat& m) { return !m.kept(); });
  bool watched = room.spectators && !room.spectators->seats.empty();
  if (present == room.members.end() && !watched) {
    log_.info("room " + quoted(room.name) + " closed");
    // Only kept seats are left in members, and they still count as players: with two of them the
    // number falls by 2 here, after the 1 above.
    stats_.players.add(-int64_t(room.members.size()));
    dropRoom(room);  // room is gone from here on
    return;
  }
  // Emptied with spectators watching: it closes once they have seen the end.
  if (present == room.members.end()) room.open = false;
  else publish(room);
  // Actor 0 is nobody, so no member is left out.
  sendToOthers(room, 0, Channel::Reliable, PlayerLeft{actor, timedOut}, RelayKind::RoomNotice);
  if (room.master == actor && present != room.members.end()) {
    // Members stand in order of entry, so the role goes to the connected one who has been there
    // longest: if actor 1 leaves behind 2, whose seat is kept, 3 and 5, then actor 3 takes over.
    room.master = present->actor;
    log_.info("actor " + std::to_string(room.master) + " is now the master client of room " + quoted(room.name));
    sendToOthers(room, 0, Channel::Reliable, MasterChanged{room.master}, RelayKind::RoomNotice);
  }
}

// ---- relaying ------------------------------------------------------------------------

bool Service::mayUse(Connection& c, int32_t objectId, const std::function<std::string()>& what) {
  // c must be in a room, which both callers check. On false the refusal has already been counted
  // and logged, so the caller just returns.
  Room& room = *c.room;
  // n = 0 of actor × 1000 + n is nobody's object, as its creation is refused.
  if (objectId <= 0 || objectId % kObjectsPerActor == 0) {
    reject(c, what() + " on invalid object " + std::to_string(objectId));
    return false;
  }
  // Object 3007 belongs to actor 3, so no other member may use it. Scene objects are open to all
  // members unless marked master-only.
  if (!isSceneObject(objectId) && ownerOfObject(objectId) != c.actor) {
    reject(c, what() + " on object " + std::to_string(objectId) + " of actor " +
                  std::to_string(ownerOfObject(objectId)) + " from actor " + std::to_string(c.actor));
    return false;
  }
  if (isSceneObject(objectId) && room.masterOnly.count(objectId) && c.actor != room.master) {
    reject(c, what() + " on master-only object " + std::to_string(objectId) + " from actor " +
                  std::to_string(c.actor) + ", not the master client");
    return false;
  }
  return true;
}

void Service::remoteCall(Connection& c, Channel channel, const RemoteCallView& m) {
  if (c.watching) return reject(c, "remote call from a spectator");
  if (!c.room) return reject(c, "remote call outside a room");
  if (auto problem = nameProblem("method name", m.method); !problem.empty())
    return reject(c, "remote call whose " + problem);
  // Relaying is the hot path: the log text is made only for a refusal.
  auto what = [&] { return "remote call " + quoted(m.method); };
  if (!mayUse(c, m.objectId, what)) return;
  // This rule goes by method name and comes on top of the one for the object, so even a call on
  // the sender's own object can be refused.
  if (settings_.masterOnlyMethods.count(m.method) && c.actor != c.room->master)
    return reject(c, what() + " from actor " + std::to_string(c.actor) + ", not the master client");
  scratch_.clear();
  // The event carries the sender's actor as well, so a call that just fitted on its way in can be
  // too large on its way out.
  if (!encodeRemoteCallEvent(c.actor, m.objectId, m.method, m.delivery == Delivery::All, m.args, scratch_) ||
      scratch_.size() > settings_.maxMessageBytes)
    return fail(c, RoomOperation::Relay, ErrorCode::InvalidRequest,
                what() + " is too large to relay (at most " + std::to_string(settings_.maxMessageBytes) +
                    " bytes with the sender's actor)");
  // The sender gets no copy back, even with Delivery::All, as relayScratch() skips it.
  relayScratch(c, channel, RelayKind::RemoteCall);
}

void Service::state(Connection& c, Channel channel, const StateUpdateView& m) {
  if (c.watching) return reject(c, "state from a spectator");
  if (!c.room) return reject(c, "state outside a room");
  if (!mayUse(c, m.objectId, [] { return std::string("state"); })) return;
  scratch_.clear();
  if (!encodeStateEvent(c.actor, m.objectId, m.values, scratch_) || scratch_.size() > settings_.maxMessageBytes)
    return fail(c, RoomOperation::Relay, ErrorCode::InvalidRequest,
                "state of object " + std::to_string(m.objectId) + " is too large to relay (at most " +
                    std::to_string(settings_.maxMessageBytes) + " bytes with the sender's actor)");
  // State goes out on the channel it came by. Off the reliable channel, a receiver that is too far
  // behind just misses this update.
  relayScratch(c, channel, RelayKind::State);
}

void Service::createObject(Connection& c, CreateObject&& m) {
  if (c.watching) return reject(c, "creation from a spectator");
  if (!c.room) return reject(c, "creation outside a room");
  Room& room = *c.room;
  // Built before templateName is moved into the event.
  std::string what = "creation of " + quoted(m.templateName) + " as " + std::to_string(m.objectId);
  // Actor 3 may create 3001 to 3999; 3000, zero, negative numbers and other actors' numbers are
  // refused.
  if (ownerOfObject(m.objectId) != c.actor || m.objectId % kObjectsPerActor == 0 || m.objectId <= 0)
    return reject(c, what + ": not an identity of actor " + std::to_string(c.actor));
  if (auto problem = nameProblem("template name", m.templateName); !problem.empty())
    return reject(c, what + ": its " + problem);
  // A NaN or an infinity would otherwise be stored and sent to the others and to later arrivals.
  if (!finite(m.position) || !finite(m.rotation)) return reject(c, what + ": position or rotation not finite");
  if (settings_.masterOnlyTemplates.count(m.templateName) && c.actor != room.master)
    return reject(c, what + " from actor " + std::to_string(c.actor) + ", not the master client");
  bool taken = std::any_of(room.creations.begin(), room.creations.end(),
                           [&](const CreationEvent& e) { return e.objectId == m.objectId; });
  if (taken) return reject(c, what + ": identity in use");
  bool player = settings_.playerTemplates.count(m.templateName) > 0;
  // Any player template counts, so an actor with one player object cannot add a second of another
  // kind.
  if (player && std::any_of(room.creations.begin(), room.creations.end(), [&](const CreationEvent& e) {
        return e.owner == c.actor && settings_.playerTemplates.count(e.templateName);
      }))
    return reject(c, what + ": actor " + std::to_string(c.actor) + " has a player object already");
  CreationEvent event{c.actor, m.objectId, std::move(m.templateName), m.position, m.rotation};
  // Kept so that enter() can replay the creations, in this order, to members who come later.
  room.creations.push_back(event);
  sendToOthers(room, c.actor, Channel::Reliable, event, RelayKind::Creation);
}

void Service::markMasterOnly(Connection& c, const MarkMasterOnly& m) {
  if (c.watching) return reject(c, "master-only marks from a spectator");
  if (!c.room) return reject(c, "master-only marks outside a room");
  if (c.actor != c.room->master) return reject(c, "master-only marks from actor " + std::to_string(c.actor) + ", not the master client");
  // The whole list is checked before anything is added, so one bad id refuses all of it.
  for (int32_t id : m.objectIds)
    if (!isSceneObject(id)) return reject(c, "master-only mark of " + std::to_string(id) + ", not a scene object");
  // Marks add up with earlier ones, and a change of master leaves them in place.
  c.room->masterOnly.insert(m.objectIds.begin(), m.objectIds.end());
}

// ---- output ----------------------------------------------------------------------------

Service::AddressLimits& Service::limitsOf(Connection& c) {
  AddressLimits& limits = addresses_.at(c.host);  // made when c connected, kept while it is
  limits.lastUse = now_;
  return limits;
}

void Service::out(ConnectionId to, Channel channel, std::span<const uint8_t> data) {
  // Bytes are counted only when the transport takes the message; a refused one is not tried again
  // here.
  if (transport_.send(to, channel, data)) stats_.bytesOut.add(data.size());
}

// Overwrites scratch_, so a caller that still needs its message there must set it aside first. A
// message that cannot be encoded is dropped without notice.
void Service::send(ConnectionId to, Channel channel, const ServiceMessage& message) {
  scratch_.clear();
  if (encode(message, scratch_)) out(to, channel, scratch_);
}

void Service::sendToOthers(Room& room, int32_t exceptActor, Channel channel, const ServiceMessage& message,
                           RelayKind kind) {
  // Encoded once for all receivers, so nothing called in the loop may write to scratch_.
  scratch_.clear();
  if (!encode(message, scratch_)) return;
  for (auto& member : room.members) {
    if (member.actor == exceptActor) continue;
    deliver(room, member, channel, scratch_);
    counted(kind);
  }
  if (room.spectators)
    room.spectators->push(now_, channel, scratch_, [&](Channel ch, ByteView data) { toSpectators(room, ch, data); });
}

void Service::counted(RelayKind kind) {
  // Both counters move together, which keeps the split by kind in step with the total.
  ++stats_.relayed;
  ++stats_.relayedByKind[size_t(kind)];
}

// Expects the encoded message in scratch_ and c in a room. On the reliable channel a slow receiver
// leads to somebody being let go; on others it just misses the message. c may be gone on return.
void Service::relayScratch(Connection& c, Channel channel, RelayKind kind) {
  Room& room = *c.room;
  // Movement to a receiver goes first, past half of its bound.
  size_t bound = backlogBound(channel);
  auto behind = [&](const Room::Member& m) {
    // The message itself counts too: with a bound of 1000, 950 bytes waiting and 100 more put a
    // receiver behind.
    return m.actor != c.actor && transport_.backlogBytes(m.connection) + scratch_.size() > bound;
  };
  // Whoever pushes a receiver past its bound pays for it. A sender near its
  // byte rate (under half its burst left) is let go, so a flood costs only
  // itself; otherwise the receiver fell behind on its own, as one that stops
  // taking does, and it is let go (as the transport would) instead of each
  // honest sender in turn.
  if (channel == Channel::Reliable) {
    auto slow = std::find_if(room.members.begin(), room.members.end(), behind);
    // With a burst of 1000 bytes, a sender with 499 left is let go, while one with 500 left is
    // not.
    if (slow != room.members.end() && c.bytes.left(now_) < c.bytes.burst() / 2) {
      c.warnings.flush(log_, now_, true);
      log_.warning("connection " + std::to_string(c.id) + " let go: actor " + std::to_string(slow->actor) +
                   " fell too far behind in taking what actor " + std::to_string(c.actor) + " sent");
      ++stats_.sendersLetGo;
      transport_.disconnect(c.id);
      forget(c, true);  // c is gone from here on
      return;
    }
    if (slow != room.members.end()) {
      // Listed by id first, as forget() changes room.members and would upset a loop over it.
      std::vector<ConnectionId> slowOnes;
      for (const auto& member : room.members)
        if (behind(member)) slowOnes.push_back(member.connection);
      Bytes message = scratch_;  // the leaving notices below use scratch_
      for (ConnectionId id : slowOnes) {
        auto it = connections_.find(id);
        if (it == connections_.end()) continue;
        Connection& receiver = *it->second;
        receiver.warnings.flush(log_, now_, true);
        log_.warning("connection " + std::to_string(id) + " let go: actor " + std::to_string(receiver.actor) +
                     " fell too far behind in taking what it was sent");
        ++stats_.receiversLetGo;
        transport_.disconnect(id);
        // The sender is still present in the room, so these removals cannot close it and the
        // reference stays valid.
        forget(receiver, true);
      }
      scratch_ = std::move(message);
    }
  }
  bool sent = false;
  for (auto& member : room.members) {
    if (member.actor == c.actor) continue;
    if (behind(member)) {
      ++stats_.droppedBehind;
      continue;
    }
    deliver(room, member, channel, scratch_);
    counted(kind);
    sent = true;
  }
  // Noted once per message, however many members it went to, and not at all if it went to none. 0
  // means there is no arrival to measure from.
  if (sent && arrivedNs_ != 0) relayArrivals_.push_back(arrivedNs_);
  if (room.spectators)
    room.spectators->push(now_, channel, scratch_, [&](Channel ch, ByteView data) { toSpectators(room, ch, data); });
}

void Service::fail(Connection& c, RoomOperation op, ErrorCode code, std::string message) {
  // Indexed by the operation's number, so the order must follow RoomOperation.
  static constexpr std::string_view kOps[] = {"",      "create", "join random", "join by name",
                                              "leave", "relay",  "watch",       "rejoin"};
  // The range check keeps a code beyond the table from being counted outside it.
  if (size_t(code) < stats_.failedByCode.size()) ++stats_.failedByCode[size_t(code)];
  warn(c, Warning::Failed, [&] {
    return "connection " + std::to_string(c.id) + ": " + std::string(kOps[int(op)]) + " failed, " +
           std::string(errorCodeName(code)) + ": " + message;
  });
  // Comes last, because the log text above still reads the message that is moved away here.
  send(c.id, Channel::Reliable, OperationFailed{op, code, std::move(message)});
}

// For messages that break a rule: they are counted and logged, but unlike with fail() the client
// gets no answer.
void Service::reject(Connection& c, std::string_view why) {
  ++stats_.rejected;
  ++stats_.checkFailed;
  warn(c, Warning::Refused, [&] { return "rejected from connection " + std::to_string(c.id) + ": " + std::string(why); });
}

void Service::warn(Connection& c, Warning kind, const std::function<std::string()>& text) {
  static constexpr std::string_view kKinds[] = {"over the rate", "too large", "malformed", "refused", "failed"};
  // This catches a missing name but not a wrong order, so a new kind must take the same place in
  // both lists.
  static_assert(std::size(kKinds) == size_t(Warning::Count));
  warn(c.warnings, kKinds[size_t(kind)], kind == Warning::Failed ? LogLevel::Info : LogLevel::Warning, text);
}

void Service::warn(WarningGate& gate, std::string_view kind, LogLevel level, const std::function<std::string()>& text) {
  // False from the gate means the warning was held back, and then it is only counted.
  if (!gate.write(log_, now_, level, kind, "", text)) ++stats_.warningsHeld;
}

}  // namespace qv::net
