/*
 * Runs one EnetTransport per shard thread, all on one port, and presents them to the caller as a
 * single transport. Commands gather in a shard's building batch until flush() moves them to its
 * outbox; run() carries them out, polls ENet and puts the results in the inbox; collect() takes
 * those into reading, from which poll() serves the caller. The threads meet in the mutex-guarded
 * fields, the atomics and the doorbell, while connections_ belongs to the calling side. A round is
 * poll() until it returns false, then flush().
 */
#include "engine/net/transport/sharded_enet_transport.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <tuple>

namespace qv::net {

namespace {

constexpr int kIdleWaitMs = 20;  // an idle shard still serves ENet's timers this often

// Events or commands of one turn: records pointing into one byte buffer, so
// a batch costs no allocation once its buffers have grown.
template <class Record>
struct Batch {
  std::vector<Record> records;
  std::vector<uint8_t> bytes;
  bool empty() const { return records.empty(); }
  void clear() {
    records.clear();
    bytes.clear();
  }
  // Returns an offset instead of a pointer, because a later insert may move the buffer.
  std::pair<uint32_t, uint32_t> keep(std::span<const uint8_t> data) {
    auto at = uint32_t(bytes.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    return {at, uint32_t(data.size())};
  }
  // The span holds only until the batch is next changed.
  std::span<const uint8_t> view(uint32_t offset, uint32_t size) const { return {bytes.data() + offset, size}; }
  // Appends other (emptied) to this; swaps when this is empty.
  void take(Batch& other) {
    // Swapping also hands this batch's grown buffers back to the other side, so the capacity
    // circulates between the threads and the lock is held only briefly.
    if (empty()) {
      std::swap(records, other.records);
      std::swap(bytes, other.bytes);
    } else {
      auto base = uint32_t(bytes.size());
      bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
      // Offsets are relative to their own buffer and must be shifted: with 100 bytes already here,
      // a record at offset 20 moves to 120.
      for (Record r : other.records) {
        r.offset += base;
        records.push_back(r);
      }
    }
    other.clear();
  }
};

struct Inbound {
  TransportEvent::Kind kind;
  DisconnectReason reason;
  Channel channel;
  ConnectionId connection;
  uint32_t offset, size;  // the message, or the far end's address when Connected
};

struct Outbound {
  bool close;  // disconnect, or send
  Channel channel;
  ConnectionId connection;
  uint32_t offset, size;
};

}  // namespace

struct ShardedEnetTransport::Shard {
  ShardedEnetTransport* owner = nullptr;
  size_t index = 0;
  std::unique_ptr<EnetTransport> enet;
  std::chrono::microseconds turn{1000};
  int wakeFd = -1;
  std::thread thread;
  // Atomic because the shard stores them each turn while the owner may be reading its totals
  // without the mutex.
  std::atomic<uint32_t> sent{0}, received{0};
  std::atomic<uint64_t> socketCalls{0};
  std::atomic<size_t> peakBacklog{0}, pending{0};
  std::atomic<uint64_t> droppedBehind{0};

  // Shared with the owner, under mutex.
  std::mutex mutex;
  Batch<Outbound> outbox;
  Batch<Inbound> inbox;
  std::vector<std::pair<ConnectionId, size_t>> shrunk;  // backlogs that shrank since the owner looked
  bool idle = false;  // waiting on its descriptors: queued commands must ring
  bool stop = false;
  uint32_t goodbyeMs = 0;

  // The owner's alone.
  Batch<Outbound> building;
  Batch<Inbound> reading;
  size_t readAt = 0;

  ~Shard() {
    if (wakeFd >= 0) close(wakeFd);
  }

  // An eventfd adds up its writes, so several rings before the shard reads become one wake-up. A
  // write refused because the counter is full can be ignored, as the descriptor is then readable
  // anyway.
  void ring() const {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd, &one, sizeof one);
  }

