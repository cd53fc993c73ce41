// The relay benchmark's match load: a recorded second replays every message
// of it once, bunched into as many frames as the client flushed in, and each
// message has the recorded size.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "bench/relay-load/match_profile.h"

namespace qv::net::testing {
namespace {

using K = TrafficKind;

TrafficProfile twoSeconds() {
  TrafficSecond movement{15, {{K::State, Channel::Unreliable, 60, 30}, {K::State, Channel::Unreliable, 61, 15},
                              {K::Call, Channel::Reliable, 40, 3}}};
  TrafficSecond joining{2, {{K::Room, Channel::Reliable, 20, 2}, {K::Creation, Channel::Reliable, 50, 1},
                            {K::Ping, Channel::Unreliable, 5, 1}}};
  TrafficSecond busy{200, {{K::Call, Channel::Reliable, 30, 120}}};  // more flushes than frames
  return {"by hand", {{"traitor", true, {movement, joining}}, {"security", false, {busy, {}}}}};
}

TEST(MatchLoad, ReplaysEachSecondsMessagesOnceBunchedAsTheyWereFlushed) {
  std::string error;
  auto load = MatchLoad::fromProfile(twoSeconds(), error);
  ASSERT_TRUE(load) << error;
  ASSERT_EQ(load->frames(), 2u * kLoadFramesPerSecond);
  struct Expected {
    bool master;
    size_t second;
    size_t framesUsed;
    std::map<std::tuple<K, Channel, uint32_t>, int> messages;
  } table[] = {
      {true, 0, 15, {{{K::State, Channel::Unreliable, 60}, 30}, {{K::State, Channel::Unreliable, 61}, 15},
                     {{K::Call, Channel::Reliable, 40}, 3}}},
      {true, 1, 1, {{{K::Creation, Channel::Reliable, 50}, 1}, {{K::Ping, Channel::Unreliable, 5}, 1}}},
      {false, 0, 60, {{{K::Call, Channel::Reliable, 30}, 120}}},
      {false, 1, 0, {}},
  };
  for (const Expected& x : table) {
    std::map<std::tuple<K, Channel, uint32_t>, int> seen;
    std::set<uint64_t> used;
    for (uint64_t f = x.second * kLoadFramesPerSecond; f < (x.second + 1) * kLoadFramesPerSecond; ++f) {
      // The match loops: a frame a whole match later sends the same.
      EXPECT_EQ(load->frame(x.master, f).size(), load->frame(x.master, f + load->frames()).size());
      for (const ProfiledMessage& m : load->frame(x.master, f)) {
        ++seen[{m.kind, m.channel, m.bytes}];
        used.insert(f);
      }
    }
    EXPECT_EQ(seen, x.messages) << (x.master ? "master" : "other") << ", second " << x.second;
    EXPECT_EQ(used.size(), x.framesUsed) << (x.master ? "master" : "other") << ", second " << x.second;
  }
  // The 15 frames of movement are spread over the second, not crowded at its start.
  uint64_t last = 0;
  for (uint64_t f = 0; f < kLoadFramesPerSecond; ++f)
    if (!load->frame(true, f).empty()) last = f;
  EXPECT_GE(last, 55u);

  TrafficProfile masterless = twoSeconds();
  masterless.clients[0].master = false;
  EXPECT_FALSE(MatchLoad::fromProfile(masterless, error));
  EXPECT_NE(error.find("needs a master client"), std::string::npos);
  TrafficProfile empty = twoSeconds();
  for (ClientTraffic& c : empty.clients) c.seconds.clear();
  EXPECT_FALSE(MatchLoad::fromProfile(empty, error));
  EXPECT_NE(error.find("no second"), std::string::npos);
}

TEST(MatchLoad, MessagesHaveTheRecordedSizeAndCarryWhatTheBenchReads) {
  struct Case {
    K kind;
    uint32_t target, low, high;  // the encoded size must be in [low, high]
  } cases[] = {
      {K::Call, 200, 200, 200}, {K::Call, 28, 28, 28},  {K::Call, 26, 26, 28}, {K::Call, 5, 25, 25},
      {K::State, 90, 90, 90},   {K::State, 20, 20, 20}, {K::State, 17, 17, 19}, {K::State, 3, 16, 16},
      {K::Creation, 50, 50, 50}, {K::Creation, 36, 36, 36}, {K::Creation, 10, 36, 36}, {K::Creation, 500, 99, 99},
      {K::Ping, 5, 5, 5},
  };
  for (const Case& c : cases) {
    ClientMessage m = profiledMessage({c.kind, Channel::Reliable, c.target}, 2005, 41, 12.5);
    Bytes bytes = encode(m);
    EXPECT_GE(bytes.size(), c.low) << trafficKindName(c.kind) << " of " << c.target;
    EXPECT_LE(bytes.size(), c.high) << trafficKindName(c.kind) << " of " << c.target;
    auto decoded = decodeClientMessage(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(trafficKindOf(*decoded.message), c.kind);
    if (auto* call = std::get_if<RemoteCall>(&*decoded.message)) {
      EXPECT_EQ(call->objectId, 2005);
      EXPECT_EQ(std::get<int32_t>(call->args.at(0)), 41);
      EXPECT_EQ(std::get<double>(call->args.at(1)), 12.5);
    } else if (auto* state = std::get_if<StateUpdate>(&*decoded.message)) {
      EXPECT_EQ(std::get<double>(state->values.at(0)), 12.5);
    } else if (auto* creation = std::get_if<CreateObject>(&*decoded.message)) {
      EXPECT_EQ(creation->objectId, 2005);
      EXPECT_LE(creation->templateName.size(), 64u);  // what the service takes as a name
    }
  }
}

// The recording in the tree is read by the code of today, and is a match:
// minutes long, the master client's calls and both clients' movement.
TEST(MatchLoad, TheRecordedMatchInTheTreeLoads) {
  std::string error;
  auto load = MatchLoad::fromFile(QV_SOURCE_DIR "/bench/relay-load/match-profile.json", error);
  ASSERT_TRUE(load) << error;
  EXPECT_GT(load->seconds(), 120u);
  for (bool master : {true, false}) {
    std::map<K, uint64_t> sent;
    for (uint64_t f = 0; f < load->frames(); ++f)
      for (const ProfiledMessage& m : load->frame(master, f)) ++sent[m.kind];
    EXPECT_GE(sent[K::State], 10 * load->seconds()) << master;
    if (master) {
      EXPECT_GE(sent[K::Call], load->seconds()) << master;
    }
  }
}

}  // namespace
}  // namespace qv::net::testing
