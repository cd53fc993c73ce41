// Encoding and decoding of every message, and the decoder's refusal of
// anything malformed.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/net/protocol/messages.h"

namespace qv::net {
namespace {

// Builds sample messages for both directions and puts them through encoding, both decoders and the
// in-place readers. The sample lists are shared: the round trip, the wrong-direction check, the
// truncations and the mutation seeds all draw on them, so a message added to a list is covered by
// each of these. Other tests write malformed bytes by hand or push fields past their size limits.
// A refusal is expected to come back as a false result with an error text, not as an exception.
std::vector<Value> everyKindOfValue() {
  // Values at the edges of their types: the smallest integer, negative zero, infinity, an empty
  // string, an empty array and text outside ASCII. The order matters, since
  // TypedValuesKeepTheirTypeAndValue reads the float at index 5 and the double at index 7.
  return {true,
          false,
          int32_t(-7),
          std::numeric_limits<int32_t>::min(),
          1.5f,
          -0.0f,
          std::numeric_limits<float>::infinity(),
          1767225600123.25,
          std::string(""),
          std::string("RpcSyncAvailableData \xc3\xa4"),
          FloatArray{},
          FloatArray{0.4f, 0.8f, -1e30f}};
}

// CreateRoom appears both filled and default, and RemoteCall with and without arguments, so that
// empty fields are encoded as well as full ones.
std::vector<ClientMessage> clientSamples() {
  return {Hello{kProtocolVersion, "1"},
          CreateRoom{"abc", 2, false, true,
                     {{"carryLimit", int32_t(40)}, {"uploadWarnings", FloatArray{0.4f, 0.8f}},
                      {"allowHeadTurn", true}, {"presetName", std::string("Hard")}, {"t", 2.5}, {"f", 0.5f}}},
          CreateRoom{},
          JoinRandomRoom{},
          JoinRoom{"abc"},
          LeaveRoom{},
          RemoteCall{1001, "RpcEndGame", Delivery::All, everyKindOfValue()},
          RemoteCall{3, "RpcStartSecurityCountdown", Delivery::Others, {}},
          StateUpdate{5, {0.25f}},
          CreateObject{2003, "CrewGreen", {1, -2, 3.5f}, {0, 0.7071f, 0, 0.7071f}},
          MarkMasterOnly{{1, 2, 999}},
          Ping{0xdeadbeef}, ClaimSeat{"0123abcd"}, WatchRoom{"abc"}};
}

// Each sample must be one the decoder accepts. MoveToNode therefore appears only with operations
// that move a client; Leave, for example, would fail the round trip.
std::vector<ServiceMessage> serviceSamples() {
  return {Welcome{42},
          HelloRefused{ErrorCode::VersionRefused, "protocol 1 required"},
          RoomEntered{true, "room-1", 2, true, false, {{"k", int32_t(1)}}, 1, 1, {1}},
          RoomEntered{false, "abc", 4, false, true, {}, 3, 1, {1, 2, 3}},
          OperationFailed{RoomOperation::JoinByName, ErrorCode::RoomFull, "the room is full"},
          RoomLeft{},
          PlayerEntered{2},
          PlayerLeft{2, true},
          MasterChanged{2},
          RemoteCallEvent{1, 1001, "RpcSetHeadDir", true, {false}},
          StateEvent{1, 7, everyKindOfValue()},
          CreationEvent{2, 2001, "PlayerMultiplayer", {1, 2, 3}, {0, 0, 0, 1}},
          Pong{7}, MoveToNode{RoomOperation::JoinByName, "127.0.0.1:7778", "0123abcd"},
          MoveToNode{RoomOperation::Watch, "127.0.0.1:7778", "0123abcd"},
          OperationFailed{RoomOperation::Watch, ErrorCode::SpectatorsRefused, "no spectators"},
          RoomEntered{false, "abc", 2, false, true, {}, 0, 1, {1, 2}}, WatcherCount{3}};
}

// Equality through the encoding: the same bytes mean the same message (and
// -0.0, infinities and NaN payloads must survive bit for bit).
template <class M, class Decode>
void expectRoundTrip(const M& message, Decode decode) {
  Bytes bytes = encode(message);
  // A fatal check in this helper ends only the helper, so the calling loop still goes on to the
  // remaining samples.
  ASSERT_FALSE(bytes.empty());
  auto decoded = decode(bytes);
  ASSERT_TRUE(decoded) << messageName(message) << ": " << decoded.error;
  EXPECT_EQ(decoded.message->index(), message.index());
  EXPECT_EQ(encode(*decoded.message), bytes) << messageName(message);
}

TEST(Protocol, EveryMessageSurvivesTheRoundTrip) {
  for (const auto& m : clientSamples()) expectRoundTrip(m, decodeClientMessage);
  for (const auto& m : serviceSamples()) expectRoundTrip(m, decodeServiceMessage);
}

// Compares the values themselves, which the round trip by bytes cannot do: an encoder that wrote
// every double as a float would produce the same bytes again the second time and pass there.
TEST(Protocol, TypedValuesKeepTheirTypeAndValue) {
  RemoteCall call{1001, "RpcX", Delivery::All, everyKindOfValue()};
  auto decoded = decodeClientMessage(encode(ClientMessage{call}));
  ASSERT_TRUE(decoded);
  const auto& back = std::get<RemoteCall>(*decoded.message);
  ASSERT_EQ(back.args.size(), call.args.size());
  for (size_t i = 0; i < call.args.size(); ++i) {
    EXPECT_EQ(typeOf(back.args[i]), typeOf(call.args[i])) << i;
    EXPECT_EQ(describe(back.args[i]), describe(call.args[i])) << i;
  }
  // -0.0f compares equal to 0.0f, so only the sign bit shows that it survived.
  EXPECT_TRUE(std::signbit(std::get<float>(back.args[5])));
  // At this size neighbouring floats lie 131072 apart, so a time stamp narrowed to float could be
  // off by about a minute; a double holds this value exactly.
  EXPECT_EQ(std::get<double>(back.args[7]), 1767225600123.25) << "a 64-bit time stamp keeps its milliseconds";
}

TEST(Protocol, ClientAndServiceMessagesDoNotDecodeAsEachOther) {
  for (const auto& m : clientSamples()) EXPECT_FALSE(decodeServiceMessage(encode(m))) << messageName(m);
  for (const auto& m : serviceSamples()) EXPECT_FALSE(decodeClientMessage(encode(m))) << messageName(m);
}

TEST(Protocol, EveryTruncationAndEveryExtensionIsRefused) {
  for (const auto& m : clientSamples()) {
    Bytes bytes = encode(m);
    // The bytes after the cut are still in the buffer, so a decoder that read past the end of its
    // view would find a complete message and succeed, which fails the check. Starting at 0
    // includes the empty view.
    for (size_t n = 0; n < bytes.size(); ++n) {
      auto decoded = decodeClientMessage(ByteView(bytes.data(), n));
      EXPECT_FALSE(decoded) << messageName(m) << " cut to " << n;
      EXPECT_FALSE(decoded.error.empty());
    }
    // The decoder has to use up the whole input; a valid message followed by one more byte is not
    // valid.
    bytes.push_back(0);
    EXPECT_FALSE(decodeClientMessage(bytes)) << messageName(m) << " with a trailing byte";
  }
  for (const auto& m : serviceSamples()) {
    Bytes bytes = encode(m);
    for (size_t n = 0; n < bytes.size(); ++n)
      EXPECT_FALSE(decodeServiceMessage(ByteView(bytes.data(), n))) << messageName(m) << " cut to " << n;
  }
}

TEST(Protocol, ForgedFieldsAreRefused) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;  // part of the error
  };
  // Type bytes: Hello 1, RemoteCall 6, StateUpdate 7, CreateRoom 2, MarkMasterOnly 9.
  const std::vector<Case> cases = {
      {"string longer than the message", {1, 1, 0, 0xff, 0xff, 'a', 'b'}, "exceeds"},
      {"value count beyond the message", {7, 1, 0, 0, 0, 0xff, 0xff, 1, 1}, "exceeds"},
      {"float array count beyond the message", {7, 1, 0, 0, 0, 1, 0, 6, 0xff, 0x7f}, "exceeds"},
      {"id count beyond the message", {9, 0xff, 0xff, 1, 0, 0, 0}, "exceeds"},
      {"unknown value type", {7, 1, 0, 0, 0, 1, 0, 9, 0}, "unknown value type"},
      {"boolean other than 0 or 1", {7, 1, 0, 0, 0, 1, 0, 1, 2}, "bad boolean"},
      {"unknown delivery", {6, 1, 0, 0, 0, 1, 0, 'x', 7, 0, 0}, "bad delivery"},
      {"duplicate property key",
       {2, 0, 0, 2, 1, 1, 2, 0, 1, 0, 'k', 1, 1, 1, 0, 'k', 1, 0}, "duplicate"},
      {"unknown message type", {0x3f}, "unknown message type"},
      {"empty", {}, "empty"},
  };
  for (const auto& c : cases) {
    auto decoded = decodeClientMessage(c.bytes);
    EXPECT_FALSE(decoded) << c.what;
    // Matching the reason shows that the intended check refused the bytes, and not some other
    // mistake in a message written by hand.
    EXPECT_NE(decoded.error.find(c.reason), std::string::npos) << c.what << ": " << decoded.error;
  }
}