  void run() {
    char name[16];
    std::snprintf(name, sizeof name, "net-shard-%zu", index);
    pthread_setname_np(pthread_self(), name);
    using Clock = std::chrono::steady_clock;
    Batch<Outbound> work;
    Batch<Inbound> arrived;
    std::vector<std::pair<ConnectionId, size_t>> shrank;
    TransportEvent event;
    bool busy = false;
    auto next = Clock::now();
    for (;;) {
      // After a turn with commands or arrivals the loop keeps to a fixed pace, so that traffic
      // gathers into batches: with a turn of 1000 microseconds, work that took 300 leaves a sleep
      // of 700. After a quiet turn it waits on the descriptors instead.
      if (busy) std::this_thread::sleep_until(next);
      else waitIdle();
      next = Clock::now() + turn;
      bool stopping;
      uint32_t goodbye;
      {
        std::lock_guard lock(mutex);
        // Commands and the stop flag are read under one lock, so whatever was flushed before the
        // stop is carried out below before the thread ends.
        work.take(outbox);
        stopping = stop;
        goodbye = goodbyeMs;
      }
      for (const Outbound& c : work.records) {
        if (c.close) enet->disconnect(c.connection);
        else enet->send(c.connection, c.channel, work.view(c.offset, c.size));
      }
      bool commanded = !work.empty();
      work.clear();
      if (stopping) {
        if (goodbye > 0) enet->shutdown(goodbye);
        return;
      }
      enet->beginRound();  // the round's first pass sends what was just queued
      while (enet->poll(event)) {
        Inbound in{event.kind, event.reason, event.channel, event.connection, 0, 0};
        if (event.kind == TransportEvent::Kind::Received) {
          std::tie(in.offset, in.size) = arrived.keep(event.data);
        } else if (event.kind == TransportEvent::Kind::Connected) {
          // Sent along with the event because the owner's describe() answers from its own copy and
          // does not call into the shard's ENet object.
          std::string address = enet->describe(event.connection);
          std::tie(in.offset, in.size) =
              arrived.keep({reinterpret_cast<const uint8_t*>(address.data()), address.size()});
        }
        arrived.records.push_back(in);
      }
      enet->takeShrunk(shrank);
      if (!shrank.empty()) {
        // Appended, since the owner may let several turns pass before it collects. Shrinking alone
        // does not ring the doorbell.
        std::lock_guard lock(mutex);
        shrunk.insert(shrunk.end(), shrank.begin(), shrank.end());
      }
      sent = enet->datagramsSent();
      received = enet->datagramsReceived();
      socketCalls = enet->socketCalls();
      peakBacklog = enet->peakBacklogBytes();
      pending = enet->pendingCount();
      droppedBehind = enet->droppedBehind();
      busy = commanded || !arrived.empty();
      if (!arrived.empty()) {
        {
          std::lock_guard lock(mutex);
          inbox.take(arrived);
        }
        // Rung only once the inbox is filled and the mutex released, so an owner that wakes finds
        // the events and does not block on this thread.
        owner->doorbell_->ring();
      }
    }
  }

