/*
 * Follows a log line from the call to its outputs: formatting with tag, level and context, the
 * minimum level, the in-memory capture and the file. Some tests call format directly, others write
 * lines and read them back from the capture or the file. Where the file is read, the Log is
 * destroyed first by an inner scope. The quoting helper for outside text is checked separately.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/platform/log.h"
#include "engine/platform/log_text.h"
#include "tests/platform/temp_folder.h"

namespace qv {
namespace {

using testing_support::readAll;
using testing_support::TempFolder;
using testing_support::writeRaw;


// An empty tag drops the brackets and an empty context drops the parentheses, so no empty marks
// are left in the line.
TEST(Log, FormatsTagLevelTextAndContext) {
  struct Case {
    const char* tag;
    LogLevel level;
    const char* text;
    const char* context;
    const char* line;
  };
  const Case cases[] = {
      {"client1", LogLevel::Info, "Connected", "", "[client1] info: Connected"},
      {"server", LogLevel::Warning, "Slow frame", "GameManager", "[server] warning: Slow frame (GameManager)"},
      {"", LogLevel::Error, "Missing", "Door", "error: Missing (Door)"},
      // Braces are text, not a format.
      {"c", LogLevel::Error, "Error while loading language file {0}: {1}", "", "[c] error: Error while loading language file {0}: {1}"},
  };
  for (const auto& c : cases) {
    Log log(c.tag, "", false);
    EXPECT_EQ(log.format(c.level, c.text, c.context), c.line);
  }
}

TEST(Log, CaptureSeesEveryLineWhateverTheMinimum) {
  Log log("t", "", false);
  auto capture = log.capture();
  EXPECT_EQ(capture, log.capture());  // attached once
  log.setMinimumLevel(LogLevel::Error);
  log.info("first {0}", "Obj");
  log.warning("second");
  log.error("third");
  // An assert, because lines[0] below would read past the end if nothing had been captured.
  ASSERT_EQ(capture->size(), 3u);
  auto lines = capture->lines();
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  // The braces are stored unfilled, and the context is kept in a field of its own rather than
  // joined to the text.
  EXPECT_EQ(lines[0].text, "first {0}");
  EXPECT_EQ(lines[0].context, "Obj");
  EXPECT_TRUE(capture->contains(LogLevel::Warning, "second"));
  // Level and text must match on the same line: "second" was captured, but as a warning.
  EXPECT_FALSE(capture->contains(LogLevel::Error, "second"));
  EXPECT_EQ(capture->count(LogLevel::Error), 1);
  EXPECT_EQ(capture->count("d"), 2);  // "second", "third"
  capture->clear();
  EXPECT_EQ(capture->size(), 0u);
}

TEST(Log, FileGetsLinesAtOrAboveTheMinimum) {
  TempFolder folder;
  const std::string path = folder.file("quorvane.log");
  {
    Log log("w", path, false);
    EXPECT_EQ(log.filePath(), path);
    log.info("kept info", "Obj");
    // The minimum applies to lines written from here on, so the info line logged before it stays
    // in the file.
    log.setMinimumLevel(LogLevel::Warning);
    log.info("dropped info");
    log.error("kept error");
  }
  std::string text = readAll(path);
  EXPECT_NE(text.find("[w] info: kept info (Obj)"), std::string::npos);
  EXPECT_NE(text.find("[w] error: kept error"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);

  // A second log appends to the same file.
  {
    Log log("w", path, false);
    log.info("appended");
  }
  text = readAll(path);
  EXPECT_NE(text.find("kept info"), std::string::npos);
  EXPECT_NE(text.find("appended"), std::string::npos);
}

// Text from outside (a remote reason, a file's bytes) can neither end a line
// and forge one of its own nor put control or stray bytes into the console or
// the file; well-formed accented text stays as it is.
TEST(Log, EveryLineStaysOneLineOfText) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Control bytes and bytes that are not well-formed UTF-8 become a backslash, an x and two hex
  // digits, so the newline in the first case turns into the four characters \x0a. U+0085 is
  // well-formed but a control character, so both of its bytes are escaped. The literal is split
  // before "b" because the hex escape would otherwise take in that letter.
  const Case cases[] = {
      {"forged line", "x\n[host] info: Result: The traitor won.", "x\\x0a[host] info: Result: The traitor won."},
      {"carriage return", "a\rb", "a\\x0db"},
      {"terminal colour", "\x1b[31mred", "\\x1b[31mred"},
      {"stray bytes", "\xff\xfe ok \xc3", "\\xff\\xfe ok \\xc3"},
      {"C1 control", "a\xc2\x85" "b", "a\\xc2\\x85" "b"},
      {"accented", "Verr\xc3\xa4ter", "Verr\xc3\xa4ter"},
  };
  TempFolder folder;
  const std::string path = folder.file("quorvane.log");
  {
    Log log("c", path, false);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      // The same text serves as message and context, since either one could carry a line break.
      EXPECT_EQ(log.format(LogLevel::Info, c.text, c.text), "[c] info: " + c.shown + " (" + c.shown + ")");
      log.info(c.text);
    }
  }
  std::istringstream lines(readAll(path));
  std::string line;
  // Counts the file's lines and picks the case each must match, which relies on one line per case
  // in the order written.
  size_t n = 0;
  while (std::getline(lines, line)) {
    // Stops before cases[n] is read out of range when a text has broken into more lines than there
    // are cases.
    ASSERT_LT(n, std::size(cases)) << "a line of its own: " << line;
    EXPECT_NE(line.find("[c] info: " + cases[n].shown), std::string::npos) << cases[n].name << ": " << line;
    EXPECT_EQ(line.find('\r'), std::string::npos);
    ++n;
  }
  EXPECT_EQ(n, std::size(cases));
}

TEST(Log, QuotedTextIsShortAndAllAscii) {
  EXPECT_EQ(qv::quoted("RpcEndGame"), "\"RpcEndGame\"");
  EXPECT_EQ(qv::quoted("say \"hi\"\\\n"), "\"say \\\"hi\\\"\\\\\\x0a\"");
  // Stricter than a log line, where the same accented letter stays as it is.
  EXPECT_EQ(qv::quoted("Verr\xc3\xa4ter"), "\"Verr\\xc3\\xa4ter\"");
  // The dots and the quotes are not counted in the limit; the check needs kQuotedTextBytes to be
  // below 100.
  EXPECT_EQ(qv::quoted(std::string(100, 'k')), "\"" + std::string(kQuotedTextBytes, 'k') + "...\"");
  EXPECT_EQ(qv::quoted("abcdef", 3), "\"abc...\"");
}

TEST(Log, UnopenableFileLeavesNoFileAndWarns) {
  TempFolder folder;
  Log log("w", "", false);
  auto capture = log.capture();
  // A folder cannot be opened as the log file.
  log.setFile(folder.path());
  // The failed open is reported through the log itself, so the capture had to be attached before
  // setFile.
  EXPECT_EQ(log.filePath(), "");
  EXPECT_TRUE(capture->contains(LogLevel::Warning, "Could not open the log file"));
  log.info("still works");
  EXPECT_TRUE(capture->contains("still works"));
}

}  // namespace
}  // namespace qv
