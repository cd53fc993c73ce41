/*
 * Keeps one client connected to the service and in a room, through a status of Disconnected,
 * Connecting or Connected, with a pending move to another node or a pending rejoin on top.
 * Incoming data and every timeout are handled in poll, so the owner has to keep calling it: even
 * the greeting goes out from there. Requests only send a message; their outcome comes back later
 * as events from poll. Reliable room messages are counted in both directions, so that after a lost
 * connection the two sides can tell what the other missed.
 */
#include "engine/net/client/net_client.h"

#include <algorithm>
#include <cmath>

#include "engine/net/transport/memory_transport.h"
#include "engine/platform/log.h"

namespace qv::net {

// The log may be null; each use checks it first.
NetClient::NetClient(std::unique_ptr<ClientTransport> transport, ClientSettings settings, Log* log)
    : transport_(std::move(transport)), settings_(settings), log_(log) {}

NetClient::~NetClient() { disconnect(); }

std::unique_ptr<NetClient> NetClient::inMemory(MemoryHub& hub, ClientSettings settings, Log* log) {
  return std::make_unique<NetClient>(hub.endpoint(settings.fromHost), settings, log);
}

// True means only that an attempt has begun: Connected or ConnectFailed follows from poll. When
// the transport gives no id, nothing has changed and no event follows.
bool NetClient::connect(std::string_view address, std::string_view gameVersion) {
  if (status_ != Status::Disconnected) return false;
  ConnectionId id = transport_->connect(address);
  if (id == 0) return false;
  connection_ = id;
  transportUp_ = false;
  address_ = std::string(address);
  gameVersion_ = std::string(gameVersion);
  status_ = Status::Connecting;
  // There is no clock here, so -1 makes the next poll start the timeout. Starting from now_ would
  // count the time since the last poll against the attempt.
  connectStarted_ = -1;
  return true;
}

// Queues no event of its own. The leave message must be sent before the connection closes, and the
// flush comes last because the destructor ends here and no later poll would do it.
void NetClient::disconnect() {
  if (status_ == Status::Disconnected && !rejoin_) return;
  if (status_ == Status::Connected && room_ && !leaving_) sendMessage(LeaveRoom{});
  closeConnection();
  transport_->flush();
}

// The one way out for every failure, with three outcomes: a failed rejoin attempt is scheduled
// again, a lost seat that may still be kept starts a rejoin, and anything else closes and reports.
// It reports Disconnected if the service had greeted this client, otherwise ConnectFailed.
void NetClient::lose(std::string reason, bool timedOut) {
  // Read first, because closeConnection resets the status.
  bool wasConnected = status_ == Status::Connected;
  if (rejoin_) {
    // An attempt failed: the next one in a while.
    if (connection_ != 0) transport_->disconnect(connection_);
    connection_ = 0;
    transportUp_ = false;
    // With a retry time of 2 seconds, a failure at 10 is tried again by the first poll at 12 or
    // later.
    rejoin_->nextAttempt = now_ + settings_.rejoinRetrySeconds;
    return;
  }
  // Lost, not closed by the service: the seat may still be there.
  if (wasConnected && (timedOut || seatKept_) && room_ && !leaving_ && !move_ && !rejoinToken_.empty())
    return startRejoin(reason);
  closeConnection();
  if (wasConnected) events_.push_back(event::Disconnected{std::move(reason), timedOut});
  else events_.push_back(event::ConnectFailed{std::move(reason)});
}

// The transport is drained before the timers are checked, so data that has already arrived counts
// as heard and a long gap between polls does not by itself look like silence.
std::vector<ClientEvent> NetClient::poll(double now) {
  now_ = now;
  TransportEvent e;
  while (transport_->poll(e)) {
    // Also skips what is left in the queue after a loss earlier in this loop, since connection_ is
    // 0 by then.
    if (e.connection != connection_ || connection_ == 0) continue;  // an earlier connection
    switch (e.kind) {
      case TransportEvent::Kind::Connected:
        transportUp_ = true;
        lastHeard_ = now_;
        lastPing_ = now_;
        sendMessage(Hello{kProtocolVersion, gameVersion_});
        break;
      case TransportEvent::Kind::Disconnected: {
        connection_ = 0;  // gone already; nothing to close
        const char* why = e.reason == DisconnectReason::ConnectFailed ? "the service cannot be reached"
                          : e.reason == DisconnectReason::TimedOut    ? "the service stopped answering"
                          : e.reason == DisconnectReason::Backlogged  ? "the service let go of this client: it fell too far behind"
                          : e.reason == DisconnectReason::BrokeFraming ? "the service sent what the transport does not allow"
                                                                      : "the service closed the connection";
        lose(why, e.reason == DisconnectReason::TimedOut);
        break;
      }
      case TransportEvent::Kind::Received: onReceived(e.channel, e.data); break;
    }
  }
  // A rejoin started in the loop above is due at once, so its first attempt is made in this same
  // poll.
  if (rejoin_ && connection_ == 0 && now_ >= rejoin_->nextAttempt) attemptRejoin();
  // Covers rejoin attempts as well, up to the Rejoined answer, as the status stays Connecting for
  // all of that time.
  if (status_ == Status::Connecting && connection_ != 0) {
    if (connectStarted_ < 0) connectStarted_ = now_;
    if (now_ - connectStarted_ > settings_.connectTimeoutSeconds) lose("no answer from the service", false);
  } else if (status_ == Status::Connected) {
    if (move_ && move_->since < 0) move_->since = now_;
    // A move keeps the status Connected, so it needs its own limit until the new node has greeted
    // this client and the seat is claimed.
    if (move_ && !move_->claimed && now_ - move_->since > settings_.connectTimeoutSeconds) {
      // In a room with a rejoin token the shorter limit applies, so the rejoin starts early. With
      // silenceSeconds 4 and timeoutSeconds 10, a room gives up after 4 seconds, and a client
      // outside one after 10.
      lose("the node of the room did not answer", false);
    } else if (now_ - lastHeard_ >
               (room_ && !rejoinToken_.empty() ? std::min(settings_.silenceSeconds, settings_.timeoutSeconds)
                                               : settings_.timeoutSeconds)) {
      lose("the service stopped answering", true);
    } else if (now_ - lastPing_ >= settings_.pingInterval) {
      lastPing_ = now_;
      sendMessage(Ping{++pingSequence_}, Channel::Unreliable);
    }
  }
  transport_->flush();
  if (log_) warnings_.flush(*log_, now_);
  std::vector<ClientEvent> out;
  // Swapping empties the queue, so each event is handed out once.
  out.swap(events_);
  return out;
}

void NetClient::onReceived(Channel channel, const std::vector<uint8_t>& data) {
  lastHeard_ = now_;
  // Counted as the service counts what it sends, whatever becomes of it here.
  if (room_ && channel == Channel::Reliable && countsTowardsCatchUp(data)) ++received_;
  // An oversized message is not decoded at all, which leaves the error empty and the warning with
  // only the size.
  auto decoded = data.size() <= settings_.maxMessageBytes ? decodeServiceMessage(data) : Decoded<ServiceMessage>{};
  if (!decoded) {
    ++malformed_;
    if (log_)
      warnings_.write(*log_, now_, LogLevel::Warning, "malformed", "service", [&] {
        return "dropped malformed message from the service (" + std::to_string(data.size()) + " bytes)" +
               (decoded.error.empty() ? std::string() : ": " + decoded.error);
      });
    return;
  }
  onServiceMessage(std::move(*decoded.message));
}

void NetClient::onServiceMessage(ServiceMessage&& message) {
  std::visit(
      [&](auto&& m) {
        using T = std::decay_t<decltype(m)>;
        // The greeting means one of three things: the rejoin connection is up and asks for the
        // seat with the count received so far, the first connection is ready, or the new node is
        // ready for the claim.
        if constexpr (std::is_same_v<T, Welcome>) {
          if (rejoin_) {
            sendMessage(RejoinRoom{room_->name, room_->myActor, rejoinToken_, received_});
          } else if (status_ == Status::Connecting) {
            status_ = Status::Connected;
            events_.push_back(event::Connected{});
          } else if (move_ && !move_->claimed) {
            move_->claimed = true;
            sendMessage(ClaimSeat{move_->token});
          }
        } else if constexpr (std::is_same_v<T, HelloRefused>) {
          // While rejoining this only costs the attempt; the next one follows after the retry
          // time.
          lose("refused by the service: " + m.message, false);
        } else if constexpr (std::is_same_v<T, Pong>) {
          // lastHeard_ is all a pong is for
        } else if constexpr (std::is_same_v<T, MoveToNode>) {
          moveTo(m);
        } else if constexpr (std::is_same_v<T, RejoinToken>) {
          // Having a token is what switches on the keeping of sent messages, the shorter silence
          // limit and the rejoin itself. The time kept is limited to 0 to 600 seconds: 900 becomes
          // 600, and NaN becomes 0.
          rejoinToken_ = m.token;
          // Bounded, whatever the service says: a hostile one cannot keep the client trying for ever.
          rejoinSeconds_ = std::isfinite(m.keptSeconds) ? std::clamp(double(m.keptSeconds), 0.0, 600.0) : 0.0;
        } else if constexpr (std::is_same_v<T, Rejoined>) {
          if (rejoin_) rejoined(m);
        } else if constexpr (std::is_same_v<T, RoomEntered>) {
          // Both counts restart with the room. The old token is cleared too, so the token for this
          // room has to arrive after this message.
          move_.reset();
          received_ = 0;
          sent_.clear();
          seatKept_ = false;
          rejoinToken_.clear();
          room_ = RoomView{m.name, m.maxPlayers, m.visible, m.open, std::move(m.properties), std::move(m.actors),
                           m.myActor, m.masterActor, 0};
          nextObjectNumber_ = 1;
          if (!leaving_) {
            if (m.created) events_.push_back(event::RoomCreated{});
            else events_.push_back(event::RoomJoined{});
          }
        } else if constexpr (std::is_same_v<T, OperationFailed>) {
          if (m.operation == RoomOperation::Leave) return;  // nothing to undo
          if (m.operation == RoomOperation::Rejoin) {
            if (rejoin_) giveUpRejoin("the service refused to give the seat back: " + m.message);
            return;
          }
          // Any failure but a relay ends the move, so the owner can ask for another room.
          if (move_ && m.operation != RoomOperation::Relay) {
            m.operation = move_->operation;  // the owner asked for that, not for a seat
            move_.reset();
          }
          if (m.operation == RoomOperation::Relay && log_)
            warnings_.write(*log_, now_, LogLevel::Warning, "relay failed", "service",
                            [&] { return "the service could not relay: " + m.message; });
          events_.push_back(std::move(m));
        } else if constexpr (std::is_same_v<T, RoomLeft>) {
          room_.reset();
          rejoinToken_.clear();
          leaving_ = false;
          events_.push_back(m);
        } else {
          // The branches below use room_ without checking it again.
          if (!room_ || leaving_) return;  // relays for a room we are leaving
          if constexpr (std::is_same_v<T, PlayerEntered>) {
            auto& actors = room_->actors;
            // Keeps the actors in ascending order: 3 entering {1, 4} gives {1, 3, 4}.
            actors.insert(std::upper_bound(actors.begin(), actors.end(), m.actor), m.actor);
            // A spectator that came before the delay showed the creator: the first is the master.
            if (room_->masterActor == 0) room_->masterActor = m.actor;
            events_.push_back(m);
          } else if constexpr (std::is_same_v<T, PlayerAway>) {
            // Makes lose treat a plain close by the service like a timeout, so that it leads to a
            // rejoin.
            if (m.actor == room_->myActor) seatKept_ = true;  // and the connection closes next
            else events_.push_back(m);
          } else if constexpr (std::is_same_v<T, PlayerLeft>) {
            // The master is left as it is, even if it was the one who left; MasterChanged sets the
            // new one.
            std::erase(room_->actors, m.actor);
            events_.push_back(m);
          } else if constexpr (std::is_same_v<T, MasterChanged>) {
            int32_t previous = room_->masterActor;
            room_->masterActor = m.actor;
            events_.push_back(event::MasterChanged{m.actor, previous});
          } else if constexpr (std::is_same_v<T, WatcherCount>) {
            room_->watchers = m.count;
            events_.push_back(event::WatchersChanged{m.count});
          } else if constexpr (std::is_same_v<T, RemoteCallEvent> || std::is_same_v<T, StateEvent> ||
                               std::is_same_v<T, CreationEvent> || std::is_same_v<T, PlayerBack>) {
            events_.push_back(std::move(m));
          }
        }
      },
      std::move(message));
}

// Unlike closeConnection this keeps room_, the token and the sent messages, which the rejoin
// needs. The caller must have checked that there is a room.
void NetClient::startRejoin(const std::string& reason) {
  seatKept_ = false;
  if (connection_ != 0) transport_->disconnect(connection_);
  connection_ = 0;
  transportUp_ = false;
  status_ = Status::Connecting;
  // The oldest message still kept is noted, so sendMessage can tell when one has been dropped
  // since the loss.
  rejoin_ = Rejoin{now_ + rejoinSeconds_, now_, sent_.first()};
  if (log_) log_->warning("connection lost (" + reason + "); rejoining room " + room_->name);
  events_.push_back(event::Reconnecting{reason});
}

void NetClient::attemptRejoin() {
  // The deadline is checked only when an attempt starts, so one begun just before it may still
  // succeed after it.
  if (now_ > rejoin_->until) return giveUpRejoin("the seat was not taken again in time");
  connection_ = transport_->connect(address_);
  transportUp_ = false;
  connectStarted_ = -1;
  if (connection_ == 0) rejoin_->nextAttempt = now_ + settings_.rejoinRetrySeconds;
}

void NetClient::rejoined(const Rejoined& m) {
  // The service's count must fall within what is still kept, or the gap cannot be filled.
  if (!sent_.covers(m.received)) return giveUpRejoin("the service took messages this client never sent");
  status_ = Status::Connected;
  lastHeard_ = lastPing_ = now_;
  // If 50 messages were sent and the service has 47, the last 3 go out again.
  uint32_t again = sent_.end() - m.received;
  rejoin_.reset();
  // Goes straight to the transport, because sendMessage would add these messages to sent_ a second
  // time.
  sent_.since(m.received, [&](std::span<const uint8_t> data) { transport_->send(connection_, Channel::Reliable, data); });
  if (log_) log_->info("rejoined room " + room_->name + ", sending " + std::to_string(again) + " messages again");
  events_.push_back(event::Rejoined{});
}

// Forgets the connection, room, move and rejoin without queuing an event; callers report what
// happened. The message counts stay until the next room is entered.
void NetClient::closeConnection() {
  seatKept_ = false;
  if (connection_ != 0) transport_->disconnect(connection_);
  connection_ = 0;
  transportUp_ = false;
  status_ = Status::Disconnected;
  room_.reset();
  leaving_ = false;
  move_.reset();
  rejoin_.reset();
  rejoinToken_.clear();
}

void NetClient::giveUpRejoin(std::string reason) {
  closeConnection();
  if (log_) log_->warning("rejoining failed: " + reason);
  events_.push_back(event::Disconnected{std::move(reason), true});
}

// The status stays Connected throughout, so the owner sees no second Connected event, and
// roomOperationAllowed refuses other requests until the move ends.
void NetClient::moveTo(const MoveToNode& m) {
  if (status_ != Status::Connected || room_ || move_) return;  // asked for nothing that moves
  if (log_) log_->info("moving to node " + m.address + " for the room");
  transport_->disconnect(connection_);
  transport_->flush();
  connection_ = transport_->connect(m.address);
  address_ = m.address;  // the room's node: where a rejoin goes
  transportUp_ = false;
  if (connection_ == 0) return lose("the node of the room cannot be reached (" + m.address + ")", false);
  move_ = Move{m.operation, m.token};
}

// True means sent or, while rejoining, kept to be sent after the rejoin. Reliable room messages
// are recorded before they are sent, as any of them may be lost with the connection.
bool NetClient::sendMessage(const ClientMessage& message, Channel channel) {
  bool up = connection_ != 0 && transportUp_;
  if (!up && !rejoin_) return false;
  scratch_.clear();
  if (!encode(message, scratch_)) return false;
  bool roomTraffic = room_ && countsTowardsCatchUp(scratch_);
  if (roomTraffic && channel == Channel::Reliable && !rejoinToken_.empty()) {
    sent_.push(scratch_, rejoin_ ? settings_.catchUpKept : settings_.catchUpWindow);
    // While rejoining it waits; past the bound the service cannot be brought up to date.
    if (rejoin_) {
      // If message 40 was the oldest kept at the loss, it must still be there; once the oldest is
      // 41, one the service may need is gone.
      if (sent_.first() <= rejoin_->keptFrom) return true;
      // This one is lost with the seat: refused, as anything sent outside a room.
      giveUpRejoin("too much to send again after the lost connection");
      return false;
    }
  }
  // Only room traffic is held back during a rejoin; the greeting and the rejoin request have to
  // pass.
  if (!up || (roomTraffic && rejoin_)) return false;  // movement meanwhile is stale by the rejoin
  return transport_->send(connection_, channel, scratch_);
}

bool NetClient::roomOperationAllowed(bool wantRoom) const {
  // room_ stays set until the service confirms a leave, so a new room cannot be asked for before
  // RoomLeft arrives.
  return isConnected() && !move_ && (wantRoom ? inRoom() : !room_.has_value());
}

bool NetClient::createRoom(const RoomOptions& o) {
  if (!roomOperationAllowed(false)) return false;
  return sendMessage(o);
}

bool NetClient::joinRandomRoom() { return roomOperationAllowed(false) && sendMessage(JoinRandomRoom{}); }

bool NetClient::joinRoom(std::string_view name) {
  return roomOperationAllowed(false) && sendMessage(JoinRoom{std::string(name)});
}

bool NetClient::watchRoom(std::string_view name) {
  return roomOperationAllowed(false) && sendMessage(WatchRoom{std::string(name)});
}

bool NetClient::leaveRoom() {
  // Away from the service there is nobody to tell: the seat lapses there.
  if (rejoin_ && room_) {
    // The owner gets a Disconnected here, not a RoomLeft, and has to connect again.
    giveUpRejoin("left the room while reconnecting");
    return true;
  }
  if (!roomOperationAllowed(true) || !sendMessage(LeaveRoom{})) return false;
  // Set only once the message is sent. From here relays are dropped until RoomLeft clears it.
  leaving_ = true;
  return true;
}

bool NetClient::sendRemoteCall(int32_t objectId, std::string method, std::vector<Value> args, Delivery delivery) {
  if (!inRoom() || room_->spectating()) return false;
  return sendMessage(RemoteCall{objectId, std::move(method), delivery, std::move(args)});
}

bool NetClient::sendState(int32_t objectId, std::vector<Value> values, bool reliable) {
  if (!inRoom() || room_->spectating()) return false;
  // While rejoining, unreliable states are refused and reliable ones wait.
  return sendMessage(StateUpdate{objectId, std::move(values)}, reliable ? Channel::Reliable : Channel::Unreliable);
}

// Returns the new object's id, or 0 on failure. Each actor has its own range, so clients can
// number objects without asking: if kObjectsPerActor were 1000, actor 3 would use 3001 to 3999.
int32_t NetClient::sendCreation(std::string templateName, Position position, Rotation rotation) {
  if (!inRoom() || room_->spectating() || nextObjectNumber_ >= kObjectsPerActor) return 0;
  int32_t id = room_->myActor * kObjectsPerActor + nextObjectNumber_;
  if (!sendMessage(CreateObject{id, std::move(templateName), position, rotation})) return 0;
  // Counted only after a successful send, so a failed one does not use up a number.
  ++nextObjectNumber_;
  return id;
}

bool NetClient::markMasterOnly(std::vector<int32_t> objectIds) {
  if (!isMaster()) return false;
  return sendMessage(MarkMasterOnly{std::move(objectIds)});
}

}  // namespace qv::net
