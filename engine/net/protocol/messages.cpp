/*
 * Turns room protocol messages into bytes and back. Each message struct has a write and a read
 * overload that must name its fields in the same order, since nothing in the bytes labels them.
 * Encoding puts a type byte first and visits the variant to pick the write overload; decoding maps
 * that byte back to an alternative, runs its read, and hands the message out only if the reader
 * stayed ok and reached the end. Beside this full path, the view functions read just the leading
 * fields in place, and the event encoders copy already encoded values. No state is kept between
 * calls.
 */
#include "engine/net/protocol/messages.h"

#include <array>

namespace qv::net {

namespace {

// The type byte of a message is its position in its variant plus a base, so
// client and service messages never share a type byte.
constexpr uint8_t kClientBase = 1;
// With 13 client and 18 service alternatives the bytes in use are 1 to 13 and 64 to 81. The client
// variant can grow to 63 alternatives before it would reach 64. A new alternative belongs at the
// end of its variant: one put in the middle shifts the type byte of those after it.
constexpr uint8_t kServiceBase = 64;

// ---- fields ----

void write(ByteWriter& w, const Position& p) { w.f32(p.x), w.f32(p.y), w.f32(p.z); }
void write(ByteWriter& w, const Rotation& r) { w.f32(r.x), w.f32(r.y), w.f32(r.z), w.f32(r.w); }
// The comma operator evaluates left to right, so the reads happen in wire order. Passing the same
// calls as function arguments would leave their order unspecified.
void read(ByteReader& r, Position& p) { p.x = r.f32(), p.y = r.f32(), p.z = r.f32(); }
void read(ByteReader& r, Rotation& q) { q.x = r.f32(), q.y = r.f32(), q.z = r.f32(), q.w = r.f32(); }

// Both bounds are inclusive and gaps between them are not noticed, so the enum must be contiguous
// from first to last or the caller must refuse the gaps itself, as the read for MoveToNode does.
// On failure the value is still returned, and the failed reader makes the decoder drop the
// message.
template <class E>
E readEnum(ByteReader& r, uint8_t first, uint8_t last, const char* what) {
  uint8_t v = r.u8();
  // Without the ok() test, a message that ended too early could be reported as holding a bad value
  // it never contained.
  if (r.ok() && (v < first || v > last)) r.fail(std::string("bad ") + what + " " + std::to_string(v));
  return E(v);
}

void writeIds(ByteWriter& w, const std::vector<int32_t>& ids) {
  w.u16(uint16_t(ids.size() > 0xFFFF ? 0 : ids.size()));
  if (ids.size() > 0xFFFF) return;
  for (int32_t id : ids) w.i32(id);
}
std::vector<int32_t> readIds(ByteReader& r) {
  size_t n = r.u16();
  // An id takes 4 bytes, so the claimed count is held against what is left before anything is
  // reserved. A count of 65535 in a message with 8 bytes left is refused here instead of reserving
  // room for 262140 bytes.
  if (r.ok() && n * 4 > r.remaining()) r.fail("id count exceeds the message");
  std::vector<int32_t> ids;
  if (!r.ok()) return ids;
  ids.reserve(n);
  for (size_t i = 0; i < n; ++i) ids.push_back(r.i32());
  return ids;
}

// ---- client messages ----

void write(ByteWriter& w, const Hello& m) { w.u16(m.protocol), w.string(m.gameVersion); }
// The protocol number is only carried here, not compared, so a Hello with another number still
// decodes and the receiver can answer it.
void read(ByteReader& r, Hello& m) { m.protocol = r.u16(), m.gameVersion = r.string(); }

void write(ByteWriter& w, const CreateRoom& m) {
  w.string(m.name), w.u8(m.maxPlayers), w.boolean(m.visible), w.boolean(m.open), w.properties(m.properties);
}
void read(ByteReader& r, CreateRoom& m) {
  m.name = r.string(), m.maxPlayers = r.u8(), m.visible = r.boolean(), m.open = r.boolean();
  m.properties = r.properties();
}

// Messages without fields travel as the type byte alone. They still need both overloads, because
// the dispatch below instantiates write and read for each alternative.
void write(ByteWriter&, const JoinRandomRoom&) {}
void read(ByteReader&, JoinRandomRoom&) {}
void write(ByteWriter& w, const JoinRoom& m) { w.string(m.name); }
void read(ByteReader& r, JoinRoom& m) { m.name = r.string(); }
void write(ByteWriter&, const LeaveRoom&) {}
void read(ByteReader&, LeaveRoom&) {}

void write(ByteWriter& w, const RemoteCall& m) {
  w.i32(m.objectId), w.string(m.method), w.u8(uint8_t(m.delivery)), w.values(m.args);
}
// Everything before the arguments, shared with the in-place view.
void readHead(ByteReader& r, RemoteCallView& v) {
  // The method is a view into the datagram, so the head is valid only as long as those bytes are.
  v.objectId = r.i32(), v.method = r.stringView();
  v.delivery = readEnum<Delivery>(r, 0, 1, "delivery");
}
// Goes through readHead so that the full decoder and viewRemoteCall accept the same heads.
void read(ByteReader& r, RemoteCall& m) {
  RemoteCallView head;
  readHead(r, head);
  // The method is copied into a string here, because the decoded message may outlive the bytes
  // that head points into.
  m.objectId = head.objectId, m.method = std::string(head.method), m.delivery = head.delivery;
  m.args = r.values();
}

void write(ByteWriter& w, const StateUpdate& m) { w.i32(m.objectId), w.values(m.values); }
void read(ByteReader& r, StateUpdate& m) { m.objectId = r.i32(), m.values = r.values(); }

void write(ByteWriter& w, const CreateObject& m) {
  w.i32(m.objectId), w.string(m.templateName), write(w, m.position), write(w, m.rotation);
}
void read(ByteReader& r, CreateObject& m) {
  m.objectId = r.i32(), m.templateName = r.string(), read(r, m.position), read(r, m.rotation);
}

void write(ByteWriter& w, const MarkMasterOnly& m) { writeIds(w, m.objectIds); }
void read(ByteReader& r, MarkMasterOnly& m) { m.objectIds = readIds(r); }

void write(ByteWriter& w, const Ping& m) { w.u32(m.sequence); }
void read(ByteReader& r, Ping& m) { m.sequence = r.u32(); }
void write(ByteWriter& w, const ClaimSeat& m) { w.string(m.token); }
void read(ByteReader& r, ClaimSeat& m) { m.token = r.string(); }
void write(ByteWriter& w, const WatchRoom& m) { w.string(m.name); }
void read(ByteReader& r, WatchRoom& m) { m.name = r.string(); }

void write(ByteWriter& w, const RejoinRoom& m) { w.string(m.room), w.i32(m.actor), w.string(m.token), w.u32(m.received); }
void read(ByteReader& r, RejoinRoom& m) { m.room = r.string(), m.actor = r.i32(), m.token = r.string(), m.received = r.u32(); }

// ---- service messages ----

void write(ByteWriter& w, const Welcome& m) { w.i32(m.connection); }
void read(ByteReader& r, Welcome& m) { m.connection = r.i32(); }

void write(ByteWriter& w, const HelloRefused& m) { w.u8(uint8_t(m.code)), w.string(m.message); }
void read(ByteReader& r, HelloRefused& m) {
  // The upper bound is the last enumerator. A code added after RejoinRefused is refused as a bad
  // value until this bound and the one in OperationFailed are moved along.
  m.code = readEnum<ErrorCode>(r, 0, uint8_t(ErrorCode::RejoinRefused), "error code");
  m.message = r.string();
}

void write(ByteWriter& w, const RoomEntered& m) {
  w.boolean(m.created), w.string(m.name), w.u8(m.maxPlayers), w.boolean(m.visible), w.boolean(m.open);
  w.properties(m.properties), w.i32(m.myActor), w.i32(m.masterActor), writeIds(w, m.actors);
}
void read(ByteReader& r, RoomEntered& m) {
  m.created = r.boolean(), m.name = r.string(), m.maxPlayers = r.u8(), m.visible = r.boolean();
  m.open = r.boolean(), m.properties = r.properties(), m.myActor = r.i32(), m.masterActor = r.i32();
  m.actors = readIds(r);
}

void write(ByteWriter& w, const OperationFailed& m) {
  w.u8(uint8_t(m.operation)), w.u8(uint8_t(m.code)), w.string(m.message);
}
void read(ByteReader& r, OperationFailed& m) {
  m.operation = readEnum<RoomOperation>(r, 1, uint8_t(RoomOperation::Rejoin), "room operation");
  m.code = readEnum<ErrorCode>(r, 0, uint8_t(ErrorCode::RejoinRefused), "error code");
  m.message = r.string();
}

void write(ByteWriter&, const RoomLeft&) {}
void read(ByteReader&, RoomLeft&) {}
void write(ByteWriter& w, const PlayerEntered& m) { w.i32(m.actor); }
void read(ByteReader& r, PlayerEntered& m) { m.actor = r.i32(); }
void write(ByteWriter& w, const PlayerLeft& m) { w.i32(m.actor), w.boolean(m.timedOut); }
void read(ByteReader& r, PlayerLeft& m) { m.actor = r.i32(), m.timedOut = r.boolean(); }
void write(ByteWriter& w, const MasterChanged& m) { w.i32(m.actor); }
void read(ByteReader& r, MasterChanged& m) { m.actor = r.i32(); }

// Shared by the full encoder and encodeRemoteCallEvent, which keeps their bytes alike.
// viewRelayedHead reads the first three of these fields in this order, so a change here must be
// made there too.
void writeRemoteCallEventHead(ByteWriter& w, int32_t sender, int32_t objectId, std::string_view method,
                              bool toAll) {
  w.i32(sender), w.i32(objectId), w.string(method), w.boolean(toAll);
}
void write(ByteWriter& w, const RemoteCallEvent& m) {
  writeRemoteCallEventHead(w, m.sender, m.objectId, m.method, m.toAll);
  w.values(m.args);
}
void read(ByteReader& r, RemoteCallEvent& m) {
  m.sender = r.i32(), m.objectId = r.i32(), m.method = r.string(), m.toAll = r.boolean();
  m.args = r.values();
}

void write(ByteWriter& w, const StateEvent& m) { w.i32(m.sender), w.i32(m.objectId), w.values(m.values); }
void read(ByteReader& r, StateEvent& m) { m.sender = r.i32(), m.objectId = r.i32(), m.values = r.values(); }

void write(ByteWriter& w, const CreationEvent& m) {
  w.i32(m.owner), w.i32(m.objectId), w.string(m.templateName), write(w, m.position), write(w, m.rotation);
}
void read(ByteReader& r, CreationEvent& m) {
  m.owner = r.i32(), m.objectId = r.i32(), m.templateName = r.string();
  read(r, m.position), read(r, m.rotation);
}

void write(ByteWriter& w, const Pong& m) { w.u32(m.sequence); }
void read(ByteReader& r, Pong& m) { m.sequence = r.u32(); }
void write(ByteWriter& w, const MoveToNode& m) { w.u8(uint8_t(m.operation)), w.string(m.address), w.string(m.token); }
void read(ByteReader& r, MoveToNode& m) {
  // What sends a client to another node: entering a room, or watching one.
  m.operation = readEnum<RoomOperation>(r, 1, uint8_t(RoomOperation::Watch), "room operation");
  // Leave (4) and Relay (5) lie inside the range 1 to 6 just checked, so they need a refusal of
  // their own. What passes is 1, 2, 3 and 6.
  if (r.ok() && (m.operation == RoomOperation::Leave || m.operation == RoomOperation::Relay))
    r.fail("bad room operation " + std::to_string(int(m.operation)));
  m.address = r.string(), m.token = r.string();
}

void write(ByteWriter& w, const WatcherCount& m) { w.u8(m.count); }
void read(ByteReader& r, WatcherCount& m) { m.count = r.u8(); }
void write(ByteWriter& w, const RejoinToken& m) { w.string(m.token), w.f32(m.keptSeconds); }
void read(ByteReader& r, RejoinToken& m) { m.token = r.string(), m.keptSeconds = r.f32(); }
void write(ByteWriter& w, const PlayerAway& m) { w.i32(m.actor); }
void read(ByteReader& r, PlayerAway& m) { m.actor = r.i32(); }
void write(ByteWriter& w, const PlayerBack& m) { w.i32(m.actor); }
void read(ByteReader& r, PlayerBack& m) { m.actor = r.i32(); }
void write(ByteWriter& w, const Rejoined& m) { w.u32(m.received); }
void read(ByteReader& r, Rejoined& m) { m.received = r.u32(); }

// ---- dispatch ----

template <class T>
constexpr uint8_t kClientType = uint8_t(kClientBase + IndexOf<T, ClientMessage>::value);
template <class T>
constexpr uint8_t kServiceType = uint8_t(kServiceBase + IndexOf<T, ServiceMessage>::value);

// The write overloads sit in the unnamed namespace, where argument-dependent lookup from this
// template does not find them. They must therefore be declared above it, and the read overloads
// above readAlternative.
template <class Variant>
bool encodeVariant(const Variant& message, uint8_t base, Bytes& out) {
  // out may already hold other data, so a failed encoding is cut back to this length and not to
  // zero.
  size_t start = out.size();
  ByteWriter w(out);
  w.u8(uint8_t(base + message.index()));
  std::visit([&](const auto& m) { write(w, m); }, message);
  if (!w.ok()) out.resize(start);
  return w.ok();
}

// Turns the runtime index into a type by trying I = 0, 1, 2 and so on; for index 2 the third call
// matches. The message returned may be only partly filled if the reader failed, so the caller must
// check r.ok() before using it.
template <class Variant, size_t I = 0>
std::optional<Variant> readAlternative(ByteReader& r, size_t index) {
  if constexpr (I < std::variant_size_v<Variant>) {
    if (index == I) {
      std::variant_alternative_t<I, Variant> m;
      read(r, m);
      return Variant{std::move(m)};
    }
    // The recursion ends at the variant's size, where an index that matched nothing gives nullopt.
    return readAlternative<Variant, I + 1>(r, index);
  } else {
    return std::nullopt;
  }
}

template <class Variant>
Decoded<Variant> decodeVariant(ByteView data, uint8_t base) {
  Decoded<Variant> result;
  ByteReader r(data);
  uint8_t type = r.u8();
  if (!r.ok()) {
    result.error = "empty message";
    return result;
  }
  // The first test keeps the subtraction from going negative. A service message given to the
  // client decoder ends here as well: type 64 less base 1 is 63, beyond the 13 client
  // alternatives.
  if (type < base || size_t(type - base) >= std::variant_size_v<Variant>) {
    result.error = "unknown message type " + std::to_string(type);
    return result;
  }
  auto message = readAlternative<Variant>(r, type - base);
  // Leftover bytes mean the two ends disagree about the layout, so they fail the message. A reader
  // that has already failed skips this test, and its earlier error is the one reported.
  if (r.ok() && !r.atEnd()) r.fail(std::to_string(r.remaining()) + " trailing bytes");
  if (!r.ok()) {
    result.error = r.error();
    return result;
  }
  result.message = std::move(message);
  return result;
}

// Indexed by variant position, so the order must follow ClientMessage. The array size catches a
// name too many at compile time, but a missing one compiles and leaves an empty name at the end.
constexpr std::array<std::string_view, std::variant_size_v<ClientMessage>> kClientNames = {
    "Hello", "CreateRoom", "JoinRandomRoom", "JoinRoom", "LeaveRoom",
    "RemoteCall", "StateUpdate", "CreateObject", "MarkMasterOnly", "Ping", "ClaimSeat", "WatchRoom", "RejoinRoom"};
constexpr std::array<std::string_view, std::variant_size_v<ServiceMessage>> kServiceNames = {
    "Welcome", "HelloRefused", "RoomEntered", "OperationFailed", "RoomLeft", "PlayerEntered",
    "PlayerLeft", "MasterChanged", "RemoteCallEvent", "StateEvent", "CreationEvent", "Pong", "MoveToNode",
    "WatcherCount", "RejoinToken", "PlayerAway", "PlayerBack", "Rejoined"};

}  // namespace

std::string_view errorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::None: return "None";
    case ErrorCode::NameExists: return "NameExists";
    case ErrorCode::RoomNotFound: return "RoomNotFound";
    case ErrorCode::RoomFull: return "RoomFull";
    case ErrorCode::RoomClosed: return "RoomClosed";
    case ErrorCode::NoRandomRoom: return "NoRandomRoom";
    case ErrorCode::AlreadyInRoom: return "AlreadyInRoom";
    case ErrorCode::NotInRoom: return "NotInRoom";
    case ErrorCode::RateLimited: return "RateLimited";
    case ErrorCode::InvalidRequest: return "InvalidRequest";
    case ErrorCode::VersionRefused: return "VersionRefused";
    case ErrorCode::DirectoryUnavailable: return "DirectoryUnavailable";
    case ErrorCode::SeatRefused: return "SeatRefused";
    case ErrorCode::SpectatorsRefused: return "SpectatorsRefused";
    case ErrorCode::RejoinRefused: return "RejoinRefused";
  }
  // Reached by a value that is no enumerator. With no default case in the switch, compilers can
  // warn when a new code has no name.
  return "Unknown";
}