  // Sleeps until a datagram, a command or a timer of ENet's or of the held
  // acknowledgements.
  void waitIdle() {
    if (enet->inputWaiting()) return;  // read off the socket already
    {
      std::lock_guard lock(mutex);
      // Checking the outbox and setting idle under one lock leaves no gap: flush() either queued
      // earlier and is noticed here, or comes later, sees idle and rings. A ring that comes before
      // the poll below is kept by the eventfd and ends that wait at once.
      if (!outbox.empty() || stop) return;
      idle = true;
    }
    int timeout = kIdleWaitMs;
    // A negative value sets no deadline: 5 shortens the wait to 5 ms, while -1 leaves it at 20.
    if (int due = enet->msUntilAcksDue(); due >= 0) timeout = std::min(timeout, due);
    pollfd fds[2] = {{enet->socketHandle(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t count;
      // Resets the counter; otherwise the descriptor would stay readable and later waits would
      // return immediately.
      [[maybe_unused]] ssize_t n = read(wakeFd, &count, sizeof count);
    }
    std::lock_guard lock(mutex);
    // flush() clears idle when it rings, but after a timeout or a datagram it is still set.
    // Commands queued from here on need no ring, as the next turn takes them.
    idle = false;
  }
};

std::unique_ptr<ShardedEnetTransport> ShardedEnetTransport::create(const ShardedEnetOptions& options,
                                                                   std::string* error) {
  if (options.enet.bindAddress.empty()) {
    if (error) *error = "a sharded transport needs an address to listen on";
    return nullptr;
  }
  EnetOptions enet = options.enet;
  if (enet.port != 0) {
    // A port shared by reuse can be joined by any socket that asks for reuse
    // too: make sure nobody holds it now, so two services never split it.
    EnetOptions probe = enet;
    probe.peerLimit = 1;
    probe.ackHoldMs = 0;
    probe.reusePort = false;
    // The probe is a temporary that is gone when this condition ends, before the shards bind the
    // same port.
    if (!EnetTransport::create(probe, error)) return nullptr;
  }
  enet.reusePort = true;
  // One counter for all shards keeps ids distinct across them, which lets connections_ be keyed by
  // the id alone.
  enet.connectionIds = std::make_shared<std::atomic<ConnectionId>>(1);
  // Each shard may hold every connection: the kernel spreads far ends by a
  // hash of their addresses, not evenly. The owner keeps the total cap.
  enet.peerLimit = std::min<size_t>(std::max<size_t>(options.enet.peerLimit, 1), 4095);
  // The kernel spreads one address's ports over the shards about evenly, so
  // each holds its share of that address's handshakes.
  size_t shardCount = std::max<size_t>(options.shards, 1);
  // Rounded up, so a small limit never becomes 0: 10 over 4 shards gives 3 each, and 1 gives 1. A
  // limit of 0 is passed on as it is.
  if (enet.maxPendingPerAddress > 0)
    enet.maxPendingPerAddress = (enet.maxPendingPerAddress + shardCount - 1) / shardCount;
  std::vector<std::unique_ptr<Shard>> shards;
  for (size_t i = 0; i < shardCount; ++i) {
    auto shard = std::make_unique<Shard>();
    shard->index = i;
    shard->turn = options.turn;
    shard->enet = EnetTransport::create(enet, error);
    // No thread has been started yet, so a failure can simply return and let the shards made so
    // far be destroyed.
    if (!shard->enet) return nullptr;
    enet.port = shard->enet->port();  // the first may have been given any free port
    shard->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (shard->wakeFd < 0) {
      if (error) *error = "cannot make an eventfd";
      return nullptr;
    }
    shards.push_back(std::move(shard));
  }
  return std::unique_ptr<ShardedEnetTransport>(new ShardedEnetTransport(std::move(shards), options));
}

ShardedEnetTransport::ShardedEnetTransport(std::vector<std::unique_ptr<Shard>> shards,
                                           const ShardedEnetOptions& options)
    : shards_(std::move(shards)),
      port_(shards_.front()->enet->port()),
      connectionLimit_(std::max<size_t>(options.enet.peerLimit, 1)),
      doorbell_(options.doorbell ? options.doorbell : std::make_shared<Doorbell>()) {
  for (auto& shard : shards_) {
    // Must be set before the thread starts, because run() reaches the doorbell through it.
    shard->owner = this;
    shard->thread = std::thread([s = shard.get()] { s->run(); });
  }
}

ShardedEnetTransport::~ShardedEnetTransport() { stopShards(0); }

// Signals every shard before joining the first, so their goodbye periods overlap instead of adding
// up. Threads already joined are passed over, which lets the destructor call this again after
// shutdown(). With 0 the shards end without calling ENet's shutdown.
void ShardedEnetTransport::stopShards(uint32_t goodbyeMs) {
  for (auto& shard : shards_) {
    if (!shard->thread.joinable()) continue;
    {
      std::lock_guard lock(shard->mutex);
      shard->stop = true;
      shard->goodbyeMs = goodbyeMs;
    }
    shard->ring();
  }
  for (auto& shard : shards_)
    if (shard->thread.joinable()) shard->thread.join();
}

void ShardedEnetTransport::shutdown(uint32_t milliseconds) {
  // Queues the closes directly, because disconnect() would erase from the map being walked. The
  // flush() below has to come before stopShards(): a shard that has seen the stop flag takes no
  // further commands.
  for (const auto& [id, known] : connections_) {
    shards_[known.shard]->building.records.push_back({true, Channel::Reliable, id, 0, 0});
  }
  connections_.clear();
  flush();
  stopShards(milliseconds);
}

// Discards the previous reading batches, so poll() calls it only when all of them have been read
// to the end.
void ShardedEnetTransport::collect() {
  for (auto& shard : shards_) {
    shard->reading.clear();
    shard->readAt = 0;
    std::lock_guard lock(shard->mutex);
    shard->reading.take(shard->inbox);
    // Reports for connections already closed here find no entry and are ignored; the cap keeps the
    // unsigned backlog from wrapping below zero.
    for (auto [id, bytes] : shard->shrunk)
      if (auto it = connections_.find(id); it != connections_.end())
        it->second.backlog -= std::min(it->second.backlog, bytes);
    shard->shrunk.clear();
  }
  reading_ = 0;
}

// Serves what was collected, shard by shard, and collects at most once between two flushes. That
// bound lets a caller that polls until false finish its round even while the shards keep
// delivering.
bool ShardedEnetTransport::poll(TransportEvent& event) {
  for (;;) {
    while (reading_ < shards_.size()) {
      Shard& shard = *shards_[reading_];
      if (shard.readAt == shard.reading.records.size()) {
        ++reading_;
        continue;
      }
      const Inbound& in = shard.reading.records[shard.readAt++];
      switch (in.kind) {
        case TransportEvent::Kind::Connected: {
          // The shard has already accepted this connection, as it knows only its own share. No
          // entry is made, so the caller never hears of it and its later events are skipped below.
          if (connections_.size() >= connectionLimit_) {
            shard.building.records.push_back({true, Channel::Reliable, in.connection, 0, 0});
            continue;  // full: the far end sees its connection closed
          }
          auto address = shard.reading.view(in.offset, in.size);
          connections_[in.connection] = {reading_, std::string(address.begin(), address.end())};
          event.kind = in.kind;
          event.connection = in.connection;
          return true;
        }
        case TransportEvent::Kind::Received: {
          if (!connections_.count(in.connection)) continue;  // closed here meanwhile
          auto data = shard.reading.view(in.offset, in.size);
          event.kind = in.kind;
          event.connection = in.connection;
          event.channel = in.channel;
          event.data.assign(data.begin(), data.end());
          return true;
        }
        case TransportEvent::Kind::Disconnected: {
          // Nothing to erase means the connection was refused or was closed from this side, so no
          // event is due.
          if (!connections_.erase(in.connection)) continue;
          event.kind = in.kind;
          event.connection = in.connection;
          event.reason = in.reason;
          return true;
        }
      }
    }
    if (collectedThisRound_) return false;
    collectedThisRound_ = true;
    collect();
  }
}

bool ShardedEnetTransport::send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return false;
  Batch<Outbound>& out = shards_[it->second.shard]->building;
  // Charged at once, although the shard sends nothing before flush(), so the caller sees its own
  // sends in backlogBytes() within the same round. collect() takes off what the shard reports as
  // gone.
  it->second.backlog += EnetTransport::backlogCost(data.size());
  auto [offset, size] = out.keep(data);
  out.records.push_back({false, channel, connection, offset, size});
  return true;
}

void ShardedEnetTransport::disconnect(ConnectionId connection) {
  auto it = connections_.find(connection);
  if (it == connections_.end()) return;
  // The close travels in the same batch as the sends, so messages queued earlier on this
  // connection reach ENet before it.
  shards_[it->second.shard]->building.records.push_back({true, Channel::Reliable, connection, 0, 0});
  connections_.erase(it);
}

void ShardedEnetTransport::flush() {
  for (auto& shard : shards_) {
    if (shard->building.empty()) continue;
    bool wake;
    {
      std::lock_guard lock(shard->mutex);
      shard->outbox.take(shard->building);
      // Reading and clearing idle together means one ring per wait: a second flush() before the
      // shard wakes only adds to the outbox.
      wake = shard->idle;
      shard->idle = false;
    }
    if (wake) shard->ring();
  }
  // Lets the next poll() collect again; without a flush() it would go on returning false after the
  // current batches.
  collectedThisRound_ = false;
}

size_t ShardedEnetTransport::backlogBytes(ConnectionId connection) const {
  auto it = connections_.find(connection);
  return it == connections_.end() ? 0 : it->second.backlog;
}

std::string ShardedEnetTransport::describe(ConnectionId connection) const {
  auto it = connections_.find(connection);
  return it == connections_.end() ? "?" : it->second.address;
}

void ShardedEnetTransport::wait(uint32_t milliseconds) { doorbell_->wait(milliseconds); }

uint64_t ShardedEnetTransport::datagramsSent() const {
  uint64_t total = 0;
  // Each shard publishes its count once a turn, so the sum may lag behind and mix different turns.
  for (const auto& shard : shards_) total += shard->sent;
  return total;
}

size_t ShardedEnetTransport::peakBacklogBytes() const {
  size_t peak = 0;
  // The highest value of any single shard, not a sum over them.
  for (const auto& shard : shards_) peak = std::max(peak, shard->peakBacklog.load());
  return peak;
}

uint64_t ShardedEnetTransport::droppedBehind() const {
  uint64_t total = 0;
  for (const auto& shard : shards_) total += shard->droppedBehind;
  return total;
}

size_t ShardedEnetTransport::pendingCount() const {
  size_t total = 0;
  for (const auto& shard : shards_) total += shard->pending;
  return total;
}

uint64_t ShardedEnetTransport::socketCalls() const {
  uint64_t total = 0;
  for (const auto& shard : shards_) total += shard->socketCalls;
  return total;
}

uint64_t ShardedEnetTransport::datagramsReceived() const {
  uint64_t total = 0;
  for (const auto& shard : shards_) total += shard->received;
  return total;
}

}  // namespace qv::net

namespace qv::net {

double ShardedEnetTransport::shardCpuSeconds() const {
  double total = 0;
  for (const auto& shard : shards_) {
    clockid_t clock;
    timespec ts{};
    // joinable() is tested first because a joined thread has no valid handle to ask. Shards whose
    // clock cannot be read add nothing, so after shutdown() the total is 0.
    if (!shard->thread.joinable() || pthread_getcpuclockid(shard->thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0)
      continue;
    total += double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
  }
  return total;
}

}  // namespace qv::net
