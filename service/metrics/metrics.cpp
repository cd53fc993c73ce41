/*
 * Turns the node's live counters into one text page that a Prometheus scraper reads. A local
 * writer appends to a single string: a family's HELP and TYPE lines go first, then its samples,
 * and the finished string is moved out at the end. Service and directory figures are read one by
 * one as the page is built, while the transport's arrive already copied into a plain struct.
 * Figures from different moments can therefore stand on one page, and only the latency histogram
 * is made to agree with itself.
 */
#include "service/metrics/metrics.h"

#include <cstdio>
#include <string_view>

#include "engine/net/transport/sharded_enet_transport.h"
#include "service/service.h"

namespace qv::net {

namespace {

// The value goes in unescaped, so it must hold no quote, backslash or newline. label("op", "seat")
// gives op="seat".
std::string label(std::string_view key, std::string_view value) {
  return std::string(key) + "=\"" + std::string(value) + "\"";
}

// Call family() once before the samples that belong to it, and finish them before starting the
// next family, since the text format expects a family's lines together.
class Writer {
 public:
  void family(std::string_view name, std::string_view type, std::string_view help) {
    text_ += "# HELP quorvane_";
    text_ += name;
    text_ += ' ';
    text_ += help;
    text_ += "\n# TYPE quorvane_";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
  }
  // Labels come ready formatted, as label() returns them; when empty, the braces are left out too.
  void sample(std::string_view name, std::string_view labels, double value) {
    text_ += "quorvane_";
    text_ += name;
    if (!labels.empty()) {
      text_ += '{';
      text_ += labels;
      text_ += '}';
    }
    char number[32];
    // Whole numbers are printed in full because nine significant digits would round a large
    // counter: 12345678901 would come out as 1.23456789e+10.
    if (value == double(uint64_t(value))) std::snprintf(number, sizeof number, " %llu\n", (unsigned long long)value);
    else std::snprintf(number, sizeof number, " %.9g\n", value);
    text_ += number;
  }
  void one(std::string_view name, std::string_view type, std::string_view help, double value) {
    family(name, type, help);
    sample(name, "", value);
  }
  // A family with one sample per name, labelled key="name"; value(i) is the i-th.
  template <size_t N, class Value>
  void each(std::string_view name, std::string_view type, std::string_view help, std::string_view key,
            const std::string_view (&names)[N], Value value) {
    family(name, type, help);
    // N is deduced from the array of names, so value is called with 0 to N - 1 and each index must
    // mean the same thing in both.
    for (size_t i = 0; i < N; ++i) sample(name, label(key, names[i]), double(value(i)));
  }
  // Moves the text out, so this is the writer's last call.
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

}  // namespace

TransportFigures transportFigures(const ShardedEnetTransport& t) {
  // Filled by position, and all four fields have the same type: a changed order here or in the
  // struct would still compile and swap figures.
  return {t.datagramsReceived(), t.datagramsSent(), t.handshakeTimeouts(), t.droppedBehind()};
}

// A null d stands for a node without a directory: its families are still written, with zeros, so
// the set of series stays the same.
std::string renderMetrics(const ServiceStats& s, const TransportFigures& t, const DirectoryStats* d) {
  Writer w;
  static constexpr std::string_view kTransports[] = {"enet", "websocket", "memory"};
  // Checks the number of names only. Their order must follow the enum by hand, since the index
  // picks both name and counter.
  static_assert(std::size(kTransports) == size_t(TransportKind::Count));
  w.each("connections", "gauge", "Open connections by transport.", "transport", kTransports,
         [&](size_t i) { return s.connectionsByTransport[i].get(); });
  w.one("rooms", "gauge", "Rooms on this node.", double(s.rooms.get()));
  w.one("players", "gauge", "Players in rooms on this node.", double(s.players.get()));

  static constexpr std::string_view kKinds[] = {"remote_call", "state", "creation", "room_notice"};
  static_assert(std::size(kKinds) == size_t(RelayKind::Count));
  w.each("messages_relayed_total", "counter", "Messages sent on to other players, by kind.", "kind", kKinds,
         [&](size_t i) { return s.relayedByKind[i].get(); });
  w.one("messages_received_total", "counter", "Messages taken from connections.", double(s.received.get()));
  w.one("bytes_received_total", "counter", "Bytes of the messages taken from connections.", double(s.bytesIn.get()));
  w.one("bytes_sent_total", "counter", "Bytes of the messages sent to connections.", double(s.bytesOut.get()));
  w.one("datagrams_received_total", "counter", "UDP datagrams read.", double(t.datagramsIn));
  w.one("datagrams_sent_total", "counter", "UDP datagrams written.", double(t.datagramsOut));

  w.family("refusals_total", "counter", "Messages and connections refused, by reason.");
  // Each reason sits beside its own counter, so unlike the enum-indexed tables these rows may be
  // reordered freely.
  const std::pair<std::string_view, uint64_t> refusals[] = {
      {"check", s.checkFailed.get()},        {"too_large", s.tooLarge.get()},
      {"hello", s.helloRefused.get()},       {"malformed", s.malformed.get()},
      {"rate_limited", s.rateLimited.get()}, {"connection_limit", s.refusedConnections.get()}};
  for (const auto& [reason, count] : refusals) w.sample("refusals_total", label("reason", reason), double(count));
  // Codes are walked from 1 up to the first without a name, so named codes must stay contiguous: a
  // gap would hide those after it.
  w.family("operation_failures_total", "counter", "Room operations refused, by error code.");
  // Every code there is a name for, so a new one is never left out.
  for (size_t code = 1; code < s.failedByCode.size() && errorCodeName(ErrorCode(code)) != "Unknown"; ++code)
    w.sample("operation_failures_total", label("code", errorCodeName(ErrorCode(code))), double(s.failedByCode[code].get()));

  w.family("backlog_drops_total", "counter", "Movement not sent to a receiver that is behind, by where it was dropped.");
  w.sample("backlog_drops_total", label("where", "service"), double(s.droppedBehind.get()));
  w.sample("backlog_drops_total", label("where", "transport"), double(t.droppedBehind));
  w.one("senders_let_go_total", "counter", "Senders let go because a receiver fell behind on what they sent.",
        double(s.sendersLetGo.get()));
  w.one("receivers_let_go_total", "counter", "Receivers let go for falling behind on their own.",
        double(s.receiversLetGo.get()));
  w.one("handshake_timeouts_total", "counter", "Connection requests dropped for not finishing the handshake.",
        double(t.handshakeTimeouts));
  w.one("warnings_held_total", "counter", "Log warnings counted into a later line instead of written.",
        double(s.warningsHeld.get()));

  // The count is read first and written last: buckets may be ahead of it,
  // never behind, and the clamp keeps the series consistent.
  const LatencyHistogram& h = s.relayLatency;
  uint64_t count = h.count();
  w.family("relay_latency_seconds", "histogram", "From reading a relayed message off the socket to handing its relays to the socket.");
  uint64_t cumulative = 0;
  // Stored buckets each count their own range, while the format wants running totals. With buckets
  // 2, 3, 1 and a count read as 5, the totals 2, 5, 6 are written as 2, 5, 5. The last stored
  // bucket, above all bounds, is not visited: an observation of 0.3 s shows only in +Inf, which
  // takes the count itself.
  for (size_t i = 0; i < LatencyHistogram::kBounds.size(); ++i) {
    cumulative += h.bucket(i);
    char bound[32];
    std::snprintf(bound, sizeof bound, "%g", LatencyHistogram::kBounds[i]);
    w.sample("relay_latency_seconds_bucket", label("le", bound), double(std::min(cumulative, count)));
  }
  w.sample("relay_latency_seconds_bucket", label("le", "+Inf"), double(count));
  // Read after the count and not clamped, so it may already include an observation that the count
  // lacks.
  w.sample("relay_latency_seconds_sum", "", h.sumSeconds());
  w.sample("relay_latency_seconds_count", "", double(count));

  static constexpr std::string_view kOps[] = {"register", "create", "lookup", "match", "seat", "release", "limit"};
  // As with the other tables, the names must also keep the enum's order; both directory families
  // below use this one.
  static_assert(std::size(kOps) == size_t(DirectoryOp::Count));
  w.one("directory_up", "gauge", "1 while the room directory answers (always 0 for a node alone).",
        d ? double(d->up.get()) : 0);
  w.each("directory_operations_total", "counter", "Requests to the room directory, by operation.", "op", kOps,
         [&](size_t i) { return d ? d->operations[i].get() : 0; });
  w.each("directory_failures_total", "counter", "Requests to the room directory that failed to get an answer.", "op",
         kOps, [&](size_t i) { return d ? d->failures[i].get() : 0; });
  return w.take();
}

}  // namespace qv::net
