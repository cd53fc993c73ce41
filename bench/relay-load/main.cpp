// relay-load: rooms of two ENet clients on loopback against the service (in
// this process on its own thread, or running servers with --connect: one, or
// the nodes of a cluster, each room's clients starting at one of them in turn
// and moving where the directory sends them). Each
// client sends 60 remote calls a second and a 15 Hz movement stream to its
// partner; prints delivered messages a second, relay latency, lost reliable
// messages and the service's CPU time. With --profile match, each room plays
// the messages of a recorded match instead (see match_profile.h).
#include <CLI/CLI.hpp>

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <memory>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/relay-load/match_profile.h"
#include "engine/net/transport/enet_transport.h"
#include "engine/net/transport/sharded_enet_transport.h"
#include "engine/platform/log.h"
#include "service/serve_loop.h"
#include "service/service.h"

using namespace qv::net;
using Clock = std::chrono::steady_clock;

namespace {

// One origin for the times of all threads. Send times travel inside the messages as seconds since
// it, and the receiver subtracts them from its own reading. That works with --connect too, because
// both clients of a room live in this process.
const Clock::time_point kEpoch = Clock::now();
double seconds() { return std::chrono::duration<double>(Clock::now() - kEpoch).count(); }

// Latencies in microseconds, one bucket per microsecond up to a second.
struct Histogram {
  std::vector<uint64_t> buckets = std::vector<uint64_t>(1'000'001, 0);
  uint64_t count = 0;
  // Clamping keeps the index inside the buckets: a negative latency counts as 0, and one of 2 s
  // goes into bucket 1,000,000, the extra last one.
  void add(double latencySeconds) {
    auto us = size_t(std::clamp(latencySeconds * 1e6, 0.0, 1e6));
    ++buckets[us];
    ++count;
  }
  void merge(const Histogram& other) {
    for (size_t i = 0; i < buckets.size(); ++i) buckets[i] += other.buckets[i];
    count += other.count;
  }
  // Walks the buckets up to the wanted rank, counted from 1. With 100 samples and p = 0.99 the
  // rank is int(98.01) + 1 = 99, so the 99th smallest is returned. The result is in milliseconds
  // although the buckets are microseconds.
  double percentile(double p) const {
    if (count == 0) return 0;
    uint64_t target = uint64_t(p * double(count - 1)) + 1, seen = 0;
    for (size_t i = 0; i < buckets.size(); ++i)
      if ((seen += buckets[i]) >= target) return double(i) / 1000.0;  // milliseconds
    return 1000.0;
  }
};

struct BenchClient {
  enum class Phase { Connecting, Greeting, Entering, Ready } phase = Phase::Connecting;
  ConnectionId connection = 0;
  std::string seatToken;  // sent to another node: the seat claimed there
  bool host = false;
  int room = 0;
  int32_t actor = 0;
  int partner = -1;  // index in the same worker
  size_t socket = 0;  // index of its transport in the same worker
  // 0 means not scheduled yet; the first pass that sends gives the client its own offset.
  double nextFrame = 0;
  uint64_t frame = 0;
  int32_t sent = 0;       // remote calls sent while measuring
  int32_t received = 0;   // remote calls received from the partner
  int32_t expected = 0;   // next sequence number from the partner
  int64_t lost = 0;       // gaps in the partner's reliable sequence
  int32_t nextCreation = 2;  // of a match's creations; 1 carries its calls and states
};

// Signals between main and the workers. Workers raise ready and failed; main sets the three flags,
// in the order sending, measuring, stop.
struct Shared {
  std::atomic<int> ready{0};
  std::atomic<int> failed{0};
  std::atomic<bool> measuring{false};
  std::atomic<bool> sending{false};  // from when every room is set up
  std::atomic<bool> stop{false};
};

// Written by one worker's thread without a lock, so main may read it only after joining that
// thread.
struct WorkerResult {
  Histogram calls, moves;
  uint64_t callsDelivered = 0, movesDelivered = 0, movesSent = 0;
  int64_t lostReliable = 0;   // gaps in a partner's sequence on a live connection
  int64_t undelivered = 0;    // sent while measuring, not arrived a second after
  // While measuring, as the clients count them: what the service took in and
  // sent out, and the messages it relayed (so also for a service elsewhere).
  uint64_t datagramsToService = 0, datagramsFromService = 0, relayedArrived = 0;
};

class Worker {
 public:
  Worker(int firstRoom, int rooms, int clientsPerSocket, std::vector<std::string> nodes, Shared& shared,
         const MatchLoad* match, bool lean, Properties roomProperties)
      : firstRoom_(firstRoom), rooms_(rooms), clientsPerSocket_(clientsPerSocket), nodes_(std::move(nodes)),
        shared_(shared), match_(match), lean_(lean), roomProperties_(std::move(roomProperties)) {}

