// The service's side of several nodes: what it asks the room directory, and
// what it does with the answers. Rooms stay where they are made; a player or
// a spectator whose room is elsewhere is sent there with a seat token.
#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "service/records.h"

namespace qv::net {

std::string createPayload(const CreateRoom& m, bool named) {
  Bytes encoded;
  encode(ClientMessage(m), encoded);
  std::string payload(1, named ? 'n' : 'g');
  payload.append(encoded.begin(), encoded.end());
  return payload;
}

void Service::askDirectory(Connection& c, RoomOperation op, DirectoryRequest&& request, CreateRoom options,
                           bool named) {
  if (!directory_->reachable())
    return fail(c, op, ErrorCode::DirectoryUnavailable, "the room directory cannot be reached now; try again shortly");
  uint64_t ticket = nextTicket_++;
  request.ticket = ticket;
  c.asking = ticket;
  asked_[ticket] = {c.id, op, std::move(options), named, c.gameVersion};
  directory_->ask(std::move(request));
}

void Service::claimSeat(Connection& c, const ClaimSeat& m) {
  // The client knows which operation it moved for; the code says what failed.
  constexpr RoomOperation op = RoomOperation::JoinByName;
  if (!directory_) return fail(c, op, ErrorCode::SeatRefused, "this node is alone: it hands out no seats");
  if (c.room || c.watching) return fail(c, op, ErrorCode::AlreadyInRoom, "already in a room");
  if (c.asking) return fail(c, op, ErrorCode::InvalidRequest, "a room operation is under way");
  if (!limitsOf(c).joinsByName.take(now_))
    return fail(c, op, ErrorCode::RateLimited, "too many join attempts, try again later");
  DirectoryRequest ask = directoryRequest(DirectoryRequest::Kind::Redeem);
  ask.token = m.token;
  askDirectory(c, op, std::move(ask));
}

void Service::takeAnswers() {
  DirectoryAnswer a;
  while (directory_->take(a)) {
    if (a.outcome == DirectoryAnswer::Outcome::Note) {
      if (a.code == ErrorCode::None) log_.info(a.message);
      else log_.warning(a.message);
      continue;
    }
    auto asked = asked_.extract(a.ticket);
    if (asked.empty()) continue;
    Asked& q = asked.mapped();
    auto it = connections_.find(q.connection);
    if (it == connections_.end() || it->second->asking != a.ticket) {
      // Gone meanwhile: a name claimed for it is given back; a seat it held
      // is counted out again at the room's next renewal.
      if (a.outcome == DirectoryAnswer::Outcome::Here && q.operation == RoomOperation::Create)
        directory_->ask(directoryRequest(DirectoryRequest::Kind::Closed, a.room, q.gameVersion));
      continue;
    }
    it->second->asking = 0;
    answered(*it->second, q.operation, std::move(q.options), q.named, std::move(a));
  }
}

void Service::answered(Connection& c, RoomOperation op, CreateRoom&& options, bool named, DirectoryAnswer&& a) {
  using Outcome = DirectoryAnswer::Outcome;
  switch (a.outcome) {
    case Outcome::Refused:
      if (op == RoomOperation::Watch) {
        // Answered as the room's own node would have.
        std::string worded = watchRefusal(a.code, options.name);
        if (!worded.empty()) a.message = std::move(worded);
      }
      return fail(c, op, a.code, a.message);
    case Outcome::Move:
      log_.info("connection " + std::to_string(c.id) + " sent to node " + a.address + " for its room");
      send(c.id, Channel::Reliable, MoveToNode{op, a.address, a.token});
      return;
    case Outcome::Here:
      if (op == RoomOperation::Create) return createClaimed(c, std::move(options), named, op);
      if (op == RoomOperation::Watch) return watchClaimed(c, a.room);
      return enterClaimed(c, a.room, op);
    case Outcome::Seat: {
      // The operation the client asked for on the node that sent it here.
      if (a.operation == RoomOperation::Watch) return watchClaimed(c, a.room);
      if (a.operation != RoomOperation::Create) return enterClaimed(c, a.room, a.operation);
      const std::string& p = a.payload;
      auto decoded = p.empty() ? Decoded<ClientMessage>{}
                               : decodeClientMessage(ByteView(reinterpret_cast<const uint8_t*>(p.data()) + 1, p.size() - 1));
      auto* create = decoded ? std::get_if<CreateRoom>(&*decoded.message) : nullptr;
      if (!create) return fail(c, a.operation, ErrorCode::SeatRefused, "the seat token carries no room to create");
      return createClaimed(c, std::move(*create), p[0] == 'n', a.operation);
    }
    case Outcome::Note: return;
  }
}

void Service::createClaimed(Connection& c, CreateRoom&& m, bool named, RoomOperation op) {
  // The name is the cluster's now; the checks were made where it was asked,
  // and are made again for what came from another node.
  std::string name = m.name;
  std::string problem = nameProblem("the room name", name);
  if (problem.empty() && (m.maxPlayers == 0 || m.maxPlayers > settings_.maxPlayersPerRoom))
    problem = "at most " + std::to_string(settings_.maxPlayersPerRoom) + " players";
  if (problem.empty()) problem = propertiesProblem(m.properties, m.maxPlayers);
  if (problem.empty() && rooms_.size() >= settings_.maxRooms) problem = "no room for more rooms";
  if (problem.empty() && rooms_.count(roomKey(c.gameVersion, name, named)))
    problem = "a room named " + quoted(name) + " exists";
  if (!problem.empty()) {
    directory_->ask(directoryRequest(DirectoryRequest::Kind::Closed, directoryKey(c.gameVersion, name, named), c.gameVersion));
    return fail(c, op, ErrorCode::InvalidRequest, problem);
  }
  makeRoom(c, std::move(m), name, named, op);
}

void Service::enterClaimed(Connection& c, const std::string& key, RoomOperation op) {
  bool random = op == RoomOperation::JoinRandom;
  auto it = byDirectoryKey_.find(key);
  // The directory may be a moment behind this node: the seat is checked here.
  if (it == byDirectoryKey_.end())
    return fail(c, op, random ? ErrorCode::NoRandomRoom : ErrorCode::RoomNotFound, "the room is gone");
  Room& room = *it->second;
  if (room.gameVersion != c.gameVersion)
    return fail(c, op, ErrorCode::SeatRefused, "the seat is for another game version");
  if (!room.open) return fail(c, op, random ? ErrorCode::NoRandomRoom : ErrorCode::RoomClosed, "the room is closed");
  if (room.full()) return fail(c, op, random ? ErrorCode::NoRandomRoom : ErrorCode::RoomFull, "the room is full");
  enter(c, room, op);
}

PublishedRoom Service::published(const Room& room) const {
  return {room.directoryKey, room.gameVersion, int(room.members.size()), room.maxPlayers, room.visible, room.open,
          room.sequence, room.spectators != nullptr, room.spectators ? int(room.spectators->seats.size()) : 0,
          int(settings_.maxSpectatorsPerRoom)};
}

void Service::publish(const Room& room) {
  if (directory_) directory_->publish({published(room)}, false);
}

void Service::publishEveryRoom() {
  lastPublish_ = now_;
  std::vector<PublishedRoom> rooms;
  rooms.reserve(rooms_.size());
  for (const auto& [key, room] : rooms_) rooms.push_back(published(*room));
  directory_->publish(std::move(rooms), true);
}

}  // namespace qv::net
