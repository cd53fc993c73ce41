#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/log.h"
#include "engine/platform/warning_gate.h"

namespace qv {
namespace {

struct GateFixture {
  Log log{"t", "", false};
  std::shared_ptr<LogCapture> capture = log.capture();
  WarningGate gate;
  int made = 0;  // texts the gate asked for

  bool write(double now, const char* kind, const char* source, const std::string& text) {
    return gate.write(log, now, LogLevel::Warning, kind, source, [&] {
      ++made;
      return text;
    });
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& line : capture->lines()) out.push_back(line.text);
    return out;
  }
};

// One kind from one source, over time: what goes into the log and when.
TEST(WarningGate, FirstLineAtOnceThenALineAnIntervalWithTheCountHeldBack) {
  GateFixture f;
  EXPECT_TRUE(f.write(0.0, "bad", "actor 2", "bad 1"));
  for (int i = 2; i <= 5; ++i) EXPECT_FALSE(f.write(0.1 * i, "bad", "actor 2", "bad " + std::to_string(i)));
  EXPECT_EQ(f.made, 1) << "held lines are not even made";
  EXPECT_EQ(f.gate.held(), 4u);
  f.gate.flush(f.log, 0.9);  // not due yet
  EXPECT_EQ(f.capture->size(), 1u);
  // The next line after the interval carries the count...
  EXPECT_TRUE(f.write(1.0, "bad", "actor 2", "bad 6"));
  EXPECT_FALSE(f.write(1.5, "bad", "actor 2", "bad 7"));
  // ... or, when none comes, flush() writes it on its own.
  f.gate.flush(f.log, 2.0);
  f.gate.flush(f.log, 2.5);
  EXPECT_EQ(f.texts(), (std::vector<std::string>{"bad 1", "bad 6 (and 4 more like it before)", "1 more like: bad 6"}));
  EXPECT_EQ(f.gate.held(), 0u);
  // After a count on its own, the interval starts again.
  EXPECT_FALSE(f.write(2.5, "bad", "actor 2", "bad 8"));
  f.gate.flush(f.log, 0, /*all=*/true);
  EXPECT_EQ(f.texts().back(), "1 more like: bad 6");
}

TEST(WarningGate, KindsAndSourcesAreGatedApartAndKeepLevelAndContext) {
  GateFixture f;
  struct Case {
    const char* kind;
    const char* source;
    bool written;
  };
  const Case cases[] = {
      {"bad", "actor 1", true}, {"bad", "actor 1", false}, {"bad", "actor 2", true},
      {"odd", "actor 1", true}, {"odd", "actor 2", true},  {"odd", "actor 2", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " from " + c.source);
    EXPECT_EQ(f.gate.write(f.log, 0.5, LogLevel::Error, c.kind, c.source, [&] { return std::string(c.kind); }, "Door"),
              c.written);
  }
  f.gate.flush(f.log, 2);
  EXPECT_EQ(f.capture->count(LogLevel::Error), 6);
  EXPECT_EQ(f.capture->count("1 more like: "), 2);
  for (const auto& line : f.capture->lines()) EXPECT_EQ(line.context, "Door");
}

// A source that makes up new kinds or sources without end cannot grow the
// table past its capacity, and what it sent is still counted.
TEST(WarningGate, TheTableStaysWithinItsCapacity) {
  Log log("t", "", false);
  auto capture = log.capture();
  WarningGate gate({.interval = 1.0, .capacity = 8});
  const int flood = 1000;
  for (int i = 0; i < flood; ++i)
    gate.write(log, 0.001 * i, LogLevel::Warning, "bad", "actor " + std::to_string(i), [&] { return "bad " + std::to_string(i); });
  EXPECT_LE(gate.keys(), 8u);
  EXPECT_EQ(capture->size(), 8u) << "the first eight sources each got their line";
  gate.flush(log, 1.1);
  ASSERT_EQ(capture->size(), 9u);
  EXPECT_NE(capture->lines().back().text.find(std::to_string(flood - 8) + " more lines held back"), std::string::npos)
      << capture->lines().back().text;
  // Keys whose interval has passed make room for new ones.
  EXPECT_TRUE(gate.write(log, 1.5, LogLevel::Warning, "bad", "actor new", [] { return std::string("new"); }));
  EXPECT_LE(gate.keys(), 8u);
  EXPECT_EQ(gate.held(), 0u);
}

}  // namespace
}  // namespace qv