  void run() {
    // Connection ids from one counter, so they name a client across sockets.
    auto ids = std::make_shared<std::atomic<ConnectionId>>(1);
    for (int r = 0; r < rooms_; ++r)
      for (int side = 0; side < 2; ++side) {
        if (clients_.size() % size_t(clientsPerSocket_) == 0) {
          // The game client's transport, with a few clients to a socket (and
          // slots for them to move to another node while the old one closes).
          EnetOptions options = clientEnetOptions(size_t(clientsPerSocket_) * 2);
          options.timeoutMs = 10000;
          options.socketBufferBytes = 1 << 20;
          options.connectionIds = ids;
          auto transport = EnetTransport::create(options);
          if (!transport) {
            shared_.failed += rooms_ * 2;
            return;
          }
          transports_.push_back(std::move(transport));
        }
        BenchClient c;
        c.host = side == 0;
        c.room = firstRoom_ + r;
        c.partner = int(clients_.size()) + (side == 0 ? 1 : -1);
        c.socket = transports_.size() - 1;
        c.connection = transports_.back()->connect(nodes_[size_t(c.room) % nodes_.size()]);
        byConnection_[c.connection] = clients_.size();
        clients_.push_back(c);
      }
    // Lean: a socket pass costs a system call even when nothing came, so
    // sockets that are not readable are passed over, but all are served every
    // 10 ms for ENet's timers; sends go out on every loop by flush(); and the
    // thread waits on one epoll set instead of a poll() over every socket.
    // Otherwise every socket is served and polled on every loop.
    std::vector<pollfd> polled;
    for (auto& t : transports_) polled.push_back({t->socketHandle(), POLLIN, 0});
    int sockets = epoll_create1(EPOLL_CLOEXEC);
    for (size_t i = 0; i < transports_.size() && sockets >= 0; ++i) {
      epoll_event watch{};
      watch.events = EPOLLIN;
      watch.data.u64 = i;
      if (epoll_ctl(sockets, EPOLL_CTL_ADD, transports_[i]->socketHandle(), &watch) != 0) {
        close(sockets);
        sockets = -1;
      }
    }
    if (sockets < 0) {
      // A socket it does not wait on would be served only every 10 ms: figures that mislead.
      std::fprintf(stderr, "relay-load: cannot wait on the clients' sockets: %s\n", std::strerror(errno));
      shared_.failed += rooms_ * 2;
      return;
    }
    std::vector<epoll_event> woken(transports_.size());
    std::vector<bool> readable(transports_.size(), true);
    double everyOne = 0;
    std::mt19937 random(firstRoom_);
    std::uniform_real_distribution<double> offset(0, 1.0 / 60);
    // Rooms are at different points of their matches, as on a live service.
    if (match_)
      for (size_t i = 0; i < clients_.size(); i += 2)
        clients_[i].frame = clients_[i + 1].frame = std::uniform_int_distribution<uint64_t>(0, match_->frames() - 1)(random);
    bool wasMeasuring = false;
    while (!shared_.stop) {
      if (shared_.measuring != wasMeasuring) countDatagrams(wasMeasuring = !wasMeasuring);
      double now = seconds();
      TransportEvent e;
      bool all = !lean_ || now >= everyOne;
      if (all) everyOne = now + 0.01;
      for (size_t i = 0; i < transports_.size(); ++i) {
        if (!all && !readable[i] && !transports_[i]->inputWaiting()) continue;
        while (transports_[i]->poll(e)) handle(e, now);
      }
      if (shared_.sending) {
        for (auto& c : clients_) {
          if (c.phase != BenchClient::Phase::Ready) continue;
          // A 60 Hz frame: a remote call every frame, movement every fourth,
          // flushed together as a game client's frame would.
          if (c.nextFrame == 0) c.nextFrame = now + offset(random);
          while (c.nextFrame <= now) {
            c.nextFrame += 1.0 / 60;
            bool counted = shared_.measuring;
            if (match_) {
              sendMatchFrame(c, counted, now);
              continue;
            }
            send(c, Channel::Reliable,
                 RemoteCall{c.actor * 1000 + 1, "RpcBench", Delivery::Others,
                            {int32_t(counted ? c.sent : -1), now}});
            if (counted) ++c.sent;
            if (c.frame++ % 4 == 0) {
              send(c, Channel::Unreliable,
                   StateUpdate{c.actor * 1000 + 1, {now, FloatArray{1, 2, 3, 0, 0, 0, 1}, 0.5f}});
              if (counted) ++result.movesSent;
            }
          }
        }
      }
      for (auto& t : transports_) t->flush();
      if (!lean_) {
        ::poll(polled.data(), polled.size(), 1);
        continue;
      }
      int ready = epoll_wait(sockets, woken.data(), int(woken.size()), 1);
      std::fill(readable.begin(), readable.end(), false);
      for (int i = 0; i < ready; ++i) readable[woken[size_t(i)].data.u64] = true;
    }
    close(sockets);
    for (auto& c : clients_) {
      const BenchClient& p = clients_[c.partner];
      result.lostReliable += c.lost;
      result.undelivered += std::max<int64_t>(0, int64_t(p.sent) - c.received - c.lost);
    }
    for (auto& t : transports_) t->shutdown(200);
  }

