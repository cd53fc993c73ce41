/*
 * Decides for each line whether to log it or only count it, by the time since its key last got a
 * line out. write() looks the key up, makes room for a new one if need be, and sends any held
 * count along with the line; flush() sends the counts that no later line has carried. held_ is the
 * sum of all entries' counts and the overflow count, so each path that changes one of them changes
 * held_ too.
 */
#include "engine/platform/warning_gate.h"

#include <algorithm>

namespace qv {

bool WarningGate::write(Log& log, double now, LogLevel level, std::string_view kind, std::string_view source,
                        const std::function<std::string()>& text, std::string_view context) {
  Entry* e = find(kind, source);
  if (e && !due(*e, now)) {
    ++e->held;
    ++held_;
    return false;
  }
  if (!e) {
    e = makeRoom(log, now);
    if (!e) {
      // The overflow interval runs from the first line held back, not from the latest, so a steady
      // flood cannot postpone the report.
      if (overflowHeld_ == 0) overflowSince_ = now;
      ++overflowHeld_;
      ++held_;
      overflowLevel_ = std::max(overflowLevel_, level);
      return false;
    }
    e->kind = kind;
    e->source = source;
  }
  e->level = level;
  e->line = text();
  e->context = context;
  // The count goes into a copy: e->line stays bare, so a later "more like" line does not repeat an
  // old number.
  std::string written = e->line;
  if (e->held > 0) written += " (and " + std::to_string(e->held) + " more like it before)";
  log.write(level, written, context);
  held_ -= e->held;
  e->held = 0;
  e->since = now;
  return true;
}

void WarningGate::flush(Log& log, double now, bool all) {
  if (held_ == 0) return;
  for (Entry& e : entries_)
    if (e.held > 0 && (all || due(e, now))) writeHeld(log, now, e);
  if (overflowHeld_ > 0 && (all || now - overflowSince_ >= options_.interval)) {
    log.write(overflowLevel_, std::to_string(overflowHeld_) +
                                  " more lines held back: too many kinds of them came at once to tell apart");
    held_ -= overflowHeld_;
    overflowHeld_ = 0;
    overflowLevel_ = LogLevel::Info;
  }
}

WarningGate::Entry* WarningGate::find(std::string_view kind, std::string_view source) {
  for (Entry& e : entries_)
    if (e.kind == kind && e.source == source) return &e;
  return nullptr;
}

// A key whose interval has passed holds nothing that a fresh one would not:
// once its count is out, it can go.
WarningGate::Entry* WarningGate::makeRoom(Log& log, double now) {
  if (entries_.size() >= options_.capacity) {
    size_t kept = 0;
    for (Entry& e : entries_) {
      if (!due(e, now)) {
        // Fresh entries slide down over the expired ones: of fresh, expired, fresh, the third
        // moves to index 1 and kept ends at 2. The test avoids moving an entry onto itself, which
        // could lose its strings.
        if (&entries_[kept] != &e) entries_[kept] = std::move(e);
        ++kept;
      } else if (e.held > 0) {
        writeHeld(log, now, e);
      }
    }
    entries_.resize(kept);
    if (entries_.size() >= options_.capacity) return nullptr;
  }
  return &entries_.emplace_back();
}

void WarningGate::writeHeld(Log& log, double now, Entry& e) {
  log.write(e.level, std::to_string(e.held) + " more like: " + e.line, e.context);
  held_ -= e.held;
  e.held = 0;
  // A written count starts a new interval: with an interval of 1, a flush at 1.0 means that a line
  // at 1.5 is only counted.
  e.since = now;
}

}  // namespace qv
