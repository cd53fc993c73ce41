/*
 * Two loopback sockets stand between the ends: the client sends to one, and the listener is sent
 * to from the other, so it sees that one as its peer. pump() drains both, pass() draws whether a
 * datagram is lost and files the others in due_ by the time they leave, and the end of pump()
 * sends those whose time has come. Nothing moves between calls, so the pause between them can
 * lengthen a delay. The fields have no lock: a caller with several threads must keep pump() and
 * the counters apart.
 */
#pragma once
// A UDP forwarder between one client and a listener that plays a bad link:
// it loses a share of the datagrams each way and delays the rest (seeded),
// as a mobile network does. pump() moves what has come and what is due.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

namespace qv::net::testing {

inline sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Port 0 lets the system pick a free port, which portOf() reads back. Without SOCK_NONBLOCK the
// receive loops in pump() would hang once a socket is empty.
inline int boundSocket() {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in any = loopback(0);
  if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) throw std::runtime_error("no UDP socket");
  return s;
}

inline uint16_t portOf(int s) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin_port);
}

struct LinkShape {
  // A probability from 0 to 1: at 0.10, a datagram and its answer both arrive with 0.9 * 0.9 =
  // 0.81.
  double loss = 0;  // each way
  double minDelaySeconds = 0, maxDelaySeconds = 0;  // each way, uniform
};

class LossyPath {
 public:
  LossyPath(uint16_t listenerPort, LinkShape shape, uint32_t seed)
      : facingClient_(boundSocket()), facingListener_(boundSocket()), listener_(loopback(listenerPort)),
        shape_(shape), random_(seed) {}
  ~LossyPath() {
    close(facingClient_);
    close(facingListener_);
  }
  // A copy would close the same two descriptors again.
  LossyPath(const LossyPath&) = delete;
  LossyPath& operator=(const LossyPath&) = delete;

  // Where the client sends to.
  uint16_t port() const { return portOf(facingClient_); }
  uint64_t lost() const { return lost_; }
  uint64_t forwarded() const { return forwarded_; }

  void pump() {
    uint8_t datagram[8192];
    for (;;) {
      sockaddr_in from{};
      socklen_t n = sizeof from;
      ssize_t got = recvfrom(facingClient_, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&from), &n);
      if (got < 0) break;
      client_ = from;
      pass(true, datagram, size_t(got));
    }
    for (;;) {
      ssize_t got = recv(facingListener_, datagram, sizeof datagram, 0);
      if (got < 0) break;
      // Until the client has sent something there is no address to answer to, so these are dropped
      // without counting as lost.
      if (client_) pass(false, datagram, size_t(got));
    }
    auto now = Clock::now();
    while (!due_.empty() && due_.begin()->first.first <= now) {
      const Held& h = due_.begin()->second;
      if (h.towardsListener) sendto(facingListener_, h.data.data(), h.data.size(), 0, asAddress(listener_), sizeof listener_);
      else if (client_) sendto(facingClient_, h.data.data(), h.data.size(), 0, asAddress(*client_), sizeof *client_);
      ++forwarded_;
      due_.erase(due_.begin());
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  struct Held {
    bool towardsListener;
    std::vector<uint8_t> data;
  };
  static const sockaddr* asAddress(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

  void pass(bool towardsListener, const uint8_t* data, size_t size) {
    if (std::bernoulli_distribution(shape_.loss)(random_)) {
      ++lost_;
      return;
    }
    double delay = std::uniform_real_distribution<double>(shape_.minDelaySeconds, shape_.maxDelaySeconds)(random_);
    auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(delay));
    // Delays reorder: one sent at 0 ms with 80 ms leaves after one sent at 10 ms with 50 ms. The
    // sequence number keeps keys unique, as emplace would discard a second datagram due at the
    // same instant.
    due_.emplace(std::make_pair(at, sequence_++), Held{towardsListener, {data, data + size}});
  }

  int facingClient_, facingListener_;
  sockaddr_in listener_;
  std::optional<sockaddr_in> client_;
  LinkShape shape_;
  std::mt19937 random_;
  std::map<std::pair<Clock::time_point, uint64_t>, Held> due_;
  uint64_t sequence_ = 0;
  uint64_t lost_ = 0, forwarded_ = 0;
};

}  // namespace qv::net::testing
