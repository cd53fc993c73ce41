#pragma once
// Keeps a flood of alike lines out of the log. The first line of a kind from a
// source is written at once; more of that kind and source within the interval
// are only counted, and the count rides with the next line written for them
// ("<line> (and 3 more like it before)") or goes out on its own from flush()
// ("3 more like: <line>").
//
// A source is whoever the lines are about: a connection, another player. Kinds
// are names the code chooses, never text that came from outside, so the table
// stays small; it is bounded all the same. When it is full, keys whose interval
// has passed make room (their counts written first); when none has, the lines
// of new keys are only counted together and reported by flush().
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/log.h"

namespace qv {

class WarningGate {
 public:
  struct Options {
    double interval = 1.0;  // seconds between lines of one kind and source
    size_t capacity = 64;   // kinds and sources remembered at once
  };

  WarningGate() : WarningGate(Options{}) {}
  explicit WarningGate(Options options) : options_(options) {}

  // Writes the line that text() makes (made only when it is written) at
  // level. False when it was only counted.
  bool write(Log& log, double now, LogLevel level, std::string_view kind, std::string_view source,
             const std::function<std::string()>& text, std::string_view context = {});
  // Writes the counts held for keys whose interval has passed; with all, every
  // count (before the source goes away).
  void flush(Log& log, double now, bool all = false);

  size_t keys() const { return entries_.size(); }
  uint64_t held() const { return held_; }  // counted and not written yet

 private:
  struct Entry {
    std::string kind, source;
    LogLevel level = LogLevel::Warning;
    double since = 0;   // when the last line of the key was written
    uint64_t held = 0;  // lines counted since
    std::string line, context;  // the last line written
  };
  Entry* find(std::string_view kind, std::string_view source);
  Entry* makeRoom(Log& log, double now);
  void writeHeld(Log& log, double now, Entry& e);
  bool due(const Entry& e, double now) const { return now - e.since >= options_.interval; }

  Options options_;
  std::vector<Entry> entries_;  // few: a linear search beats a map
  uint64_t held_ = 0;
  // Lines of new keys while the table was full of fresh ones.
  uint64_t overflowHeld_ = 0;
  double overflowSince_ = 0;
  LogLevel overflowLevel_ = LogLevel::Info;
};

}  // namespace qv