  WorkerResult result;

 private:
  void send(BenchClient& c, Channel channel, const ClientMessage& m) {
    // The buffer is reused for every message, so it has to be emptied first; encode is given the
    // same buffer each time.
    scratch_.clear();
    encode(m, scratch_);
    transports_[c.socket]->send(c.connection, channel, scratch_);
  }

  // At the start of measuring, and added up at its end.
  void countDatagrams(bool starting) {
    if (starting) datagramsAtStart_.clear();
    for (size_t i = 0; i < transports_.size(); ++i) {
      std::pair<uint32_t, uint32_t> now{transports_[i]->datagramsSent(), transports_[i]->datagramsReceived()};
      if (starting) {
        datagramsAtStart_.push_back(now);
        continue;
      }
      // Subtracting in 32 bits stays right when a counter wraps during the measurement: from
      // 4294967290 to 10 gives 16. The difference is then added to a 64-bit total.
      result.datagramsToService += uint32_t(now.first - datagramsAtStart_[i].first);
      result.datagramsFromService += uint32_t(now.second - datagramsAtStart_[i].second);
    }
  }

  // Sends what one recorded frame holds for this client's side and moves on to the next frame.
  // Calls and states go out under the player's object 1, while each creation takes a fresh
  // identity from 2 upwards.
  void sendMatchFrame(BenchClient& c, bool counted, double now) {
    for (const ProfiledMessage& m : match_->frame(c.host, c.frame++)) {
      int32_t object = c.actor * kObjectsPerActor + 1, sequence = -1;
      if (m.kind == TrafficKind::Creation) {
        // Past the last identity the number would fall into the next actor's range, so creations
        // stop there while calls, states and pings go on.
        if (c.nextCreation >= kObjectsPerActor) continue;  // the identities of a player are used up
        object = c.actor * kObjectsPerActor + c.nextCreation++;
      }
      // Only reliable calls carry a sequence: gaps in it are losses.
      if (m.kind == TrafficKind::Call && m.channel == Channel::Reliable && counted) sequence = c.sent++;
      if (m.kind == TrafficKind::State && counted) ++result.movesSent;
      send(c, m.channel, profiledMessage(m, object, sequence, now));
    }
  }