// A service sends a client to another node to enter a room or to watch one, for nothing else.
TEST(Protocol, AMoveToAnotherNodeNamesARoomOperationThatMoves) {
  using Op = RoomOperation;
  // Encoding does not check the operation, so all seven values reach the decoder and the refusal
  // is the decoder's own.
  for (Op op : {Op::Create, Op::JoinRandom, Op::JoinByName, Op::Watch, Op::Leave, Op::Relay, Op::Rejoin}) {
    bool moves = op != Op::Leave && op != Op::Relay && op != Op::Rejoin;
    auto decoded = decodeServiceMessage(encode(ServiceMessage{MoveToNode{op, "127.0.0.1:7778", "t"}}));
    EXPECT_EQ(bool(decoded), moves) << int(op);
    if (!moves) {
      EXPECT_NE(decoded.error.find("bad room operation"), std::string::npos) << decoded.error;
    }
  }
}

TEST(Protocol, FieldsTooLongForTheWireAreNotEncoded) {
  // The two marker bytes tell an untouched buffer from one that was cleared or partly written.
  Bytes out{9, 9};
  EXPECT_FALSE(encode(ClientMessage{JoinRoom{std::string(70000, 'x')}}, out));
  EXPECT_EQ(out, (Bytes{9, 9})) << "a failed encoding leaves the buffer as it was";
  EXPECT_FALSE(encode(ClientMessage{StateUpdate{1, {FloatArray(70000)}}}, out));
  // 65535 is the largest length that 16 bits hold, so this string is just accepted, while the
  // 70000 above is refused.
  EXPECT_TRUE(encode(ClientMessage{JoinRoom{std::string(65535, 'x')}}, out));
}

