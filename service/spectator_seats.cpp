// The service's spectator seats: entering a room to watch it, leaving, and
// feeding the spectators what the room's delay lets through. The spectators
// are not players: the room's members, its player count, its notices and
// the master client never see them, and nothing they send is taken.
#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "service/records.h"

namespace qv::net {

void Service::watchRoom(Connection& c, const WatchRoom& m) {
  constexpr RoomOperation op = RoomOperation::Watch;
  if (c.room || c.watching) return fail(c, op, ErrorCode::AlreadyInRoom, "already in a room");
  if (!limitsOf(c).joinsByName.take(now_))
    return fail(c, op, ErrorCode::RateLimited, "too many join attempts, try again later");
  if (auto problem = nameProblem("the room name", m.name); !problem.empty())
    return fail(c, op, ErrorCode::InvalidRequest, problem);
  if (c.asking) return fail(c, op, ErrorCode::InvalidRequest, "a room operation is under way");
  if (auto it = rooms_.find(roomKey(c.gameVersion, m.name)); it != rooms_.end()) return watch(c, *it->second);
  if (!directory_) return fail(c, op, ErrorCode::RoomNotFound, watchRefusal(ErrorCode::RoomNotFound, m.name));
  if (!directory_->reachable())
    return fail(c, op, ErrorCode::DirectoryUnavailable,
                "no room named " + quoted(m.name) + " on this node, and the room directory cannot be reached now");
  // A room's traffic never leaves its node: the spectator is sent there.
  DirectoryRequest ask = directoryRequest(DirectoryRequest::Kind::Watch);
  ask.room = directoryKey(c.gameVersion, m.name, true);
  ask.host = c.host;
  CreateRoom named;
  named.name = m.name;  // for refusals worded as this node's own
  askDirectory(c, op, std::move(ask), std::move(named), true);
}

std::string Service::watchRefusal(ErrorCode code, std::string_view name) const {
  switch (code) {
    case ErrorCode::RoomNotFound: return "no room named " + quoted(name);
    case ErrorCode::SpectatorsRefused: return "the room's host allows no spectators";
    case ErrorCode::RoomClosed: return "the room is closed";
    case ErrorCode::RoomFull:
      return "every spectator seat is taken (" + std::to_string(settings_.maxSpectatorsPerRoom) + ")";
    default: return {};
  }
}

void Service::watchClaimed(Connection& c, const std::string& key) {
  constexpr RoomOperation op = RoomOperation::Watch;
  auto it = byDirectoryKey_.find(key);
  if (it == byDirectoryKey_.end()) return fail(c, op, ErrorCode::RoomNotFound, "the room is gone");
  if (it->second->gameVersion != c.gameVersion)
    return fail(c, op, ErrorCode::SeatRefused, "the seat is for another game version");
  watch(c, *it->second);
}

void Service::watch(Connection& c, Room& room) {
  constexpr RoomOperation op = RoomOperation::Watch;
  auto refuse = [&](ErrorCode code) { fail(c, op, code, watchRefusal(code, room.name)); };
  if (!room.spectators) return refuse(ErrorCode::SpectatorsRefused);
  if (room.members.empty()) return refuse(ErrorCode::RoomClosed);
  SpectatorFeed& feed = *room.spectators;
  if (feed.seats.size() >= settings_.maxSpectatorsPerRoom) return refuse(ErrorCode::RoomFull);
  RoomEntered entered;
  entered.name = room.name;
  entered.maxPlayers = room.maxPlayers;
  entered.visible = room.visible;
  entered.open = room.open;
  entered.properties = room.properties;
  entered.masterActor = feed.master();
  entered.actors = feed.actors();
  Bytes reply;
  if (!encode(ServiceMessage(std::move(entered)), reply) || reply.size() > settings_.maxMessageBytes)
    return fail(c, op, ErrorCode::InvalidRequest, "the room-entered message would exceed the message size");
  c.watching = &room;
  SpectatorFeed::Seat& seat = feed.seats.emplace_back();
  seat.connection = c.id;
  log_.info("connection " + std::to_string(c.id) + " watches room " + quoted(room.name) + " (" +
            std::to_string(feed.seats.size()) + " spectators, " + std::to_string(int(feed.delay())) + " s behind)");
  out(c.id, Channel::Reliable, reply);
  // Megabytes, at most: more than one connection may hold at once.
  feed.snapshot([&](Channel channel, ByteView data) {
    seat.unsent.emplace_back(channel, Bytes(data.begin(), data.end()));
    seat.unsentBytes += data.size();
  });
  seat.snapshotLeft = seat.unsent.size();
  seat.snapshotBytesLeft = seat.unsentBytes;
  seat.lastTaken = now_;
  sendUnsent(seat);
  tellWatcherCount(room);
  publish(room);
}

void Service::unwatch(Connection& c, bool tellLeaver) {
  Room& room = *c.watching;
  c.watching = nullptr;
  std::erase_if(room.spectators->seats, [&](const SpectatorFeed::Seat& seat) { return seat.connection == c.id; });
  log_.info("connection " + std::to_string(c.id) + " stopped watching room " + quoted(room.name));
  if (tellLeaver) send(c.id, Channel::Reliable, RoomLeft{});
  if (room.members.empty() && room.spectators->seats.empty()) {
    log_.info("room " + quoted(room.name) + " closed");
    dropRoom(room);
    return;
  }
  tellWatcherCount(room);
  publish(room);
}

void Service::tellWatcherCount(Room& room, ConnectionId only) {
  WatcherCount count{uint8_t(std::min<size_t>(room.spectators->seats.size(), 255))};
  for (const auto& member : room.members)
    if (only == 0 || member.connection == only) send(member.connection, Channel::Reliable, count);
}

void Service::toSpectators(Room& room, Channel channel, ByteView data) {
  for (SpectatorFeed::Seat& seat : room.spectators->seats) {
    if (!seat.unsent.empty()) {
      // Behind what it has yet to be sent: it may fall as far behind as the
      // delay buffer holds (minutes of a match), so a slow link can take megabytes.
      if (seat.liveBytesUnsent() + data.size() > settings_.maxSpectatorBufferBytes) {
        fallBehind(seat.connection);
        continue;
      }
      seat.unsent.emplace_back(channel, Bytes(data.begin(), data.end()));
      seat.unsentBytes += data.size();
      continue;
    }
    if (transport_.backlogBytes(seat.connection) + data.size() > backlogBound(channel)) {
      ++stats_.droppedBehind;
      // A gap in the reliable stream would leave its view wrong for good.
      if (channel == Channel::Reliable) fallBehind(seat.connection);
      continue;
    }
    out(seat.connection, channel, data);
  }
}

void Service::fallBehind(ConnectionId id) {
  if (std::find(spectatorsBehind_.begin(), spectatorsBehind_.end(), id) == spectatorsBehind_.end())
    spectatorsBehind_.push_back(id);
}

void Service::sendUnsent(SpectatorFeed::Seat& seat) {
  // Up to half of what may wait, as movement goes: the rest is room for the
  // live traffic once this is all out.
  const size_t bound = backlogBound(Channel::Unreliable);
  while (!seat.unsent.empty()) {
    auto& [channel, data] = seat.unsent.front();
    bool fits = transport_.backlogBytes(seat.connection) + data.size() <= bound;
    if (!fits && channel == Channel::Reliable) return;  // the rest when the connection has taken more
    if (fits) out(seat.connection, channel, data), seat.lastTaken = now_;
    else ++stats_.droppedBehind;  // movement, stale by the time there is room
    seat.unsentBytes -= data.size();
    if (seat.snapshotLeft > 0) --seat.snapshotLeft, seat.snapshotBytesLeft -= data.size();
    seat.unsent.pop_front();
  }
}

void Service::feedSpectators() {
  std::vector<Room*> drained;
  for (Room* room : spectatorRooms_) {
    SpectatorFeed& feed = *room->spectators;
    bool unsent = false;
    for (SpectatorFeed::Seat& seat : feed.seats) {
      sendUnsent(seat);
      if (seat.unsent.empty()) continue;
      unsent = true;
      // Taking nothing of it for as long as a silent connection is given: the
      // room, emptied of players, would wait for it for ever.
      if (now_ - seat.lastTaken > settings_.timeoutSeconds) fallBehind(seat.connection);
    }
    feed.release(now_, [&](Channel channel, ByteView data) { toSpectators(*room, channel, data); });
    // Emptied of players: closed once its spectators have seen the rest.
    if (room->members.empty() && !feed.pending() && !unsent) drained.push_back(room);
  }
  for (Room* room : drained) {
    log_.info("room " + quoted(room->name) + " closed: its spectators have seen it all");
    dropRoom(*room);
  }
  std::vector<ConnectionId> behind;
  behind.swap(spectatorsBehind_);
  for (ConnectionId id : behind) {
    auto it = connections_.find(id);
    if (it == connections_.end()) continue;
    log_.warning("connection " + std::to_string(id) + " let go: a spectator fell too far behind in taking the room");
    ++stats_.receiversLetGo;
    transport_.disconnect(id);
    forget(*it->second, true);
  }
}

}  // namespace qv::net
