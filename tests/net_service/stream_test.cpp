// What the stream transports share, without sockets: the frames, the
// addresses, the queue that replaces stale movement, and several fronts
// joined before one service core.
#include <gtest/gtest.h>

#include "engine/net/client/net_client.h"
#include "engine/net/protocol/messages.h"
#include "engine/net/transport/address.h"
#include "engine/net/transport/joined_transport.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/net/transport/stream_frames.h"
#include "engine/net/transport/stream_queue.h"
#include "engine/platform/log.h"
#include "service/service.h"

namespace qv::net {
namespace {

// Sender and object together are what the queue matches movement on, while x only marks which
// version of that movement a frame holds. Two states that differ in x alone must encode to the
// same length, since a byte count below is compared across them.
Bytes state(int32_t sender, int32_t object, float x) {
  return encode(ServiceMessage{StateEvent{sender, object, {x}}});
}
// Sender and object are fixed to the same 1 and 1001 that the states use, so only the method name
// tells two calls apart.
Bytes call(const std::string& method) {
  return encode(ServiceMessage{RemoteCallEvent{1, 1001, method, true, {}}});
}
// The message in a frame the queue hands out.
Bytes messageOf(const std::vector<uint8_t>& frame) { return Bytes(frame.begin() + kFrameHeaderBytes, frame.end()); }

TEST(StreamFrames, AFrameNamesItsChannelAndNothingElsePasses) {
  Bytes message = call("RpcEndGame");
  for (Channel channel : {Channel::Reliable, Channel::Unreliable}) {
    std::vector<uint8_t> frame;
    frameMessage(channel, message, frame);
    auto back = unframe(frame);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->channel, channel);
    EXPECT_EQ(Bytes(back->message.begin(), back->message.end()), message);
  }
  EXPECT_FALSE(unframe({})) << "empty";
  // The leading 2 stands where the channel is named and matches neither channel, so the frame is
  // refused although bytes follow it.
  const std::vector<uint8_t> unknownChannel = {2, 1, 2, 3};
  EXPECT_FALSE(unframe(unknownChannel));
}

// One reader serves the browser (which takes the url) and the desktop (which
// dials host and port): both must read every form alike.
TEST(WebSocketAddress, EachFormGivesItsHostPortAndPath) {
  // The defaults let a refused row give only its text and false. A port of 0 means that the text
  // named none.
  struct Case {
    std::string text;
    bool ok = false;
    std::string host = {}, path = {};
    uint16_t port = 0;
    bool secure = false;
  };
  const std::vector<Case> cases = {
      {"ws://127.0.0.1:7778", true, "127.0.0.1", "/", 7778},
      {"ws://game.example:80/play", true, "game.example", "/play", 80},
      {"ws://[::1]:9000", true, "::1", "/", 9000},
      {"127.0.0.1:7778", true, "127.0.0.1", "/", 7778},
      {"ws://host", true, "host", "/", 0},
      {"ws://host?room=1", true, "host", "/?room=1", 0},
      {"wss://game.example/play", true, "game.example", "/play", 0, true},
      {"ws://:7778", false}, {"ws://host:0", false}, {"ws://host:70000", false}, {"ws://host:77x", false},
      {"ws://ho st:1", false}, {"host", false}, {"http://host:80", false},
  };
  for (const Case& c : cases) {
    auto parsed = parseWebSocketAddress(c.text);
    EXPECT_EQ(bool(parsed), c.ok) << c.text;
    // A mismatch is already reported above; skipping here keeps an empty result from being
    // dereferenced.
    if (!parsed || !c.ok) continue;
    EXPECT_EQ(parsed->host, c.host) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
    EXPECT_EQ(parsed->path, c.path) << c.text;
    EXPECT_EQ(parsed->secure, c.secure) << c.text;
  }
  EXPECT_EQ(parseWebSocketAddress("ws://host")->portOrDefault(), 80);
  EXPECT_EQ(parseWebSocketAddress("wss://host")->portOrDefault(), 443);
}

TEST(StreamQueue, WaitingMovementIsReplacedInPlaceByTheNewerOneOfTheSameObject) {
  StreamQueue q;
  q.push(Channel::Reliable, call("first"));
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1001, 1)), StreamQueue::Push::Queued);
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1002, 1)), StreamQueue::Push::Queued) << "another object";
  EXPECT_EQ(q.push(Channel::Unreliable, state(2, 1001, 1)), StreamQueue::Push::Queued) << "another sender";
  q.push(Channel::Reliable, call("second"));
  // The newer state takes the slot of the waiting one, so it goes out ahead of "second" although
  // it was pushed after it.
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1001, 2)), StreamQueue::Push::Replaced);
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1001, 3)), StreamQueue::Push::Replaced);
  EXPECT_EQ(q.push(Channel::Reliable, state(1, 1001, 4)), StreamQueue::Push::Queued) << "reliable state stays";
  // Eight pushes leave six frames: x = 2 and then x = 3 overwrite the second slot, while the
  // reliable x = 4 gets its own place at the end.
  const std::vector<Bytes> expected = {call("first"), state(1, 1001, 3), state(1, 1002, 1), state(2, 1001, 1),
                                       call("second"), state(1, 1001, 4)};
  ASSERT_EQ(q.frames(), expected.size());
  for (const Bytes& e : expected) EXPECT_EQ(messageOf(q.take()), e);
  EXPECT_EQ(q.replaced(), 2u);
}

