#pragma once
// The service's figures in the Prometheus text format, for /metrics. Everything
// read here is a relaxed atomic that its one writer keeps (counters.h), so a
// scrape takes no lock and never slows the relay.
#include <array>
#include <cstdint>
#include <string>

#include "service/metrics/counters.h"

namespace qv::net {

struct ServiceStats;

// What the room directory did, kept by the thread that talks to it.
enum class DirectoryOp : uint8_t { Register, Create, Lookup, Match, Seat, Release, Limit, Count };
struct DirectoryStats {
  std::array<Counter, size_t(DirectoryOp::Count)> operations, failures;
  Gauge up;  // 1 while the directory answers
};

// What the transport counts on its own threads; each read is thread-safe.
struct TransportFigures {
  uint64_t datagramsIn = 0, datagramsOut = 0;
  uint64_t handshakeTimeouts = 0;
  uint64_t droppedBehind = 0;  // unreliable messages the transport dropped for a receiver behind
};

class ShardedEnetTransport;
TransportFigures transportFigures(const ShardedEnetTransport& transport);

std::string renderMetrics(const ServiceStats& stats, const TransportFigures& transport,
                          const DirectoryStats* directory);

}  // namespace qv::net
