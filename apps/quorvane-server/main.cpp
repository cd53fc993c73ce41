// quorvane-server: the networking service over ENet on UDP, and over WebSocket
// on TCP for browsers when asked. Runs until SIGINT or SIGTERM, then says
// goodbye to every connection.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <optional>
#include <random>

#include <sched.h>

#include "engine/net/transport/joined_transport.h"
#include "engine/net/transport/sharded_enet_transport.h"
#include "engine/net/transport/websocket/websocket_transport.h"
#include "engine/platform/log.h"
#include "service/directory/redis_directory.h"
#include "service/metrics/metrics.h"
#include "service/metrics/metrics_server.h"
#include "service/serve_loop.h"
#include "service/service.h"

namespace {

// The signal handler does nothing but store here, and volatile sig_atomic_t is the type the
// language lets a handler write while ordinary code reads it. The serve loop polls it through the
// small lambda passed to it near the end of main.
volatile std::sig_atomic_t stopRequested = 0;

// A single store, because locks, allocation and logging are not allowed inside a signal handler.
// The goodbyes are said by main, once the serve loop has returned.
void requestStop(int) { stopRequested = 1; }

}  // namespace

// Parses and checks the options, opens the sockets, builds the service on top of them, then blocks
// in the serve loop until a signal. Returns 2 when the directory options do not fit together, 1
// when a transport or the metrics server cannot start, and 0 after an orderly stop. The locals are
// declared in order of dependence, since they are destroyed in reverse: what holds a raw pointer
// comes after what it points to.
int main(int argc, char** argv) {
  CLI::App app{"Quorvane networking service: rooms, matchmaking and relaying over UDP (and WebSocket)"};
  uint16_t port = 7777;
  uint16_t wsPort = 0;
  std::string bind = "0.0.0.0";
  size_t maxClients = 4000;
  std::string level = "info";
  size_t ioThreads = 0;
  qv::net::ServiceSettings settings;
  // The options fill vectors, while the settings are built from ranges. Starting from the
  // settings' own defaults shows them in --help and lets them survive the copy back after parsing;
  // a list given on the command line replaces the default list instead of adding to it.
  std::vector<std::string> masterTemplates(settings.masterOnlyTemplates.begin(), settings.masterOnlyTemplates.end());
  std::vector<std::string> masterMethods(settings.masterOnlyMethods.begin(), settings.masterOnlyMethods.end());
  std::vector<std::string> playerTemplates(settings.playerTemplates.begin(), settings.playerTemplates.end());

  app.add_option("--port", port, "UDP port to listen on")->capture_default_str();
  // The default of 0 lies outside the accepted range, so it can mean nothing but "not given", and
  // main later opens the WebSocket front on wsPort != 0.
  app.add_option("--ws-port", wsPort, "also accept WebSocket connections (browsers) on this TCP port")
      ->check(CLI::Range(1, 65535));
  app.add_option("--bind", bind, "address to listen on")->capture_default_str();
  app.add_option("--max-clients", maxClients, "connections at once on each transport (at most 4095)")
      ->check(CLI::Range(size_t(1), size_t(4095)))
      ->capture_default_str();
  app.add_option("--io-threads", ioThreads, "threads serving the socket; 0: one for each CPU this process may use (at most 8)")
      ->check(CLI::Range(size_t(0), size_t(64)))
      ->capture_default_str();
  app.add_option("--log-level", level, "info, warning or error")
      ->check(CLI::IsMember({"info", "warning", "error"}))
      ->capture_default_str();
  app.add_option("--max-message-bytes", settings.maxMessageBytes, "larger messages are dropped")
      ->check(CLI::Range(size_t(64), size_t(1 << 20)))
      ->capture_default_str();
  app.add_option("--messages-per-second", settings.messagesPerSecond, "per connection")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  // The setting counts bytes and the option KiB, so the default is divided here and the result
  // multiplied back after parsing: --kib-per-second 256 becomes 262144 bytes a second.
  double kibPerSecond = settings.bytesPerSecond / 1024;
  app.add_option("--kib-per-second", kibPerSecond, "KiB a second per connection")
      ->check(CLI::Range(1.0, 1048576.0))
      ->capture_default_str();
  app.add_option("--message-burst-seconds", settings.messageBurstSeconds,
                 "seconds' worth of messages and bytes that may arrive at once")
      ->check(CLI::Range(0.1, 60.0))
      ->capture_default_str();
  app.add_option("--rooms-per-minute", settings.roomsCreatedPerMinute, "room creations per address")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--joins-per-minute", settings.joinByNamePerMinute, "joins by name per address")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--random-joins-per-minute", settings.randomJoinsPerMinute, "random joins per address")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--max-connections-per-address", settings.maxConnectionsPerAddress, "connections at once from one address")
      ->check(CLI::Range(size_t(1), size_t(4095)))
      ->capture_default_str();
  // A default-built EnetOptions supplies the defaults, so --help shows the transport's own figures
  // and an option left out keeps them. The values read here are later given to the WebSocket front
  // as well.
  qv::net::EnetOptions enetDefaults;
  size_t maxPendingPerAddress = enetDefaults.maxPendingPerAddress;
  uint32_t handshakeTimeoutMs = enetDefaults.handshakeTimeoutMs;
  // Whole KiB, rounded down: a default that is not a multiple of 1024 loses its remainder when it
  // is turned back into bytes.
  size_t maxBacklogKib = enetDefaults.maxBacklogBytes / 1024;
  app.add_option("--max-pending-per-address", maxPendingPerAddress, "unfinished handshakes at once from one address")
      ->check(CLI::Range(size_t(1), size_t(4095)))
      ->capture_default_str();
  app.add_option("--handshake-timeout", handshakeTimeoutMs, "milliseconds before an unfinished handshake is dropped")
      ->check(CLI::Range(uint32_t(200), uint32_t(30000)))
      ->capture_default_str();
  app.add_option("--max-backlog-kib", maxBacklogKib, "KiB that may wait for one connection; past half, a sender who adds to it is let go")
      ->check(CLI::Range(size_t(16), size_t(1 << 20)))
      ->capture_default_str();
  app.add_option("--max-room-properties", settings.maxRoomProperties, "room properties a room may carry")
      ->check(CLI::Range(size_t(0), size_t(1000)))
      ->capture_default_str();
  app.add_option("--max-property-bytes", settings.maxPropertyBytes, "encoded bytes of a room's properties")
      ->check(CLI::Range(size_t(0), size_t(1 << 20)))
      ->capture_default_str();
  app.add_option("--timeout", settings.timeoutSeconds, "seconds of silence before a connection is dropped")
      ->check(CLI::Range(0.5, 120.0))
      ->capture_default_str();
  app.add_option("--rejoin-seconds", settings.rejoinSeconds,
                 "seconds a player whose connection is lost in a room keeps its seat and may take it again; 0: off")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  app.add_option("--master-template", masterTemplates, "templates only the master client may create")
      ->capture_default_str();
  app.add_option("--master-method", masterMethods, "remote calls only the master client may send")
      ->capture_default_str();
  app.add_option("--player-template", playerTemplates, "templates of the players' objects: one copy per player")
      ->capture_default_str();
  // Port 0 is accepted here, unlike for --ws-port, so "not given" needs a value outside the range.
  // The server is started on metricsPort >= 0.
  int metricsPort = -1;
  std::string metricsBind = "127.0.0.1";
  app.add_option("--metrics-port", metricsPort, "TCP port of /metrics and /healthz over HTTP; none without it")
      ->check(CLI::Range(0, 65535));
  app.add_option("--metrics-bind", metricsBind, "address the metrics listen on (127.0.0.1: only this machine, unless told otherwise)");
  std::string directoryUrl, nodeAddress;
  app.add_option("--directory", directoryUrl,
                 "redis://HOST:PORT: join the nodes whose room directory is there; none: this node is alone");
  app.add_option("--node-address", nodeAddress, "HOST:PORT that clients are sent to for this node's rooms (with --directory)");
  double seatTokenSeconds = qv::net::RedisDirectoryOptions{}.seatTokenSeconds;
  app.add_option("--seat-token-seconds", seatTokenSeconds, "how long a player sent to another node may take to claim its seat")
      ->check(CLI::Range(0.1, 600.0))
      ->capture_default_str();
  // The macro returns from main with CLI11's exit code on --help or a bad option. Past it, every
  // checked option is within its range, and the code below relies on that.
  CLI11_PARSE(app, argc, argv);
  // Stays empty without --directory, and is the one test further down for whether this node joins
  // a cluster.
  std::optional<std::pair<std::string, uint16_t>> redis;
  if (!directoryUrl.empty()) {
    redis = qv::net::parseRedisUrl(directoryUrl);
    std::string host;
    uint16_t nodePort = 0;
    if (!redis) {
      std::fprintf(stderr, "--directory: expected redis://HOST:PORT, got %s\n", directoryUrl.c_str());
      return 2;
    }
    // The host and port are parsed just to check the form, as the directory is given the text
    // itself. Port 0 is refused because no client could be sent to it.
    if (nodeAddress.empty() || !qv::net::parseHostPort(nodeAddress, host, nodePort) || nodePort == 0) {
      std::fprintf(stderr, "--directory needs --node-address HOST:PORT, the address clients reach this node at\n");
      return 2;
    }
  }
  settings.masterOnlyTemplates = {masterTemplates.begin(), masterTemplates.end()};
  settings.masterOnlyMethods = {masterMethods.begin(), masterMethods.end()};
  settings.playerTemplates = {playerTemplates.begin(), playerTemplates.end()};
  settings.bytesPerSecond = kibPerSecond * 1024;
  // The sender pays before the transport would let the receiver go.
  settings.maxReceiverBacklogBytes = maxBacklogKib * 1024 / 2;
  // Names the service gives to rooms differ from one start to the next.
  std::random_device entropy;
  // random_device yields 32 bits a draw: one draw fills the upper half and the other the lower, so
  // that the whole 64-bit seed varies.
  settings.seed = (uint64_t(entropy()) << 32) ^ entropy();

  qv::Log log("server");
  static const std::map<std::string, qv::LogLevel> levels = {
      {"info", qv::LogLevel::Info}, {"warning", qv::LogLevel::Warning}, {"error", qv::LogLevel::Error}};
  // at() cannot throw, because the option's IsMember check admits the same three names. A level
  // added to one list has to be added to the other.
  log.setMinimumLevel(levels.at(level));

  // Counts the CPUs in the process's affinity mask, not those of the machine, so a restricted
  // process does not start more threads than it can run. With 12 CPUs allowed it takes 8, with 3
  // it takes 3, and if the call fails it takes 1. The cap of 8 holds for this automatic choice
  // alone; an explicit --io-threads may go up to 64.
  if (ioThreads == 0) {
    cpu_set_t cpus;
    ioThreads = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? size_t(CPU_COUNT(&cpus)) : 1;
    ioThreads = std::clamp<size_t>(ioThreads, 1, 8);
  }
  qv::net::ShardedEnetOptions options;
  options.shards = ioThreads;
  options.enet.bindAddress = bind;
  options.enet.port = port;
  options.enet.peerLimit = maxClients;
  options.enet.maxPacketBytes = settings.maxMessageBytes;
  // The option's range of 0.5 to 120 seconds gives 500 to 120000 ms, well within 32 bits.
  options.enet.timeoutMs = uint32_t(settings.timeoutSeconds * 1000);
  options.enet.socketBufferBytes = 8 << 20;
  options.enet.maxPendingPerAddress = maxPendingPerAddress;
  options.enet.handshakeTimeoutMs = handshakeTimeoutMs;
  // With --max-backlog-kib 256 the transport's limit is 262144 bytes and the service's, set above
  // to half, is 131072. Keep the service's figure the smaller one, or the receiver would be
  // dropped before the sender who is filling its queue.
  options.enet.maxBacklogBytes = maxBacklogKib * 1024;
  // An acknowledgement waits up to a client frame for an answer to ride with.
  options.enet.ackHoldMs = 20;
  // One doorbell is shared by the ENet front, the WebSocket front and the serve loop, so the loop
  // has a single thing to wait on whichever front has news. It must exist before the transports,
  // which take it in their options.
  auto doorbell = std::make_shared<qv::net::Doorbell>();
  options.doorbell = doorbell;
  std::string error;
  auto transport = qv::net::ShardedEnetTransport::create(options, &error);
  if (!transport) {
    log.error(error);
    return 1;
  }
  // The WebSocket front is held to the same limits as the ENet one.
  std::unique_ptr<qv::net::WebSocketTransport> webSockets;
  if (wsPort != 0) {
    qv::net::WebSocketOptions ws;
    ws.bindAddress = bind;
    ws.port = wsPort;
    ws.connectionLimit = maxClients;
    ws.maxMessageBytes = settings.maxMessageBytes;
    ws.handshakeTimeoutMs = handshakeTimeoutMs;
    ws.maxPendingPerAddress = maxPendingPerAddress;
    ws.maxBacklogBytes = maxBacklogKib * 1024;
    ws.doorbell = doorbell;
    webSockets = qv::net::WebSocketTransport::create(ws, &error);
    if (!webSockets) {
      log.error(error);
      return 1;
    }
  }
  // These are raw pointers; the two unique_ptrs above keep ownership and outlive the joined
  // transport. The ENet front is there in every run, the WebSocket one when a port was given. The
  // service sees just the joined transport and need not know how many fronts there are.
  std::vector<qv::net::Transport*> fronts{transport.get()};
  if (webSockets) fronts.push_back(webSockets.get());
  qv::net::JoinedTransport joined(fronts);

  // Installed once the sockets are open; until then a signal simply ends the process. The flags
  // stay zero, so SA_RESTART is off and a blocking call that restarts by that flag returns when a
  // signal interrupts it, which lets the stop flag be seen sooner.
  struct sigaction action {};
  action.sa_handler = requestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  auto start = std::chrono::steady_clock::now();
  // The one clock for the service, the serve loop and the health check, in seconds since this
  // start. They have to share it, because the health check subtracts a time the service recorded
  // from a time read here. A steady clock does not jump when the system's time is set.
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  qv::net::Service service(joined, settings, log, seconds());
  std::unique_ptr<qv::net::RedisDirectory> directory;
  if (redis) {
    qv::net::RedisDirectoryOptions o;
    o.redisHost = redis->first;
    o.redisPort = redis->second;
    o.nodeAddress = nodeAddress;
    o.joinByNamePerMinute = settings.joinByNamePerMinute;
    o.seatTokenSeconds = seatTokenSeconds;
    // The directory gets a plain pointer to the transport, which is sound because the directory is
    // destroyed before the transport on every way out of main.
    o.wake = [t = transport.get()] { t->wake(); };
    directory = std::make_unique<qv::net::RedisDirectory>(o);
    // The service borrows the directory, and main keeps ownership. That is why the service is shut
    // down before the directory is reset at the end.
    service.useDirectory(directory.get());
    log.info("node " + nodeAddress + " of the cluster whose room directory is " + directoryUrl);
  }
  // The port is asked of the transport instead of repeated from the option, so the log shows the
  // one in use even if the system picked it.
  log.info("listening on " + bind + ":" + std::to_string(transport->port()) + " for up to " +
           std::to_string(maxClients) + " clients on " + std::to_string(ioThreads) + " I/O threads");
  if (webSockets)
    log.info("listening for WebSocket connections on " + bind + ":" + std::to_string(webSockets->port()));

  std::unique_ptr<qv::net::MetricsServer> metrics;
  if (metricsPort >= 0) {
    const qv::net::ServiceStats& stats = service.stats();
    // The callback holds references and raw pointers into the service, the transport and the
    // directory, so the metrics server has to stop before any of them goes. Without --directory, d
    // is null and the directory's figures are passed as null.
    auto render = [&stats, t = transport.get(), d = directory.get()] {
      return qv::net::renderMetrics(stats, qv::net::transportFigures(*t), d ? &d->stats() : nullptr);
    };
    // Compares the service's last tick with the shared clock. A tick at 5000 ms seen at 5.4 s is
    // 0.4 s behind and healthy; seen at 6.2 s it is 1.2 s behind and reported as not running.
    auto health = [&stats, &seconds] {
      // The core ticks at least every 20 ms; a second without one is a core stuck.
      double behind = seconds() - double(stats.tickedAtMs.get()) / 1000;
      return behind < 1 ? qv::net::Health{true, "ok"} : qv::net::Health{false, "the service loop is not running"};
    };
    metrics = qv::net::MetricsServer::start(metricsBind, uint16_t(metricsPort), render,
                                            health, &error);
    if (!metrics) {
      log.error(error);
      return 1;
    }
    log.info("metrics on http://" + metricsBind + ":" + std::to_string(metrics->port()) +
             "/metrics");
  }

  // Blocks here for the life of the server. The totals below are read straight after it, while the
  // service and the transport still exist.
  qv::net::serveUntilStopped(service, *doorbell, [] { return stopRequested != 0; }, seconds);
  // For load measurements: what the relaying cost in datagrams and socket calls.
  log.info("relayed " + std::to_string(service.stats().relayed) + " messages; datagrams in " +
           std::to_string(transport->datagramsReceived()) + ", out " + std::to_string(transport->datagramsSent()) +
           "; socket calls " + std::to_string(transport->socketCalls()));
  // The order matters. The metrics server goes first, since its callbacks read the other objects.
  // The service then shuts down while the directory and the transports are still there for its
  // goodbyes. The transports close last, so that what was just queued has a way out.
  metrics.reset();
  service.shutdown();
  directory.reset();
  transport->shutdown(1000);
  if (webSockets) webSockets->shutdown(1000);
  log.info("stopped");
  return 0;
}
