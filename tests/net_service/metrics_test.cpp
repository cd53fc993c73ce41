// /metrics and /healthz of a service on I/O threads, scraped over loopback by
// another thread while two players play: the figures move with what they do.
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>

#include "service/metrics/metrics.h"
#include "service/metrics/metrics_server.h"
#include "tests/net_service/metrics_text.h"
#include "tests/net_service/rig.h"

namespace qv::net::testing {
namespace {

// Runs a service with two players and serves its figures over HTTP, then compares three scrapes:
// one before there is a room, one after the players have talked, and one after the guest has left.
// One thread drives both the service and the players, so it has to keep stepping the rig while a
// request is out. Each change is waited for with runUntil before the next scrape, because a figure
// moves only when the service has handled the message behind it.
TEST(Metrics, ScrapedDuringPlayTheFiguresMove) {
  Rig rig(Wire::EnetShards);
  const ServiceStats& stats = rig.service->stats();
  ShardedEnetTransport* shards = rig.shards();
  // Port 0 lets the system pick a free port, which server->port() reports. The callback holds a
  // reference and a raw pointer into the rig, so the rig must outlive the server; being declared
  // first, it is destroyed last.
  auto server = MetricsServer::start(
      "127.0.0.1", 0, [&stats, shards] { return renderMetrics(stats, transportFigures(*shards), nullptr); },
      [] { return Health{true, "ok"}; });
  ASSERT_TRUE(server);
  httplib::Client http("127.0.0.1", server->port());
  // Scrapes from another thread while this one keeps the service and the players going.
  auto scrape = [&](const char* path) {
    // Get blocks until the answer is there, hence its own thread. Capturing path by reference is
    // sound because get() is reached before this call returns.
    auto answer = std::async(std::launch::async, [&] { return http.Get(path); });
    while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) rig.step();
    auto result = answer.get();
    EXPECT_TRUE(result) << path;
    return result ? std::make_pair(result->status, result->body) : std::make_pair(0, std::string());
  };

  auto before = parseMetrics(scrape("/metrics").second);
  EXPECT_EQ(before.at("quorvane_rooms"), 0);
  Peer& host = rig.host({"", 2, true, true, {}});
  Peer& guest = rig.addClient();
  guest->joinRandomRoom();
  ASSERT_TRUE(rig.runUntil([&] { return guest->inRoom() && host->room()->playerCount() == 2; }));
  constexpr int kCalls = 50;
  for (int i = 0; i < kCalls; ++i) {
    host->sendRemoteCall(1001, "RpcTick", {int32_t(i)}, Delivery::Others);
    guest->sendState(2001, {float(i)});
    rig.step();
  }
  // Identity 1001 belongs to actor 1, the host. This one call is the single "check" refusal
  // expected below, and it must leave the remote_call figure at kCalls.
  guest->sendRemoteCall(1001, "RpcTick", {}, Delivery::Others);  // not the guest's object: refused
  ASSERT_TRUE(rig.runUntil([&] { return guest.count<event::RemoteCall>() == kCalls; }));
  rig.settle();

  auto during = parseMetrics(scrape("/metrics").second);
  EXPECT_EQ(during.at("quorvane_rooms"), 1);
  EXPECT_EQ(during.at("quorvane_players"), 2);
  EXPECT_EQ(during.at("quorvane_connections{transport=\"enet\"}"), 2);
  EXPECT_EQ(during.at("quorvane_connections{transport=\"websocket\"}"), 0);
  EXPECT_EQ(during.at("quorvane_messages_relayed_total{kind=\"remote_call\"}"), kCalls);
  EXPECT_GT(during.at("quorvane_messages_relayed_total{kind=\"state\"}"), 0);  // movement may be dropped, never more
  EXPECT_EQ(during.at("quorvane_messages_relayed_total{kind=\"room_notice\"}"), 1);  // the guest entered
  EXPECT_EQ(during.at("quorvane_refusals_total{reason=\"check\"}"), 1);
  for (const char* grows : {"quorvane_bytes_received_total", "quorvane_bytes_sent_total", "quorvane_datagrams_received_total",
                            "quorvane_datagrams_sent_total", "quorvane_messages_received_total"})
    EXPECT_GT(during.at(grows), before.at(grows)) << grows;
  // Every relayed message was timed, each within the largest bucket.
  double timed = during.at("quorvane_relay_latency_seconds_count");
  // The 50 calls alone give this minimum; relayed state updates come on top. Buckets are
  // cumulative, so "+Inf" equals the count and a smaller bound never holds more than a larger one.
  EXPECT_GE(timed, kCalls);
  EXPECT_EQ(during.at("quorvane_relay_latency_seconds_bucket{le=\"+Inf\"}"), timed);
  EXPECT_LE(during.at("quorvane_relay_latency_seconds_bucket{le=\"0.0001\"}"),
            during.at("quorvane_relay_latency_seconds_bucket{le=\"0.25\"}"));
  EXPECT_GT(during.at("quorvane_relay_latency_seconds_sum"), 0);

  guest->leaveRoom();
  ASSERT_TRUE(rig.runUntil([&] { return host->room()->playerCount() == 1; }));
  auto after = parseMetrics(scrape("/metrics").second);
  EXPECT_EQ(after.at("quorvane_players"), 1);

  auto [status, body] = scrape("/healthz");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "ok\n");
  // A 404 is still an answer, so the check inside scrape passes and only the status tells.
  EXPECT_EQ(scrape("/nothing").first, 404);
}

}  // namespace
}  // namespace qv::net::testing
