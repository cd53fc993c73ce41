#pragma once
// The room directory in Redis, on a thread of its own: requests are queued by
// the service, run there one after the other (each a Lua script, so a claim
// of a name or a seat is atomic across the cluster), and answered through a
// queue that the service takes from. Redis gone: every request is refused
// with DirectoryUnavailable at once, a connection is tried again every
// second, and the next full publish registers the node's rooms again.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "service/directory/directory.h"

namespace qv::net {

struct RedisDirectoryOptions {
  std::string redisHost = "127.0.0.1";
  uint16_t redisPort = 6379;
  std::string nodeAddress;  // "host:port" that clients are sent to
  // Joins by name from one address across the cluster, per minute.
  double joinByNamePerMinute = 30;
  // Called on the directory's thread when an answer waits: wakes the service.
  std::function<void()> wake;
  // How long a request may wait for Redis before the directory is taken as gone.
  double timeoutSeconds = 0.5;
  // How long a seat token handed to a moving player stays good.
  double seatTokenSeconds = 10;
};

// "redis://HOST:PORT" (the port may be left out: 6379); nullopt when malformed.
std::optional<std::pair<std::string, uint16_t>> parseRedisUrl(std::string_view url);

class RedisDirectory final : public RoomDirectory {
 public:
  explicit RedisDirectory(RedisDirectoryOptions options);
  ~RedisDirectory() override;  // takes the node out of the directory, when reachable
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  void ask(DirectoryRequest request) override;
  void publish(std::vector<PublishedRoom> rooms, bool everyRoom) override;
  bool take(DirectoryAnswer& answer) override;
  bool reachable() const override { return stats_.up.get() != 0; }
  const std::string& nodeAddress() const override { return options_.nodeAddress; }
  const DirectoryStats& stats() const override { return stats_; }

 private:
  struct Redis;
  void run();
  void answer(DirectoryAnswer a);
  void note(std::string text, bool warning = true);
  DirectoryAnswer serve(Redis& redis, const DirectoryRequest& request);
  void publishNow(Redis& redis, const std::vector<PublishedRoom>& rooms, bool everyRoom, bool retry = true);

  RedisDirectoryOptions options_;
  DirectoryStats stats_;
  std::mutex mutex_;
  std::condition_variable work_;
  // In the order asked: a room's renewal must not overtake its closing.
  std::deque<DirectoryRequest> requests_;
  bool stop_ = false;
  std::deque<DirectoryAnswer> answers_;
  size_t heldElsewhere_ = 0;  // the directory's thread only
  std::thread thread_;
};

}  // namespace qv::net