TEST(Protocol, RandomAndMutatedInputNeverCrashesTheDecoders) {
  // The fixed seed gives the same sequence on each run, so a failing input can be produced again.
  std::mt19937 random(1234);
  std::vector<Bytes> seeds;
  for (const auto& m : clientSamples()) seeds.push_back(encode(m));
  for (const auto& m : serviceSamples()) seeds.push_back(encode(m));
  int decodedClient = 0;
  for (int i = 0; i < 200000; ++i) {
    Bytes bytes;
    // Even rounds take 0 to 63 random bytes, which are mostly refused early. Odd rounds overwrite
    // 1 to 4 bytes of a valid sample, which gets past the type byte more often and reaches the
    // checks on later fields.
    if (i % 2 == 0) {
      bytes.resize(random() % 64);
      for (auto& b : bytes) b = uint8_t(random());
    } else {
      bytes = seeds[random() % seeds.size()];
      int flips = 1 + random() % 4;
      for (int f = 0; f < flips && !bytes.empty(); ++f) bytes[random() % bytes.size()] = uint8_t(random());
    }
    auto client = decodeClientMessage(bytes);
    auto service = decodeServiceMessage(bytes);
    decodedClient += bool(client);
    // The service's in-place readers take exactly what the full decoder takes.
    EXPECT_EQ(bool(viewRemoteCall(bytes)), client && std::holds_alternative<RemoteCall>(*client.message));
    EXPECT_EQ(bool(viewStateUpdate(bytes)), client && std::holds_alternative<StateUpdate>(*client.message));
    // Whatever decodes re-encodes to a valid message of the same kind.
    if (client) {
      EXPECT_TRUE(decodeClientMessage(encode(*client.message)));
    } else {
      EXPECT_FALSE(client.error.empty());
    }
    if (service) {
      EXPECT_TRUE(decodeServiceMessage(encode(*service.message)));
    }
  }
  // Without this the checks on decoded client messages could pass by never having run.
  EXPECT_GT(decodedClient, 0) << "mutations should sometimes stay valid";
}

