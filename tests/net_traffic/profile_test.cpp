// Reading a recorded profile: what is not one is refused with the reason and
// the place, and nothing half-read comes back.
#include <gtest/gtest.h>

#include "engine/net/traffic/traffic_profile.h"

namespace qv::net::testing {
namespace {

// Takes the inside of the clients array as raw text, so a case can leave it empty or join several
// clients with commas.
std::string withClients(const std::string& clients) { return "{\"clients\": [" + clients + "]}"; }
// The seconds are pasted in as raw JSON text: an empty string gives an empty array, and a
// malformed entry reaches the reader unchanged.
std::string client(const std::string& seconds, const std::string& role = "traitor") {
  return "{\"role\": \"" + role + "\", \"master\": true, \"seconds\": [" + seconds + "]}";
}

TEST(TrafficProfile, RefusesWhatIsNotAProfileAndSaysWhere) {
  // One second reads as [flushes, entries]: two flushes that carry four reliable calls of 30 bytes
  // each.
  const std::string good = "[2, [[\"call\", \"reliable\", 30, 4]]]";
  // The error is a fragment to look for, not the whole message. In the case with two counts of
  // 60000, each lies within 1..100000, so it is their sum of 120000 that is refused.
  struct Case {
    std::string text, error;
  } cases[] = {
      {"{\"clients\": [", "not JSON"},
      {"[]", "needs \"clients\""},
      {withClients(""), "at least one client"},
      {withClients("{\"role\": \"traitor\", \"seconds\": []}"), "client 0: needs \"role\""},
      {withClients(client("[1, [[\"hug\", \"reliable\", 30, 1]]]")), "client 0 (traitor), second 0: unknown kind \"hug\""},
      {withClients(client(good + ", [1, [[\"call\", \"sideways\", 30, 1]]]")), "second 1: unknown channel \"sideways\""},
      {withClients(client("[1, [[\"call\", \"reliable\", 0, 1]]]")), "bytes 0 not in 1..4096"},
      {withClients(client("[1, [[\"call\", \"reliable\", 5000, 1]]]")), "bytes 5000 not in 1..4096"},
      {withClients(client("[1, [[\"call\", \"reliable\", 30, -2]]]")), "count -2 not in 1..100000"},
      {withClients(client("[1, [[\"call\", \"reliable\", 30.5, 1]]]")), "bytes 30.5 not in"},
      {withClients(client("[1, [[\"call\", \"reliable\", 30]]]")), "not [kind, channel, bytes, count]"},
      {withClients(client("[0, [[\"call\", \"reliable\", 30, 1]]]")), "messages in no flush"},
      {withClients(client("[1, [[\"state\", \"unreliable\", 30, 60000], [\"state\", \"unreliable\", 31, 60000]]]")),
       "more than 100000 messages"},
      {withClients(client("{\"flushes\": 1}")), "not [flushes, entries]"},
      {withClients(client(good) + "," + client(good + "," + good, "security")), "differ in length"},
      {withClients(client("")), "differ in length or are empty"},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so a message left by an earlier case cannot satisfy this one.
    std::string error;
    EXPECT_FALSE(readTrafficProfile(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n gave: " << error;
  }
  std::string error;
  // The same helpers with nothing broken must be accepted; otherwise the refusals above could come
  // from the wrapping text.
  auto read = readTrafficProfile(withClients(client(good)), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->clients[0].seconds[0], (TrafficSecond{2, {{TrafficKind::Call, Channel::Reliable, 30, 4}}}));
}

}  // namespace
}  // namespace qv::net::testing
