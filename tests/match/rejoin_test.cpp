// A side whose network goes away for a while comes back into the same match,
// and the match ends alike on both clients; away too long, the other player
// is taken back to the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/animation/animator.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/net/objects/movement_sync.h"
#include "engine/net/objects/network_session.h"
#include "src/core/gameplay_settings.h"
#include "src/core/network_messages.h"
#include "src/game/two_client_match.h"
#include "src/net/qv_network_manager.h"
#include "src/replay/replay_manager.h"

namespace {

// When, in the run's seconds, a client's recorder took its first sample, the
// client handled its first end message, and each event reached the recorder.
struct RecordingTimes {
  double first = -1, end = -1;
  std::vector<double> accusations, colorChanges, uploadWarnings;
  void note(qv::World& world, double now) {
    ReplayManager* rm = ReplayManager::rm(world);
    if (!rm) return;
    if (first < 0 && !rm->positionUpdates.empty()) first = now;
    QVNetworkManager* network = QVNetworkManager::singleton(world);
    if (end < 0 && network && network->shouldShowReplay) end = now;
    grow(accusations, rm->accusations.size(), now);
    grow(colorChanges, std::max<size_t>(rm->colorChanges.size(), 1) - 1, now);  // the first is the starting colour
    grow(uploadWarnings, rm->uploadWarnings.size(), now);
  }
  // The recorder takes its last sample a second after the end.
  bool whole(double now) const { return end >= 0 && now > end + 1.5; }
  static void grow(std::vector<double>& times, size_t size, double now) {
    while (times.size() < size) times.push_back(now);
  }
};

// The recorder's own word: a sample every second from its first, and the next
// sample's key on an event and at the end, after which the key stays; so what
// happened t seconds after the first sample is keyed t rounded up (a frame
// either way for the frame it fell in).
void expectKeyedAt(double key, double moment, const RecordingTimes& rec, const char* what) {
  constexpr double kFrameSeconds = 1 / 60.0;
  double since = std::max(0.0, std::min(moment, rec.end) - rec.first);
  EXPECT_GE(key, since - kFrameSeconds) << what;
  EXPECT_LE(key, since + 1 + kFrameSeconds) << what;
}

struct DroppedMatch {
  TwoClientMatchResult result;
  RecordingTimes traitor, security;
  std::map<std::string, std::vector<std::string>> lines;  // by client
  bool logged(const std::string& client, const std::string& text) const {
    for (const std::string& line : lines.at(client))
      if (line == text) return true;
    return false;
  }
};

DroppedMatch play(bool traitorDropped, MatchTransport transport, double seconds) {
  TwoClientMatchOptions o;
  o.seed = 3;
  o.traitorPlan = PlanKind::Blend;
  o.securityPlan = PlanKind::Deduce;
  o.transport = transport;
  o.drop = TwoClientMatchOptions::NetworkDrop{traitorDropped, 60, seconds};
  DroppedMatch m;
  m.lines["traitor"], m.lines["security"];
  o.onLog = [&m](const char* client, const qv::LogLine& line) { m.lines[client].push_back(line.text); };
  TwoClientMatch match(o);
  if (match.startMatch())
    match.runUntil(
        [&] {
          m.traitor.note(match.traitor(), match.now());
          m.security.note(match.security(), match.now());
          return m.traitor.whole(match.now()) && m.security.whole(match.now());
        },
        GameplaySettings::singleton(match.traitor())->timeLimit + 60.0);
  m.result = match.play();
  return m;
}

TEST(Rejoin, ASideDroppedForEightSecondsComesBackAndBothClientsEndAlike) {
  for (MatchTransport transport : {MatchTransport::Memory, MatchTransport::Enet, MatchTransport::WebSocket})
    for (bool traitorDropped : {true, false}) {
      const char* dropped = traitorDropped ? "traitor" : "security";
      const char* other = traitorDropped ? "security" : "traitor";
      SCOPED_TRACE(std::string(dropped) + (transport == MatchTransport::Enet        ? " over ENet"
                                           : transport == MatchTransport::WebSocket ? " over WebSocket"
                                                                                    : " in memory"));
      DroppedMatch m = play(traitorDropped, transport, 8);
      const TwoClientMatchResult& r = m.result;
      ASSERT_TRUE(r.ok()) << r.error;
      EXPECT_FALSE(r.winner.empty());
      EXPECT_EQ(r.traitor.resultText, r.security.resultText);
      EXPECT_EQ(r.traitor.scene, NetworkMessages::ReplayScene);
      EXPECT_EQ(r.security.scene, NetworkMessages::ReplayScene);
      EXPECT_TRUE(m.logged(dropped, "The network of this client is cut for 8 s"));
      EXPECT_TRUE(m.logged(dropped, "Reconnected to the room"));
      EXPECT_TRUE(m.logged(other, "Other player is reconnecting"));
      EXPECT_TRUE(m.logged(other, "Other player is back"));
      EXPECT_FALSE(m.logged(other, "Other player left the room") && r.elapsed < 60 + 8)
          << "nobody left before the end";

      // Both recordings tell the same match, each by its own seconds: the
      // security's starts once its crew have arrived (the recorder looks
      // again every second), and each ends with the first end message its
      // client handles. Over sockets the run is far faster than real time, so
      // a message's time on the way is not bounded in the run's seconds; what
      // the recorders guarantee is that each keys its samples and events by
      // its own first sample.
      const ReplaySummary &t = r.traitor.replay, &s = r.security.replay;
      ASSERT_TRUE(t.present && s.present);
      ASSERT_GE(m.traitor.first, 0);
      ASSERT_GE(m.security.first, 0);
      ASSERT_GE(m.traitor.end, 0);
      ASSERT_GE(m.security.end, 0);
      for (auto [replay, rec] : {std::pair{&t, &m.traitor}, std::pair{&s, &m.security}}) {
        expectKeyedAt(replay->length, rec->end, *rec, "the length");
        ASSERT_EQ(replay->accusations.size(), rec->accusations.size());
        for (size_t i = 0; i < rec->accusations.size(); ++i)
          expectKeyedAt(std::get<0>(replay->accusations[i]), rec->accusations[i], *rec, "an accusation");
        ASSERT_EQ(replay->colorChanges.size(), rec->colorChanges.size() + 1);
        for (size_t i = 0; i < rec->colorChanges.size(); ++i)
          expectKeyedAt(replay->colorChanges[i + 1].first, rec->colorChanges[i], *rec, "a colour change");
        ASSERT_EQ(replay->uploadWarnings.size(), rec->uploadWarnings.size());
        for (size_t i = 0; i < rec->uploadWarnings.size(); ++i)
          expectKeyedAt(replay->uploadWarnings[i], rec->uploadWarnings[i], *rec, "an upload warning");
      }
      // So the lengths differ by what the two clients' first samples and ends
      // are apart, rounded to whole seconds.
      double spanT = m.traitor.end - m.traitor.first, spanS = m.security.end - m.security.first;
      EXPECT_NEAR(t.length - s.length, spanT - spanS, 1)
          << "the security's recording starts " << m.security.first - m.traitor.first << " s and ends "
          << m.security.end - m.traitor.end << " s after the traitor's";
      // Each lists what it tracks in the order it came (over ENet the players may come either way).
      auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
      };
      EXPECT_EQ(sorted(t.movables), sorted(s.movables));
      // The same events, in the same order.
      ASSERT_EQ(t.uploadWarnings.size(), s.uploadWarnings.size());
      ASSERT_EQ(t.colorChanges.size(), s.colorChanges.size());
      for (size_t i = 0; i < t.colorChanges.size(); ++i) EXPECT_EQ(t.colorChanges[i].second, s.colorChanges[i].second);
      ASSERT_EQ(t.accusations.size(), s.accusations.size());
      for (size_t i = 0; i < t.accusations.size(); ++i)
        EXPECT_EQ(std::get<2>(t.accusations[i]), std::get<2>(s.accusations[i]));
    }
}

