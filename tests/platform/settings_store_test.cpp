/*
 * Checks that SettingsStore carries typed values from one instance to the next through a JSON
 * file, and how it behaves with mismatched types, damaged files, failed writes and a killed
 * writer. The store tests share a fixture whose temporary folder, log and capture let them compare
 * file bytes, folder entries and warnings. Opening another store on the same path plays the part
 * of a later run. The last tests cover the file reader and the UTF-8 check without a store.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/platform/files.h"
#include "engine/platform/log.h"
#include "engine/platform/settings_store.h"
#include "tests/platform/temp_folder.h"

namespace qv {
namespace {

using testing_support::readAll;
using testing_support::TempFolder;
using testing_support::writeRaw;



// GoogleTest builds a new fixture for each test, so files and captured lines do not carry over
// from one to another.
class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() : log("test", "", false), capture(log.capture()) {}
  std::string path() const { return folder.file("settings.json"); }
  TempFolder folder;
  // Must stay declared before capture: members are initialised in declaration order, and capture
  // is taken from log.
  Log log;
  std::shared_ptr<LogCapture> capture;
};

TEST_F(SettingsStoreTest, ValuesSurviveANewInstance) {
  {
    SettingsStore store(path(), &log);
    EXPECT_FALSE(store.has("currlang"));
    store.setString("currlang", "german");
    store.setFloat("Sensitivity", 0.1f);
    store.setFloat("Whole", 2.0f);
    store.setInt("numberOfGamesPlayed", -7);
    store.setString("Empty", "");
  }
  // The first store is gone by now, so these values can only come from the file.
  SettingsStore again(path(), &log);
  EXPECT_EQ(again.getString("currlang"), "german");
  // 0.1 has no exact binary form, so equality holds only if the file keeps enough digits to
  // rebuild the same float.
  EXPECT_EQ(again.getFloat("Sensitivity"), 0.1f);  // exactly the same float
  EXPECT_EQ(again.getFloat("Whole"), 2.0f);
  EXPECT_FALSE(std::holds_alternative<int32_t>(*again.get("Whole")));  // a whole float stays a float
  EXPECT_EQ(again.getInt("numberOfGamesPlayed"), -7);
  EXPECT_TRUE(again.has("Empty"));
  // A stored empty string counts as a value, so the fallback "x" is not used.
  EXPECT_EQ(again.getString("Empty", "x"), "");
  // This also covers the first store, which opened a path with no file yet: that is a normal start
  // and gives no warning.
  EXPECT_EQ(capture->size(), 0u);
}

TEST_F(SettingsStoreTest, TypesAndFallbacks) {
  SettingsStore store(path(), &log);
  store.setInt("i", 3);
  store.setFloat("f", 1.5f);
  store.setString("s", "text");
  EXPECT_EQ(store.getFloat("i", 9.f), 3.f);  // an int reads as a float
  EXPECT_EQ(store.getInt("f", 9), 9);        // a float does not read as an int
  EXPECT_EQ(store.getInt("s", 9), 9);
  EXPECT_EQ(store.getFloat("s", 9.f), 9.f);
  EXPECT_EQ(store.getString("i", "fb"), "fb");
  EXPECT_EQ(store.getString("missing", "fb"), "fb");
  store.setString("i", "now a string");  // a key may change its type
  EXPECT_EQ(store.getString("i"), "now a string");
  // The string has replaced the int under this key, so the fallback comes back and not the old 3.
  EXPECT_EQ(store.getInt("i", 5), 5);
}

TEST_F(SettingsStoreTest, DeletesArePersistent) {
  {
    SettingsStore store(path(), &log);
    store.setInt("a", 1);
    store.setInt("b", 2);
    store.deleteKey("a");
  }
  {
    SettingsStore store(path(), &log);
    EXPECT_FALSE(store.has("a"));
    EXPECT_EQ(store.getInt("b"), 2);
    // The key b was still present when this store opened, so its absence in the next one shows
    // that the deletion reached the file.
    store.deleteAll();
  }
  SettingsStore store(path(), &log);
  EXPECT_FALSE(store.has("b"));
}

TEST_F(SettingsStoreTest, MemoryOnlyStoreWritesNoFile) {
  SettingsStore store("", &log);
  store.setInt("a", 1);
  EXPECT_EQ(store.getInt("a"), 1);
  // Having no file to write counts as success, not as a failed save.
  EXPECT_TRUE(store.save());
  EXPECT_TRUE(folder.names().empty());
}

TEST_F(SettingsStoreTest, NonFiniteFloatIsRefused) {
  SettingsStore store(path(), &log);
  store.setFloat("Sensitivity", 3.f);
  // JSON has no form for NaN or infinity. Each refused call adds one warning and leaves the
  // earlier 3 in place.
  store.setFloat("Sensitivity", std::numeric_limits<float>::quiet_NaN());
  store.setFloat("Sensitivity", std::numeric_limits<float>::infinity());
  EXPECT_EQ(store.getFloat("Sensitivity"), 3.f);
  EXPECT_EQ(capture->count(LogLevel::Warning, "not a finite number"), 2);
  // The first store is still alive here, so the 3 must have been written when it was set, not on
  // destruction.
  EXPECT_EQ(SettingsStore(path(), &log).getFloat("Sensitivity"), 3.f);
}

TEST_F(SettingsStoreTest, DamagedFileGivesDefaultsAWarningAndIsReplacedByTheNextWrite) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The array and the number are valid JSON but not an object, so they count as damaged too. The
  // garbage case passes its length because its leading zero byte would otherwise end the string at
  // once. The pad alone is kMaxFileBytes long, so the key and braces around it take the file over
  // the limit.
  const Case cases[] = {
      {"truncated", "{\n  \"Sensitivity\": 3.5,\n  \"currlang\": \"ger"},
      {"garbage", std::string("\x00\x13garbage\xff", 11)},
      {"empty", ""},
      {"array", "[1, 2, 3]"},
      {"number", "42"},
      {"not utf-8", "{\"currlang\": \"g\xe9rman\"}"},
      {"too large", "{\"pad\": \"" + std::string(SettingsStore::kMaxFileBytes, 'x') + "\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    // Clears the copy kept by the previous case, so the comparison below sees only what this case
    // moved aside.
    std::filesystem::remove(path() + ".damaged");
    writeRaw(path(), c.bytes);
    {
      SettingsStore store(path(), &log);
      EXPECT_FALSE(store.has("Sensitivity"));
      EXPECT_FALSE(store.has("currlang"));
      EXPECT_EQ(store.getFloat("Sensitivity", 2.f), 2.f);
      EXPECT_EQ(capture->count(LogLevel::Warning, "damaged"), 1);
      // Nothing is lost: the damaged bytes are kept aside.
      EXPECT_EQ(readAll(path() + ".damaged"), c.bytes);
      store.setFloat("Sensitivity", 4.f);
    }
    auto doc = nlohmann::json::parse(readAll(path()));
    // The file holds just the new value; nothing readable in the damaged text, such as the 3.5 of
    // the truncated case, is merged in.
    EXPECT_EQ(doc, nlohmann::json({{"Sensitivity", 4.0}}));
    SettingsStore reread(path(), &log);
    EXPECT_EQ(reread.getFloat("Sensitivity"), 4.f);
    // Still one: the replacement file loads without a further warning.
    EXPECT_EQ(capture->count(LogLevel::Warning, "damaged"), 1);
  }
}

// A damaged file that cannot be moved aside is the only copy of what it held:
// the warning says so, and nothing of this run is written over it.
TEST_F(SettingsStoreTest, DamagedFileThatCannotBeMovedAsideIsLeftAndSaidSo) {
  const std::string damaged = "{\"Sensitivity\": 3.5, \"currlang\": \"ger";
  struct Case {
    const char* name;
    std::function<void()> block;  // makes the move aside fail
    std::function<void()> unblock;
  };
  // A file cannot be renamed over a folder, so a folder under the target name makes the move fail.
  std::vector<Case> cases = {
      {"a folder in the way", [&] { std::filesystem::create_directories(path() + ".damaged/inside"); },
       [&] { std::filesystem::remove_all(path() + ".damaged"); }},
  };
  // Permissions do not stop root.
  if (::geteuid() != 0)
    cases.push_back({"read-only data folder",
                     [&] {
                       // Without write permission on the folder its entries cannot be renamed or
                       // created, while the settings file can still be read.
                       std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                                    std::filesystem::perm_options::remove);
                     },
                     [&] {
                       std::filesystem::permissions(folder.path(), std::filesystem::perms::owner_write,
                                                    std::filesystem::perm_options::add);
                     }});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture->clear();
    writeRaw(path(), damaged);
    // The damaged file is in place and the way blocked before the store is built, because opening
    // the store is what tries the move.
    c.block();
    {
      SettingsStore store(path(), &log);
      EXPECT_EQ(store.getFloat("Sensitivity", 2.f), 2.f);
      EXPECT_EQ(capture->count(LogLevel::Warning, "damaged"), 1);
      EXPECT_TRUE(capture->contains(LogLevel::Warning, "could not be moved to " + path() + ".damaged"));
      EXPECT_TRUE(capture->contains(LogLevel::Warning, "not stored"));
      // The wording for a successful move must not appear beside the failure.
      EXPECT_FALSE(capture->contains("was moved"));
      store.setFloat("Sensitivity", 4.f);
      EXPECT_EQ(store.getFloat("Sensitivity"), 4.f);  // kept for this run
      // The save must report failure, since the 4 exists in memory only and the file still holds
      // the damaged text.
      EXPECT_FALSE(store.save());
    }
    c.unblock();
    EXPECT_EQ(readAll(path()), damaged) << "the only copy is not written over";
  }
}

TEST_F(SettingsStoreTest, MembersOfUnsupportedKindsAreSkippedAndTheRestKept) {
  // The member "huge" is above 2147483647, the largest int32_t, and is skipped rather than cut
  // down to fit.
  writeRaw(path(), R"({"ok": 5, "flag": true, "list": [1], "obj": {}, "none": null,
                       "huge": 99999999999, "f": 0.25, "s": "x"})");
  SettingsStore store(path(), &log);
  EXPECT_EQ(store.getInt("ok"), 5);
  EXPECT_EQ(store.getFloat("f"), 0.25f);
  EXPECT_EQ(store.getString("s"), "x");
  for (const char* key : {"flag", "list", "obj", "none", "huge"}) {
    EXPECT_FALSE(store.has(key)) << key;
    // The key is searched for with its quotes, so the warning has to name this very member.
    EXPECT_TRUE(capture->contains(LogLevel::Warning, std::string("\"") + key + "\"")) << key;
  }
}

TEST_F(SettingsStoreTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  SettingsStore store(path(), &log);
  store.setInt("a", 1);
  const std::string before = readAll(path());

  // A folder in the place of the file makes the final rename fail.
  TempFolder other;
  const std::string blocked = other.file("settings.json");
  std::filesystem::create_directories(blocked + "/inside");
  SettingsStore blockedStore(blocked, &log);
  blockedStore.setInt("a", 2);
  EXPECT_FALSE(blockedStore.save());
  EXPECT_TRUE(capture->contains(LogLevel::Error, "Could not store the settings"));
  // The one name left is the blocking folder, so no temporary file from the failed write remains.
  EXPECT_EQ(other.names(), std::vector<std::string>{"settings.json"});
  // The inner folder shows that the store did not delete what stood in its way to make the rename
  // work.
  EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));
  EXPECT_EQ(blockedStore.getInt("a"), 2);  // the value is kept for this run

  // The failure on the other path does not touch this store, whose own write succeeds and also
  // leaves a single file.
  store.setInt("b", 2);
  EXPECT_EQ(folder.names(), std::vector<std::string>{"settings.json"});
  EXPECT_NE(readAll(path()), before);
}

// A writer killed at an arbitrary moment leaves a complete store behind: either
// an earlier or a later state, never a partial file.
TEST_F(SettingsStoreTest, KilledWriterLeavesACompleteFile) {
  // The child is killed about 20, 27, 34, 41 and 48 ms after its file is first seen, so the rounds
  // tend to hit different points of a write.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // The wait below ends when the file exists, so one left from the last round would end it
    // before this child had written anything.
    std::filesystem::remove(path());
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stays in the endless loop until the signal ends it, so it does not run the checks
    // meant for the parent.
    if (child == 0) {
      SettingsStore store(path(), nullptr);
      const std::string padding(20000, 'p');  // large enough that a write takes many steps
      for (int32_t i = 0;; ++i) {
        store.setString("padding", padding);
        store.setInt("counter", i);
      }
    }
    while (!std::filesystem::exists(path())) ::usleep(1000);
    ::usleep(20000 + round * 7000);
    ::kill(child, SIGKILL);
    // Waiting for the child ensures that it has ended before the file is read, and leaves no
    // zombie process.
    int status = 0;
    ::waitpid(child, &status, 0);

    std::string text = readAll(path());
    // Exceptions are turned off, so a partial file gives a discarded value and the assert can show
    // how the text begins.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(doc.is_discarded()) << text.substr(0, 200);
    ASSERT_TRUE(doc.is_object());
    SettingsStore store(path(), &log);
    // The capture is not cleared between rounds, so this covers the earlier rounds as well.
    EXPECT_EQ(capture->count(LogLevel::Warning), 0);
    // Temporary files of the killed writer may remain; they never replace the store.
    for (const auto& name : folder.names()) {
      if (name != "settings.json") {
        EXPECT_EQ(name.rfind("settings.json.tmp-", 0), 0u) << name;
      }
    }
  }
}

TEST(Files, ReadFileLimitsAndReports) {
  TempFolder folder;
  std::string out, why;
  EXPECT_EQ(readFile(folder.file("none"), 10, out, &why), ReadResult::Missing);
  writeRaw(folder.file("ten"), "0123456789");
  EXPECT_EQ(readFile(folder.file("ten"), 10, out, &why), ReadResult::Ok);
  EXPECT_EQ(out, "0123456789");
  // The limit is inclusive: ten bytes pass with 10 and fail with 9. The digits from the previous
  // read must not remain in out.
  EXPECT_EQ(readFile(folder.file("ten"), 9, out, &why), ReadResult::TooLarge);
  EXPECT_TRUE(out.empty());
  // A folder exists but cannot be read as a file, so the result is Failed with a reason, not
  // Missing.
  EXPECT_EQ(readFile(folder.path(), 10, out, &why), ReadResult::Failed);
  EXPECT_FALSE(why.empty());
}

TEST(Files, Utf8Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The invalid sequences each break a different rule. C0 AF spells the slash, 0x2F, in two bytes
  // where one is enough; ED A0 80 decodes to U+D800, the first surrogate; F4 90 80 80 decodes to
  // U+110000, one past the last code point.
  const Case cases[] = {
      {"plain", true},
      {"Gr\xc3\xbc\xc3\x9f" "e", true},               // Grüße
      {"\xe2\x82\xac", true},                          // euro sign
      {"\xf0\x9f\x98\x80", true},                      // an emoji
      {"\xe9t\xe9", false},                            // Latin-1
      {"\xc3", false},                                 // cut short
      {"\xc0\xaf", false},                             // overlong
      {"\xed\xa0\x80", false},                         // surrogate
      {"\xf4\x90\x80\x80", false},                     // beyond U+10FFFF
      {"\x80", false},                                 // lone continuation byte
  };
  for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace qv