  void handle(const TransportEvent& e, double now) {
    auto it = byConnection_.find(e.connection);
    if (it == byConnection_.end()) return;
    BenchClient& c = clients_[it->second];
    if (e.kind == TransportEvent::Kind::Connected) {
      c.phase = BenchClient::Phase::Greeting;
      send(c, Channel::Reliable, Hello{kProtocolVersion, "bench"});
      return;
    }
    if (e.kind == TransportEvent::Kind::Disconnected) {
      ++shared_.failed;
      byConnection_.erase(it);
      return;
    }
    auto decoded = decodeServiceMessage(e.data);
    if (!decoded) return;
    std::string name = "bench-" + std::to_string(c.room);
    if (std::holds_alternative<Welcome>(*decoded.message)) {
      c.phase = BenchClient::Phase::Entering;
      if (!c.seatToken.empty()) return send(c, Channel::Reliable, ClaimSeat{std::exchange(c.seatToken, {})});
      if (c.host) send(c, Channel::Reliable, CreateRoom{name, 2, false, true, roomProperties_});
    } else if (auto* move = std::get_if<MoveToNode>(&*decoded.message)) {
      // The room lives on another node: go there and claim the seat.
      transports_[c.socket]->disconnect(c.connection);
      byConnection_.erase(it);
      c.connection = transports_[c.socket]->connect(move->address);
      if (c.connection == 0) {
        std::fprintf(stderr, "room %s: cannot reach node %s\n", name.c_str(), move->address.c_str());
        ++shared_.failed;
        return;
      }
      c.phase = BenchClient::Phase::Connecting;
      c.seatToken = move->token;
      byConnection_[c.connection] = size_t(&c - clients_.data());
      return;
    } else if (auto* entered = std::get_if<RoomEntered>(&*decoded.message)) {
      c.actor = entered->myActor;
      c.phase = BenchClient::Phase::Ready;
      ++shared_.ready;
      BenchClient& guest = clients_[c.partner];
      if (c.host && guest.phase == BenchClient::Phase::Entering) send(guest, Channel::Reliable, JoinRoom{name});
    } else if (auto* failed = std::get_if<OperationFailed>(&*decoded.message)) {
      std::fprintf(stderr, "room %s: %s\n", name.c_str(), failed->message.c_str());
      ++shared_.failed;
    } else if (auto* call = std::get_if<RemoteCallEvent>(&*decoded.message)) {
      int32_t seq = std::get<int32_t>(call->args[0]);
      if (seq < 0) return;  // sent before measuring began
      if (seq > c.expected) c.lost += seq - c.expected;
      c.expected = seq + 1;
      ++c.received;
      if (shared_.measuring) {
        result.calls.add(now - std::get<double>(call->args[1]));
        ++result.callsDelivered;
        ++result.relayedArrived;
      }
    } else if (auto* state = std::get_if<StateEvent>(&*decoded.message)) {
      if (shared_.measuring) {
        result.moves.add(now - std::get<double>(state->values[0]));
        ++result.movesDelivered;
        ++result.relayedArrived;
      }
    } else if (std::holds_alternative<CreationEvent>(*decoded.message) && shared_.measuring) {
      ++result.relayedArrived;
    }
    // The guest joins once its host's room exists.
    if (!c.host && c.phase == BenchClient::Phase::Entering && clients_[c.partner].phase == BenchClient::Phase::Ready &&
        std::holds_alternative<Welcome>(*decoded.message))
      send(c, Channel::Reliable, JoinRoom{name});
  }

