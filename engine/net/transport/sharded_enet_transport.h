#pragma once
// ENet over UDP on several threads. Each shard is an EnetTransport bound to the
// same port (SO_REUSEPORT: the kernel gives every far end to one shard) on a
// thread of its own: it reads its socket, hands what came to the owner's
// thread in batches and sends what the owner queued. The owner (the service
// core) sees one Transport, polls and sends on its own thread alone, and so
// stays single-threaded and deterministic for what it is given.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/net/transport/doorbell.h"
#include "engine/net/transport/enet_transport.h"

namespace qv::net {

struct ShardedEnetOptions {
  // Every shard's host; bindAddress is required. port 0: any free port, which
  // all shards then share. peerLimit is the cap for all shards together.
  EnetOptions enet;
  size_t shards = 2;
  // A busy shard serves its socket at most once a turn, so one pass over its
  // peers carries many messages; an idle one wakes on the first datagram.
  std::chrono::microseconds turn{1000};
  // Rung when a shard hands something over; shared with other transports
  // whose owner waits on them all. Null: one of its own.
  std::shared_ptr<Doorbell> doorbell{};
};

class ShardedEnetTransport final : public Transport {
 public:
  // nullptr (and error set) when a socket cannot be made or the port is taken.
  static std::unique_ptr<ShardedEnetTransport> create(const ShardedEnetOptions& options,
                                                      std::string* error = nullptr);
  // Stops the shards; connections vanish and the far ends time out.
  ~ShardedEnetTransport() override;
  ShardedEnetTransport(const ShardedEnetTransport&) = delete;
  ShardedEnetTransport& operator=(const ShardedEnetTransport&) = delete;

  // The owner's side, all on one thread.
  bool poll(TransportEvent& event) override;
  bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) override;
  void disconnect(ConnectionId connection) override;
  void flush() override;
  std::string describe(ConnectionId connection) const override;
  // Counted on this thread: what was sent, less what the shard reported
  // taken, as of the last collection (so never less than the truth).
  size_t backlogBytes(ConnectionId connection) const override;

  // Blocks up to milliseconds until a shard has handed over events.
  void wait(uint32_t milliseconds);
  // Closes every connection gracefully and stops the shards, each serving its
  // socket up to milliseconds so the goodbyes get out.
  void shutdown(uint32_t milliseconds);
  uint16_t port() const { return port_; }
  size_t shardCount() const { return shards_.size(); }
  size_t connectionCount() const { return connections_.size(); }
  // UDP datagrams of all shards, as of their last turns.
  uint64_t datagramsSent() const;
  uint64_t datagramsReceived() const;
  // System calls on the shards' sockets to send and receive.
  uint64_t socketCalls() const;
  // As EnetTransport's, over all shards, as of their last turns.
  size_t peakBacklogBytes() const;
  size_t pendingCount() const;
  uint64_t droppedBehind() const;
  // CPU time of the shards' threads so far, for load measurements.
  double shardCpuSeconds() const;

 private:
  struct Shard;
  struct Known {
    size_t shard;
    std::string address;
    size_t backlog = 0;
  };
  ShardedEnetTransport(std::vector<std::unique_ptr<Shard>> shards, const ShardedEnetOptions& options);
  void collect();  // takes what every shard has handed over
  void stopShards(uint32_t goodbyeMs);

  std::vector<std::unique_ptr<Shard>> shards_;
  uint16_t port_ = 0;
  size_t connectionLimit_;
  std::unordered_map<ConnectionId, Known> connections_;
  size_t reading_ = 0;             // the shard whose batch poll() is reading
  bool collectedThisRound_ = false;
  // Shards ring it when they handed something over.
  std::shared_ptr<Doorbell> doorbell_;
};

}  // namespace qv::net