bool encode(const ClientMessage& message, Bytes& out) { return encodeVariant(message, kClientBase, out); }
bool encode(const ServiceMessage& message, Bytes& out) { return encodeVariant(message, kServiceBase, out); }

// The bool is dropped, so failure shows as an empty result. That is unambiguous, because a
// successful encoding holds at least its type byte.
Bytes encode(const ClientMessage& message) {
  Bytes out;
  encode(message, out);
  return out;
}

Bytes encode(const ServiceMessage& message) {
  Bytes out;
  encode(message, out);
  return out;
}

Decoded<ClientMessage> decodeClientMessage(ByteView data) {
  return decodeVariant<ClientMessage>(data, kClientBase);
}

Decoded<ServiceMessage> decodeServiceMessage(ByteView data) {
  return decodeVariant<ServiceMessage>(data, kServiceBase);
}

std::optional<RemoteCallView> viewRemoteCall(ByteView data) {
  ByteReader r(data);
  if (r.u8() != kClientType<RemoteCall>) return std::nullopt;
  RemoteCallView v;
  readHead(r, v);
  // Steps over the arguments and keeps their encoded bytes, in the form that encodeRemoteCallEvent
  // takes.
  v.args = r.skipValues();
  // The same end condition as in decodeVariant: a short read or a trailing byte refuses the whole
  // message.
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return v;
}

