// Seats kept after a lost connection: a member whose connection is lost (not
// one who leaves) keeps its place in its room for a while, and a new
// connection takes it again with the seat's one-use token. Meanwhile what the
// room sends it is kept, and after the rejoin it goes out in order before
// anything new; the member's own sends that never arrived come again from it.
#include <random>

#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "service/records.h"
#include "service/service.h"

namespace qv::net {

namespace {

constexpr size_t kTokenBytes = 16;

std::string freshToken() {
  // random_device reads the system's cryptographic source on Linux.
  static thread_local std::random_device source;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (size_t i = 0; i < kTokenBytes; i += 4) {
    uint32_t bits = source();
    for (int b = 0; b < 4; ++b, bits >>= 8) {
      token += kHex[(bits >> 4) & 0xf];
      token += kHex[bits & 0xf];
    }
  }
  return token;
}

// Takes as long whatever the guess, so timing tells nothing of the token.
bool sameToken(std::string_view a, std::string_view b) {
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string seconds(double s) { return std::to_string(int(s + 0.5)) + " s"; }

}  // namespace

double Service::silenceLimit(const Connection& c) const {
  // In a room that keeps seats, a silent member is taken for lost early: what
  // is sent to it from then on waits for its rejoin.
  if (c.room && settings_.rejoinSeconds > 0) return std::min(settings_.timeoutSeconds, settings_.silenceSeconds);
  return settings_.timeoutSeconds;
}

void Service::issueToken(Connection& c, Seat& seat) {
  if (settings_.rejoinSeconds <= 0) return;
  seat.token = freshToken();
  send(c.id, Channel::Reliable, RejoinToken{seat.token, float(settings_.rejoinSeconds)});
}

void Service::deliver(Room&, Seat& seat, Channel channel, std::span<const uint8_t> data) {
  bool catchUp = channel == Channel::Reliable && !seat.token.empty() && countsTowardsCatchUp(data);
  if (!seat.kept()) {
    out(seat.connection, channel, data);
    if (catchUp)
      seat.sent.push(data, {settings_.catchUpWindowMessages, settings_.catchUpWindowBytes});
    return;
  }
  if (catchUp) seat.sent.push(data, {settings_.catchUpKeptMessages, settings_.catchUpKeptBytes});
  // Over the bound nothing can bring the member up to date: tick() gives the seat up.
  if (seat.sent.first() > seat.keptFrom) seat.keptUntil = 0;
}

void Service::countReceived(Connection& c, Channel channel, ByteView data) {
  if (!c.room || channel != Channel::Reliable || !countsTowardsCatchUp(data)) return;
  for (Seat& seat : c.room->members)
    if (seat.actor == c.actor) ++seat.received;
}

bool Service::keepSeat(Connection& c) {
  Room& room = *c.room;
  auto seat = std::find_if(room.members.begin(), room.members.end(), [&](const Seat& m) { return m.actor == c.actor; });
  if (seat == room.members.end() || seat->token.empty()) return false;
  // Nobody else there: nothing to come back to.
  bool others = std::any_of(room.members.begin(), room.members.end(),
                            [&](const Seat& m) { return m.actor != c.actor && !m.kept(); });
  if (!others) return false;
  seat->connection = 0;
  // Counted from when it was last heard, so a loss noticed late costs no extra time.
  seat->lostAt = c.lastHeard;
  seat->keptUntil = c.lastHeard + settings_.rejoinSeconds;
  seat->keptFrom = seat->sent.end();
  keptSeats_.emplace(room.key, c.actor);
  int32_t actor = c.actor;
  c.room = nullptr;
  c.actor = 0;
  log_.info("actor " + std::to_string(actor) + " lost its connection to room " + quoted(room.name) +
            "; its seat is kept for " + seconds(settings_.rejoinSeconds) + " from when it was last heard");
  sendToOthers(room, actor, Channel::Reliable, PlayerAway{actor}, RelayKind::RoomNotice);
  send(c.id, Channel::Reliable, PlayerAway{actor});  // should it only have frozen
  return true;
}

void Service::giveUpKeptSeats() {
  for (auto entry = keptSeats_.begin(); entry != keptSeats_.end();) {
    const auto& [key, actor] = *entry;
    auto room = rooms_.find(key);
    Seat* seat = nullptr;
    if (room != rooms_.end())
      for (Seat& m : room->second->members)
        if (m.actor == actor && m.kept()) seat = &m;
    if (seat && now_ < seat->keptUntil) {
      ++entry;
      continue;
    }
    if (seat) {
      log_.info("the kept seat of actor " + std::to_string(actor) + " in room " + quoted(room->second->name) +
                " is given up");
      removeSeat(*room->second, actor, true);  // leaves keptSeats_ alone
    }
    entry = keptSeats_.erase(entry);  // given up, gone, or back
  }
}

void Service::rejoin(Connection& c, const RejoinRoom& m) {
  auto refuse = [&](std::string why) { fail(c, RoomOperation::Rejoin, ErrorCode::RejoinRefused, std::move(why)); };
  if (c.room || c.watching) return refuse("already in a room");
  // An answer from the directory would seat it a second time.
  if (c.asking) return refuse("a room operation is under way");
  // A named room and one the service named may share a name; the token tells them apart.
  Room* room = nullptr;
  Seat* seat = nullptr;
  auto find = [&] {
    room = nullptr, seat = nullptr;
    for (bool named : {true, false}) {
      auto it = rooms_.find(roomKey(c.gameVersion, m.room, named));
      if (it == rooms_.end()) continue;
      for (Seat& s : it->second->members)
        if (s.actor == m.actor && sameToken(s.token, m.token)) room = it->second.get(), seat = &s;
    }
  };
  find();
  // The client noticed the loss first: its old connection is gone for it.
  if (seat && !seat->kept()) {
    ConnectionId old = seat->connection;
    transport_.disconnect(old);
    onDisconnected(old, DisconnectReason::TimedOut);
    find();  // not kept (alone in the room): gone, with the room perhaps
  }
  // One answer for every refusal, so a guesser learns nothing of what exists.
  if (!seat) {
    ++stats_.rejected;
    ++stats_.checkFailed;
    return refuse("no seat kept for that room, actor and token");
  }
  if (!seat->sent.covers(m.received)) {
    log_.info("actor " + std::to_string(seat->actor) + " cannot catch up in room " + quoted(room->name) +
              ": it took " + std::to_string(m.received) + " messages, the oldest kept is " +
              std::to_string(seat->sent.first()));
    removeSeat(*room, m.actor, true);
    return refuse("too much was missed to catch up");
  }
  seat->connection = c.id;
  c.room = room;
  c.actor = seat->actor;
  uint32_t missed = seat->sent.end() - m.received;
  log_.info("connection " + std::to_string(c.id) + " rejoined room " + quoted(room->name) + " as actor " +
            std::to_string(c.actor) + ", catching up on " + std::to_string(missed) + " messages");
  // What the member sends again comes in one burst, up to what the client
  // keeps: what it could have sent at its rates while it was away is owed to
  // it beyond the new connection's burst (owed for the time away, so leaving
  // and rejoining again and again earns nothing).
  double away = std::max(0.0, now_ - seat->lostAt);
  c.messages.grant(std::min(double(settings_.catchUpKeptMessages), away * settings_.messagesPerSecond));
  c.bytes.grant(std::min(double(settings_.catchUpKeptBytes), away * settings_.bytesPerSecond));
  send(c.id, Channel::Reliable, Rejoined{seat->received});
  seat->sent.since(m.received, [&](std::span<const uint8_t> data) { out(c.id, Channel::Reliable, data); });
  issueToken(c, *seat);  // the token is used up
  sendToOthers(*room, c.actor, Channel::Reliable, PlayerBack{c.actor}, RelayKind::RoomNotice);
}

}  // namespace qv::net