  int firstRoom_, rooms_, clientsPerSocket_;
  std::vector<std::string> nodes_;  // where the rooms' clients start, in turn
  Shared& shared_;
  const MatchLoad* match_;  // null: the synthetic load
  bool lean_;
  Properties roomProperties_;
  std::vector<std::unique_ptr<EnetTransport>> transports_;
  std::vector<BenchClient> clients_;
  std::map<ConnectionId, size_t> byConnection_;
  std::vector<std::pair<uint32_t, uint32_t>> datagramsAtStart_;  // sent, received, by transport
  Bytes scratch_;
};

// Works for a running thread of this process and gives 0 if its clock cannot be read. Main
// therefore takes both readings before it tells the service to stop.
double threadCpuSeconds(pthread_t thread) {
  clockid_t id;
  timespec ts{};
  if (pthread_getcpuclockid(thread, &id) != 0 || clock_gettime(id, &ts) != 0) return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// utime + stime of another process, from /proc/<pid>/stat; -1 when unreadable.
double otherProcessCpuSeconds(int pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char text[1024] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // Ends the text for the string search and sscanf below, which need a terminator; the read left
  // one byte free for it.
  text[n] = 0;
  // The command name may hold spaces; fields resume after its closing ')'.
  const char* at = std::strrchr(text, ')');
  // The search runs from the end because the name itself may hold a ')'. In "42 (a) b) S 1" the
  // fields start after the second one.
  if (!at) return -1;
  unsigned long long utime = 0, stime = 0;
  // Fields 3..13 are skipped, 14 and 15 are utime and stime in clock ticks.
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
    return -1;
  // Clock ticks to seconds: at 100 ticks a second, 250 ticks are 2.5 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// User and system time of all threads here, so with the service in this process it covers the
// service as well as the clients.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto tv = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return tv(usage.ru_utime) + tv(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Relay load: rooms of two clients exchanging remote calls and movement"};
  int rooms = 100;
  double measureSeconds = 10;
  int threads = 4;
  int clientsPerSocket = 8;
  size_t serviceThreads = 2;
  std::string connect;
  std::vector<int> servicePids;
  bool lean = false, watchable = false;
  std::string profile = "synthetic", profileFile = RELAY_LOAD_MATCH_PROFILE;
  app.add_option("--rooms", rooms, "rooms of two clients")->check(CLI::Range(1, 20000));
  app.add_option("--seconds", measureSeconds, "measured seconds")->check(CLI::Range(1.0, 3600.0));
  app.add_option("--threads", threads, "client threads")->check(CLI::Range(1, 64));
  app.add_option("--clients-per-socket", clientsPerSocket,
                 "clients sharing one UDP socket; the service's I/O threads split far ends by socket")
      ->check(CLI::Range(1, 4095));
  app.add_option("--service-threads", serviceThreads, "I/O threads of the service in this process")
      ->check(CLI::Range(size_t(1), size_t(64)));
  app.add_option("--connect", connect,
                 "a running service (host:port) instead of one in this process; several, comma-separated: the nodes "
                 "of a cluster, which rooms start at in turn");
  app.add_option("--service-pid", servicePids, "with --connect: the services' processes, to report their CPU time");
  app.add_flag("--lean", lean,
               "wait on readable sockets alone: about a third less CPU here, but the service's sends now wake "
               "sleeping threads, which on loopback its own cores pay for (its figures look worse than across a network)");
  app.add_flag("--watchable", watchable,
               "rooms allow spectators (none watch): every relay also goes through the room's delay buffer");
  app.add_option("--profile", profile, "the load: synthetic (60 calls and 15 states a second per client), or match")
      ->check(CLI::IsMember({"synthetic", "match"}));
  app.add_option("--profile-file", profileFile, "the recorded match for --profile match")->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);
  threads = std::min(threads, rooms);
  std::optional<MatchLoad> match;
  if (profile == "match") {
    std::string error;
    if (!(match = MatchLoad::fromFile(profileFile, error))) {
      std::fprintf(stderr, "relay-load: %s\n", error.c_str());
      return 2;
    }
  }

  Shared shared;
  std::atomic<bool> serviceStop{false};
  std::atomic<uint16_t> port{0};
  std::thread serviceThread;
  std::atomic<ShardedEnetTransport*> serviceTransport{nullptr};
  ServiceStats serviceStats;
  uint64_t datagramsIn = 0, datagramsOut = 0;
  const bool serviceInProcess = connect.empty();
  if (serviceInProcess) {
    serviceThread = std::thread([&] {
      pthread_setname_np(pthread_self(), "service");
      ShardedEnetOptions options;
      options.shards = serviceThreads;
      options.enet.bindAddress = "127.0.0.1";
      options.enet.peerLimit = std::min<size_t>(4095, size_t(rooms) * 2 + 16);
      options.enet.timeoutMs = 10000;
      options.enet.socketBufferBytes = 8 << 20;
      options.enet.ackHoldMs = 20;
      // Every simulated player comes from 127.0.0.1: the limits per address
      // would hold the whole load to one household's share.
      options.enet.maxPendingPerAddress = 0;
      std::string error;
      auto transport = ShardedEnetTransport::create(options, &error);
      if (!transport) {
        std::fprintf(stderr, "%s\n", error.c_str());
        port = 1;
        return;
      }
      qv::Log log("service", "", false);
      log.setMinimumLevel(qv::LogLevel::Warning);
      ServiceSettings settings;
      settings.timeoutSeconds = 10;
      settings.maxConnectionsPerAddress = options.enet.peerLimit;
      settings.roomsCreatedPerMinute = settings.joinByNamePerMinute = settings.randomJoinsPerMinute = 1e9;
      settings.randomJoinBurst = 1e9;
      Service service(*transport, settings, log, seconds());
      serviceTransport = transport.get();
      port = transport->port();
      serveOverEnet(service, *transport, [&] { return serviceStop.load(); }, seconds);
      serviceStats = service.stats();
      datagramsIn = transport->datagramsReceived();
      datagramsOut = transport->datagramsSent();
      service.shutdown();
      serviceTransport = nullptr;
      transport->shutdown(200);
    });
    while (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (port == 1) return 1;
    connect = "127.0.0.1:" + std::to_string(port);
  }
  std::vector<std::string> nodes;
  for (size_t at = 0; at <= connect.size();) {
    size_t comma = std::min(connect.find(',', at), connect.size());
    if (comma > at) nodes.push_back(connect.substr(at, comma - at));
    at = comma + 1;
  }

  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<std::thread> workerThreads;
  for (int t = 0, first = 0; t < threads; ++t) {
    int share = rooms / threads + (t < rooms % threads ? 1 : 0);
    Properties roomProperties;
    if (watchable) roomProperties = {{"allowSpectators", true}};
    workers.push_back(std::make_unique<Worker>(first, share, clientsPerSocket, nodes, shared, match ? &*match : nullptr,
                                               lean, std::move(roomProperties)));
    first += share;
  }
  for (auto& w : workers) workerThreads.emplace_back([&w] { w->run(); });

  double setupStart = seconds();
  while (shared.ready < rooms * 2 && seconds() - setupStart < 30 && shared.failed == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (shared.ready < rooms * 2) {
    std::fprintf(stderr, "only %d of %d clients got into their rooms (%d failed)\n", shared.ready.load(), rooms * 2,
                 shared.failed.load());
  }
  double setupSeconds = seconds() - setupStart;
  shared.sending = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up

  // The in-process service: its core thread and its transport's I/O threads.
  auto serviceCpuSeconds = [&] {
    ShardedEnetTransport* t = serviceTransport;
    return threadCpuSeconds(serviceThread.native_handle()) + (t ? t->shardCpuSeconds() : 0);
  };
  double cpuStart = serviceInProcess ? serviceCpuSeconds() : 0;
  double coreStart = serviceInProcess ? threadCpuSeconds(serviceThread.native_handle()) : 0;
  double processStart = processCpuSeconds();
  // Per service process; -1 where unreadable.
  auto externalCpuSeconds = [&] {
    std::vector<double> cpu;
    for (int pid : servicePids) cpu.push_back(otherProcessCpuSeconds(pid));
    return cpu;
  };
  std::vector<double> externalStart = externalCpuSeconds();
  double start = seconds();
  shared.measuring = true;
  std::this_thread::sleep_for(std::chrono::duration<double>(measureSeconds));
  shared.measuring = false;
  double elapsed = seconds() - start;
  double serviceCpu = serviceInProcess ? serviceCpuSeconds() - cpuStart : 0;
  double coreCpu = serviceInProcess ? threadCpuSeconds(serviceThread.native_handle()) - coreStart : 0;
  double processCpu = processCpuSeconds() - processStart;
  std::vector<double> externalCpu = externalCpuSeconds();
  shared.sending = false;
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let what is in flight arrive
  shared.stop = true;
  for (auto& t : workerThreads) t.join();
  serviceStop = true;
  if (serviceThread.joinable()) serviceThread.join();

  WorkerResult total;
  for (auto& w : workers) {
    total.calls.merge(w->result.calls);
    total.moves.merge(w->result.moves);
    total.callsDelivered += w->result.callsDelivered;
    total.movesDelivered += w->result.movesDelivered;
    total.movesSent += w->result.movesSent;
    total.lostReliable += w->result.lostReliable;
    total.undelivered += w->result.undelivered;
    total.datagramsToService += w->result.datagramsToService;
    total.datagramsFromService += w->result.datagramsFromService;
    total.relayedArrived += w->result.relayedArrived;
  }
  std::printf("rooms %d, clients %d, client threads %d, setup %.2f s, measured %.2f s\n", rooms, rooms * 2, threads,
              setupSeconds, elapsed);
  if (match) std::printf("load                   match profile %s: %s\n", profileFile.c_str(), match->describe().c_str());
  else std::printf("load                   synthetic: 60 remote calls and 15 states a second per client\n");
  std::printf("delivered messages/s   %.0f (remote calls %.0f, movement %.0f)\n",
              double(total.callsDelivered + total.movesDelivered) / elapsed, double(total.callsDelivered) / elapsed,
              double(total.movesDelivered) / elapsed);
  std::printf("remote call latency    p50 %.3f ms, p99 %.3f ms\n", total.calls.percentile(0.5),
              total.calls.percentile(0.99));
  std::printf("movement latency       p50 %.3f ms, p99 %.3f ms, delivered %.2f%%\n", total.moves.percentile(0.5),
              total.moves.percentile(0.99),
              total.movesSent ? 100.0 * double(total.movesDelivered) / double(total.movesSent) : 0.0);
  std::printf("datagrams per relayed  %.2f (to the service %.0f/s, from it %.0f/s, relayed %.0f/s, counted by the clients)\n",
              total.relayedArrived ? double(total.datagramsToService + total.datagramsFromService) / double(total.relayedArrived) : 0.0,
              double(total.datagramsToService) / elapsed, double(total.datagramsFromService) / elapsed,
              double(total.relayedArrived) / elapsed);
  std::printf("lost reliable messages %lld (undelivered 1 s after the end, incl. dropped connections: %lld)\n",
              (long long)total.lostReliable, (long long)total.undelivered);
  for (size_t i = 0; !serviceInProcess && i < servicePids.size(); ++i) {
    if (externalStart[i] < 0 || externalCpu[i] < 0) continue;
    double cpu = externalCpu[i] - externalStart[i];
    std::printf("service CPU            %.2f s over %.2f s (%.0f%% of a core), process %d; load generator %.2f s\n",
                cpu, elapsed, 100.0 * cpu / elapsed, servicePids[i], processCpu);
  }
  if (!serviceInProcess && servicePids.empty())
    std::printf("service CPU            (external service: pass --service-pid)\n");
  else if (serviceInProcess)
    std::printf("service CPU            %.2f s over %.2f s (%.0f%% of a core); whole process %.2f s\n", serviceCpu,
                elapsed, 100.0 * serviceCpu / elapsed, processCpu);
  if (serviceInProcess)
    std::printf("service core thread    %.2f s (%.2f us per relayed message)%s\n", coreCpu,
                total.relayedArrived ? 1e6 * coreCpu / double(total.relayedArrived) : 0.0,
                watchable ? ", rooms watchable" : "");
  if (serviceInProcess) {
  std::printf("service counters       received %llu, relayed %llu, rejected %llu, malformed %llu, rate-limited %llu\n",
              (unsigned long long)serviceStats.received, (unsigned long long)serviceStats.relayed,
              (unsigned long long)serviceStats.rejected, (unsigned long long)serviceStats.malformed,
              (unsigned long long)serviceStats.rateLimited);
  std::printf("service datagrams       in %llu, out %llu\n", (unsigned long long)datagramsIn,
              (unsigned long long)datagramsOut);
  }
  return total.lostReliable == 0 && shared.ready == rooms * 2 ? 0 : 1;
}
