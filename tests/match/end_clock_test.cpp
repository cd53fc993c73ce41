// The match clock of each client stops where the match ended: the result
// shows the same time on both clients, and a clock left running under it
// cannot end the match a second time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/world.h"
#include "src/autopilot/client_view.h"
#include "src/core/gameplay_settings.h"
#include "src/core/local_player.h"
#include "src/core/network_messages.h"
#include "src/game/two_client_match.h"
#include "src/interaction/spieler_interakt.h"
#include "src/match/player_messages.h"

namespace {

// What a client's clock said when its result showed, and a few seconds on.
struct ShownClock {
  float atEnd = -1, later = -1;
  std::string textAtEnd, textLater;
};

float clockOf(qv::World& world) {
  PlayerMessages* match = PlayerMessages::Singleton(world);
  return match ? match->SecurityProgress() : -1;
}

// The security accuses the traitor a few seconds before the time limit, on
// links with the given delay; the result stays up for ten seconds, past the limit.
TEST(EndClock, AnAccusationJustBeforeTheLimitStopsBothClocksWhereItEnded) {
  for (double delay : {0.0, 0.4}) {
    SCOPED_TRACE("link delay " + std::to_string(delay) + " s");
    TwoClientMatchOptions o;
    o.seed = 5;
    auto rules = std::make_shared<GameplaySettings>(*GameplaySettings::PublicDefault());
    rules->timeLimit = 40;
    o.rules = rules;
    o.faults.delaySeconds = delay;
    std::vector<std::string> ends;  // "client: line" of every local end
    o.onLog = [&](const char* client, const qv::LogLine& line) {
      if (line.text.find(" won! (") != std::string::npos) ends.push_back(std::string(client) + ": " + line.text);
    };
    TwoClientMatch match(o);
    ASSERT_TRUE(match.startMatch());
    ASSERT_TRUE(match.runUntil([&] { return clockOf(match.security()) >= 34.5f; }, 60));
    qv::SceneObject* own = LocalPlayer::object(match.security());
    ASSERT_NE(own, nullptr);
    auto* accuser = own->getComponent<Interaktion::SpielerInterakt>();
    ASSERT_NE(accuser, nullptr);
    accuser->CmdInteragieren(NetworkMessages::PlayerCloneName, 1);

    ShownClock traitor, security;
    auto note = [](qv::World& world, float& value, std::string& text) {
      if (value >= 0 || ClientView(world).resultText().empty()) return;
      value = clockOf(world);
      text = ClientView(world).timeLeft();
    };
    ASSERT_TRUE(match.runUntil(
        [&] {
          note(match.traitor(), traitor.atEnd, traitor.textAtEnd);
          note(match.security(), security.atEnd, security.textAtEnd);
          return traitor.atEnd >= 0 && security.atEnd >= 0;
        },
        10));
    match.runUntil([] { return false; }, 8);  // past the limit, before the room is left
    for (auto [world, shown] : {std::pair{&match.traitor(), &traitor}, std::pair{&match.security(), &security}}) {
      shown->later = clockOf(*world);
      shown->textLater = ClientView(*world).timeLeft();
    }
    TwoClientMatchResult r = match.play();
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.reason, "Interaction.InteractCrewCorrect");

    for (const ShownClock* shown : {&traitor, &security}) {
      EXPECT_LT(shown->atEnd, 40.0f);
      EXPECT_EQ(shown->later, shown->atEnd) << "the clock stopped at the end";
      EXPECT_EQ(shown->textLater, shown->textAtEnd);
    }
    // The end reaches the traitor over two links (to the service and on),
    // each a frame and the delay long, and its clock ticks every tenth of a
    // second: it stops that much later at most.
    EXPECT_GE(traitor.atEnd, security.atEnd - 0.1f);
    EXPECT_LE(traitor.atEnd, security.atEnd + 2 * (float(delay) + 1 / 60.0f) + 0.1f);
    EXPECT_EQ(r.traitor.endMessages, 1);
    EXPECT_EQ(r.security.endMessages, 1);
    std::string all;
    for (const std::string& line : ends) all += line + "\n";
    ASSERT_EQ(ends.size(), 1u) << all;
    EXPECT_EQ(ends[0].rfind("security: ", 0), 0u) << all;
  }
}

}  // namespace