std::optional<StateUpdateView> viewStateUpdate(ByteView data) {
  ByteReader r(data);
  if (r.u8() != kClientType<StateUpdate>) return std::nullopt;
  StateUpdateView v;
  v.objectId = r.i32();
  v.values = r.skipValues();
  if (!r.ok() || !r.atEnd()) return std::nullopt;
  return v;
}

bool encodeRemoteCallEvent(int32_t sender, int32_t objectId, std::string_view method, bool toAll, ByteView args,
                           Bytes& out) {
  size_t start = out.size();
  ByteWriter w(out);
  w.u8(kServiceType<RemoteCallEvent>);
  writeRemoteCallEventHead(w, sender, objectId, method, toAll);
  w.encodedValues(args);
  if (!w.ok()) out.resize(start);
  return w.ok();
}

bool encodeStateEvent(int32_t sender, int32_t objectId, ByteView values, Bytes& out) {
  ByteWriter w(out);
  w.u8(kServiceType<StateEvent>);
  w.i32(sender), w.i32(objectId), w.encodedValues(values);
  return true;
}

// The key holds the type in bits 56 to 63, the sender in 32 to 55 and the object in 0 to 31. A
// StateEvent (type 73, 0x49) from actor 2 for object 2001 gives 0x49000002000007D1.
std::optional<uint64_t> supersedingKey(ByteView data) {
  ByteReader r(data);
  uint8_t type = r.u8();
  uint64_t key = uint64_t(type) << 56;
  if (type == kClientType<StateUpdate>) {
    // Read unsigned, since a negative id widened from a signed read would set the upper bits and
    // overwrite the type.
    uint32_t object = r.u32();
    if (r.ok()) return key | object;
  } else if (type == kServiceType<StateEvent>) {
    // The mask holds the sender to its 24 bits, so it cannot spill into the type above it.
    uint64_t sender = r.u32() & 0xffffff;  // actor numbers stay far below 2^24
    uint32_t object = r.u32();
    if (r.ok()) return key | sender << 32 | object;
  } else if (type == kClientType<Ping>) {
    // The type alone is the key, so a newer ping replaces an older one whatever its sequence.
    return key;
  }
  return std::nullopt;
}