TEST(StreamQueue, WhatIsBeingWrittenIsNotReplacedAndStaysCounted) {
  StreamQueue q;
  q.push(Channel::Unreliable, state(1, 1001, 1));
  // Taking a frame removes it from what can be replaced, but its bytes count against the bound
  // until written() reports them.
  auto writing = q.take();
  size_t counted = q.bytes();
  EXPECT_EQ(counted, writing.size());
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1001, 2)), StreamQueue::Push::Queued);
  q.written(writing.size());
  EXPECT_EQ(q.bytes(), counted) << "only the new one is left";
  EXPECT_EQ(messageOf(q.take()), state(1, 1001, 2));
}

TEST(StreamQueue, PastHalfItsBoundMovementIsDroppedAndPastTheWholeNothingIsQueued) {
  Bytes big = encode(ServiceMessage{RemoteCallEvent{1, 1001, "RpcUpdate", true, {std::string(90, 'x')}}});
  size_t frame = big.size() + kFrameHeaderBytes;
  // The bound is four big frames, so movement stops at two. One small state and two big calls
  // already exceed that half; a third call still fits under the whole, and a fourth would not.
  StreamQueue q(frame * 4);
  q.push(Channel::Unreliable, state(1, 1001, 1));
  q.push(Channel::Reliable, big);
  q.push(Channel::Reliable, big);
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1002, 1)), StreamQueue::Push::Dropped);
  EXPECT_EQ(q.push(Channel::Unreliable, state(1, 1001, 2)), StreamQueue::Push::Replaced)
      << "replacing adds nothing, so it is still done";
  q.push(Channel::Reliable, big);
  EXPECT_EQ(q.push(Channel::Reliable, big), StreamQueue::Push::Overflow);
  // One state and three big calls remain. The overflowing call is not queued, nor is it counted
  // among the dropped.
  EXPECT_EQ(q.frames(), 4u);
  EXPECT_EQ(q.dropped(), 1u);
}

// Two fronts (here two in-memory hubs, as ENet and WebSocket in the server
// program) before one core: their players meet in one room.
TEST(JoinedTransport, PlayersOfTwoFrontsMeetInOneRoom) {
  MemoryHub native, browser;
  auto nativeFront = native.listen("game");
  auto browserFront = browser.listen("game");
  // The joined transport gets plain pointers, so both fronts are declared before it and outlive
  // it. Each hub can use the name "game" because an endpoint reaches only its own hub.
  JoinedTransport joined({nativeFront.get(), browserFront.get()});
  Log log{"service", "", false};
  Service service(joined, {}, log);
  NetClient host(native.endpoint()), guest(browser.endpoint());
  double now = 0;
  std::vector<ClientEvent> guestEvents;
  // The service runs before the clients, so what a client sends in one step is read in the next at
  // the earliest. Guest events are gathered over all steps because calls() counts them later.
  auto step = [&] {
    now += 1.0 / 60;
    service.tick(now);
    service.poll();
    host.poll(now);
    auto e = guest.poll(now);
    guestEvents.insert(guestEvents.end(), e.begin(), e.end());
  };
  // Gives up after 600 steps, which is 10 simulated seconds at 60 steps a second, and tests the
  // condition once more after the last.
  auto until = [&](auto done) {
    for (int i = 0; i < 600 && !done(); ++i) step();
    return done();
  };
  host.connect("game", "1");
  guest.connect("game", "1");
  ASSERT_TRUE(until([&] { return host.isConnected() && guest.isConnected(); }));
  host.createRoom({"", 2, true, true, {}});
  // The host must be in its room before the guest asks for a random one, or there may be none to
  // join.
  ASSERT_TRUE(until([&] { return host.inRoom(); }));
  guest.joinRandomRoom();
  ASSERT_TRUE(until([&] { return guest.inRoom(); }));
  EXPECT_EQ(guest.room()->name, host.room()->name);
  // The id comes back at once, so the call below can name the object without a step in between.
  int32_t player = host.sendCreation("PlayerMultiplayer", {}, {});
  host.sendRemoteCall(player, "RpcEndGame", {true, std::string("StationStatus.TimeIsUp")}, Delivery::All);
  auto calls = [&] {
    int n = 0;
    for (const auto& e : guestEvents) n += std::holds_alternative<event::RemoteCall>(e);
    return n;
  };
  ASSERT_TRUE(until([&] { return calls() == 1; }));
  EXPECT_EQ(joined.connectionCount(), 2u);
  guest.disconnect();
  ASSERT_TRUE(until([&] { return joined.connectionCount() == 1; })) << "a close on one front reaches the core";
  // No step runs in between: the host polls after the service within a step, so it has to learn of
  // the departure in the same step that lowered the count.
  EXPECT_EQ(host.room()->playerCount(), 1);
}

}  // namespace
}  // namespace qv::net