// Relaying from the bytes must give the client what decoding the message and
// encoding its event would have: the same bytes.
TEST(Protocol, EventsRelayedFromTheirBytesEqualEventsEncodedFromValues) {
  // No values, one of each kind, and long ones: 300 characters do not fit a length of one byte,
  // and 200 floats take 800 bytes.
  std::vector<std::vector<Value>> valueLists = {{}, everyKindOfValue(), {std::string(300, 'x'), FloatArray(200, 1.f)}};
  for (const auto& values : valueLists) {
    for (Delivery delivery : {Delivery::All, Delivery::Others}) {
      RemoteCall call{2001, "RpcInteragieren", delivery, values};
      Bytes bytes = encode(ClientMessage{call});  // the view points into these
      auto view = viewRemoteCall(bytes);
      ASSERT_TRUE(view);
      EXPECT_EQ(view->objectId, call.objectId);
      EXPECT_EQ(view->method, call.method);
      EXPECT_EQ(view->delivery, delivery);
      Bytes relayed;
      // The arguments go from the view into the event without becoming Values. The delivery
      // shrinks to a flag that is true for All, and the 2 is the sending actor, which the call
      // itself does not carry.
      ASSERT_TRUE(encodeRemoteCallEvent(2, view->objectId, view->method, delivery == Delivery::All, view->args, relayed));
      EXPECT_EQ(relayed, encode(ServiceMessage{RemoteCallEvent{2, call.objectId, call.method,
                                                               delivery == Delivery::All, values}}));
    }
    // A state update has no delivery, so one pass for each value list is enough.
    StateUpdate update{7, values};
    Bytes bytes = encode(ClientMessage{update});
    auto view = viewStateUpdate(bytes);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->objectId, 7);
    Bytes relayed;
    ASSERT_TRUE(encodeStateEvent(1, view->objectId, view->values, relayed));
    EXPECT_EQ(relayed, encode(ServiceMessage{StateEvent{1, 7, values}}));
  }
  // Neither reader takes the other's message, nor any other kind.
  for (const auto& m : clientSamples()) {
    Bytes bytes = encode(m);
    EXPECT_EQ(bool(viewRemoteCall(bytes)), std::holds_alternative<RemoteCall>(m)) << messageName(m);
    EXPECT_EQ(bool(viewStateUpdate(bytes)), std::holds_alternative<StateUpdate>(m)) << messageName(m);
  }
}

// The owner is the identity divided by 1000, rounded down: 2999 gives 2, and 7 gives 0, which is
// no player. Scene objects are 1 to 999, so 1000, 0 and negative numbers are outside on either
// side.
TEST(Protocol, ObjectIdentitiesNameTheirOwner) {
  EXPECT_EQ(ownerOfObject(1001), 1);
  EXPECT_EQ(ownerOfObject(2999), 2);
  EXPECT_EQ(ownerOfObject(7), 0);
  EXPECT_TRUE(isSceneObject(1));
  EXPECT_TRUE(isSceneObject(999));
  EXPECT_FALSE(isSceneObject(1000));
  EXPECT_FALSE(isSceneObject(0));
  EXPECT_FALSE(isSceneObject(-5));
}

}  // namespace
}  // namespace qv::net