std::optional<RelayedHead> viewRelayedHead(ByteView data) {
  ByteReader r(data);
  uint8_t type = r.u8();
  if (!r.ok() || type < kServiceBase || size_t(type - kServiceBase) >= std::variant_size_v<ServiceMessage>)
    return std::nullopt;
  RelayedHead head;
  head.index = type - kServiceBase;
  // Each branch reads only the leading fields, in the order the write overloads put them. For the
  // remaining service messages just the index is set, and actor and objectId stay 0.
  if (head.index == serviceIndex<RemoteCallEvent>()) {
    head.actor = r.i32(), head.objectId = r.i32(), head.method = r.stringView();
  } else if (head.index == serviceIndex<StateEvent>() || head.index == serviceIndex<CreationEvent>()) {
    head.actor = r.i32(), head.objectId = r.i32();
  } else if (head.index == serviceIndex<PlayerEntered>() || head.index == serviceIndex<PlayerLeft>() ||
             head.index == serviceIndex<MasterChanged>()) {
    head.actor = r.i32();
  }
  if (!r.ok()) return std::nullopt;
  return head;
}

// Decides by the type byte alone, which works for both directions because client and service types
// never overlap. Both ends must use the same list: if one counted a type the other did not, the
// received number of a rejoin would point at the wrong message, and some would be repeated or
// lost.
bool countsTowardsCatchUp(ByteView data) {
  if (data.empty()) return false;
  switch (data[0]) {
    case kClientType<RemoteCall>:
    case kClientType<StateUpdate>:
    case kClientType<CreateObject>:
    case kClientType<MarkMasterOnly>:
    case kServiceType<RemoteCallEvent>:
    case kServiceType<StateEvent>:
    case kServiceType<CreationEvent>:
    case kServiceType<PlayerEntered>:
    case kServiceType<PlayerLeft>:
    case kServiceType<MasterChanged>: return true;
    default: return false;
  }
}

std::string_view messageName(const ClientMessage& message) { return kClientNames[message.index()]; }
std::string_view messageName(const ServiceMessage& message) { return kServiceNames[message.index()]; }

}  // namespace qv::net