TEST(Rejoin, AwayLongerThanTheSeatIsKeptEndsInTheMainMenu) {
  DroppedMatch m = play(false, MatchTransport::Memory, 25);
  EXPECT_FALSE(m.result.ended);
  EXPECT_EQ(m.result.traitor.scene, std::string("MainMenu"));
  EXPECT_EQ(m.result.security.scene, std::string("MainMenu"));
  EXPECT_TRUE(m.logged("traitor", "Other player is reconnecting"));
  EXPECT_TRUE(m.logged("traitor", "Other player left the room"));
  EXPECT_FALSE(m.logged("security", "Reconnected to the room"));
  EXPECT_TRUE(m.logged("security", "rejoining failed: the seat was not taken again in time"));
}

// The crew walk on the master client alone: while its connection is coming
// back, the other client shows them standing where they were, and they walk
// on once it is back.
TEST(Rejoin, WhileTheMasterIsAwayTheCrewStandStillOnTheOtherClient) {
  TwoClientMatchOptions o;
  o.seed = 3;
  o.traitorPlan = PlanKind::Blend;
  o.securityPlan = PlanKind::Deduce;
  o.drop = TwoClientMatchOptions::NetworkDrop{true, 20, 8};
  TwoClientMatch match(o);
  ASSERT_TRUE(match.startMatch());
  qv::NetworkSession& session = qv::NetworkSession::of(match.security());
  int32_t master = session.masterActor();
  ASSERT_TRUE(match.runUntil([&] { return session.isAway(master); }, 60));
  auto crew = [&] {
    std::vector<std::pair<qv::Vec3, float>> out;  // position, animation speed
    for (qv::MovementSync* sync : match.security().findComponents<qv::MovementSync>())
      if (sync->object().name().rfind("Crew", 0) == 0)
        if (auto* anim = sync->object().getComponent<qv::Animator>()) out.emplace_back(sync->object().position(), anim->speed);
    return out;
  };
  match.runUntil([] { return false; }, 0.5);
  auto before = crew();
  ASSERT_GE(before.size(), 6u);
  match.runUntil([] { return false; }, 1.5);
  auto during = crew();
  ASSERT_EQ(during.size(), before.size());
  for (size_t i = 0; i < during.size(); ++i) {
    EXPECT_EQ(during[i].first.x, before[i].first.x);
    EXPECT_EQ(during[i].first.z, before[i].first.z);
    EXPECT_EQ(during[i].second, 0.0f) << "standing, not walking on the spot";
  }
  ASSERT_TRUE(match.runUntil([&] { return !session.isAway(master); }, 20));
  match.runUntil([] { return false; }, 3);
  auto after = crew();
  ASSERT_EQ(after.size(), before.size());
  int moved = 0;
  for (size_t i = 0; i < after.size(); ++i)
    moved += after[i].first.x != during[i].first.x || after[i].first.z != during[i].first.z;
  EXPECT_GE(moved, 1) << "they walk on";
}

}  // namespace
