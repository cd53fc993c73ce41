/*
 * Tests where a Platform keeps its data, how the device language is named and how addresses reach
 * an outside program. The language rules and most of the folder rules are checked as plain
 * functions over given values, without touching the real environment. Tests of Platform itself
 * build it from quietOptions inside a TempFolder, so its log and settings stay there.
 * OpenAddressTest swaps in a program or callback of its own, which shows what would be opened.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/platform/platform.h"
#include "tests/platform/temp_folder.h"

namespace qv {
namespace {

using testing_support::readAll;
using testing_support::TempFolder;
using testing_support::writeRaw;


PlatformOptions quietOptions(const std::string& folder) {
  PlatformOptions o;
  o.dataFolder = folder;
  o.logToConsole = false;
  o.deviceLanguage = "English";
  return o;
}

TEST(DataFolder, ResolvedFromTheEnvironmentValues) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/xdg/data", "/home/ann", "/xdg/data/quorvane"},
      {"", "/home/ann", "/home/ann/.local/share/quorvane"},
      {"relative/data", "/home/ann", "/home/ann/.local/share/quorvane"},  // not absolute: ignored
      {"/xdg/data/", "/home/ann", "/xdg/data/quorvane"},
  };
  for (const auto& c : cases) EXPECT_EQ(dataFolderFrom(c.xdg, c.home), c.expected) << c.xdg << " " << c.home;
  // Without HOME the account's home folder is used; the result is still absolute.
  std::string fallback = dataFolderFrom("", "");
  // Checks that the text ends with the suffix: the position found plus its length must be the
  // whole size. For "/home/ann/.local/share/quorvane" that is 10 + 21 = 31.
  EXPECT_EQ(fallback.find(".local/share/quorvane") + std::string(".local/share/quorvane").size(), fallback.size());
}

TEST(DataFolder, DefaultFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate what getenv returned. The old state, set or unset, is put
  // back for later tests in this process.
  std::string keep = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/somewhere/else", 1);
  EXPECT_EQ(defaultDataFolder(), "/somewhere/else/quorvane");
  if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

TEST(PlatformTest, OverrideWinsAndTheFolderIsCreatedWithLogAndSettingsInIt) {
  TempFolder folder;
  const std::string data = folder.file("nested/deeper");
  {
    Platform platform(quietOptions(data));
    EXPECT_EQ(platform.dataFolder(), data);
    EXPECT_TRUE(std::filesystem::is_directory(data));
    platform.log().info("hello file");
    platform.settings().setInt("numberOfGamesPlayed", 3);
    EXPECT_EQ(platform.settings().path(), data + "/settings.json");
  }
  EXPECT_NE(readAll(data + "/quorvane.log").find("info: hello file"), std::string::npos);
  Platform again(quietOptions(data));
  EXPECT_EQ(again.settings().getInt("numberOfGamesPlayed"), 3);
}

TEST(PlatformTest, CaptureGivenInTheOptionsSeesTheLinesOfConstruction) {
  TempFolder folder;
  // The closing brace is missing. The warning comes while the constructor loads this file, so a
  // capture asked for afterwards would be too late; hence the one passed in the options.
  writeRaw(folder.file("settings.json"), "{\"Sensitivity\": 3");
  PlatformOptions o = quietOptions(folder.path());
  o.capture = std::make_shared<LogCapture>();
  Platform platform(o);
  EXPECT_EQ(platform.log().capture(), o.capture);
  EXPECT_TRUE(o.capture->contains(LogLevel::Warning, "damaged"));
  EXPECT_FALSE(platform.settings().has("Sensitivity"));
}

TEST(PlatformTest, MemoryOnlySettingsAndNoLogFile) {
  TempFolder folder;
  // The data folder is the TempFolder itself, so names() would list any file the setting or the
  // log line left behind.
  PlatformOptions o = quietOptions(folder.path());
  o.persistentSettings = false;
  o.logToFile = false;
  Platform platform(o);
  platform.settings().setInt("a", 1);
  platform.log().info("x");
  EXPECT_TRUE(folder.names().empty());
}

TEST(PlatformTest, VersionQuitAndDeviceLanguageOverride) {
  TempFolder folder;
  PlatformOptions o = quietOptions(folder.path());
  o.deviceLanguage = "German";
  Platform platform(o);
  EXPECT_EQ(platform.deviceLanguage(), "German");
  EXPECT_FALSE(platform.version().empty());
  EXPECT_EQ(platform.version(), applicationVersion());
  EXPECT_NE(platform.version().find('.'), std::string::npos);
  EXPECT_FALSE(platform.quitRequested());
  platform.quit();
  EXPECT_TRUE(platform.quitRequested());
}

TEST(DeviceLanguage, LocaleCodesMapToEnglishNames) {
  struct Case {
    const char* locale;
    const char* name;
  };
  // Case is ignored, '_' and '-' both end the language part, and what follows '.' or '@' does not
  // count. The part must match as a whole, so "de1" is not German; an unknown one gives an empty
  // name.
  const Case cases[] = {
      {"de_DE.UTF-8", "German"}, {"de", "German"},       {"DE_at", "German"},
      {"en_US.UTF-8", "English"}, {"fr_FR", "French"},   {"es_ES.utf8", "Spanish"},
      {"it_IT", "Italian"},      {"pt_BR.UTF-8", "Portuguese"}, {"nl_NL", "Dutch"},
      {"pl_PL", "Polish"},       {"ru_RU.KOI8-R", "Russian"}, {"ja_JP.eucJP", "Japanese"},
      {"zh_TW.Big5", "Chinese"}, {"ko_KR", "Korean"},    {"tr_TR", "Turkish"},
      {"sv_SE", "Swedish"},      {"da_DK", "Danish"},    {"fi_FI", "Finnish"},
      {"nb_NO", "Norwegian"},    {"no_NO", "Norwegian"}, {"nn_NO", "Norwegian"},
      {"cs_CZ", "Czech"},        {"hu_HU", "Hungarian"}, {"el_GR", "Greek"},
      {"ar_EG", "Arabic"},       {"he_IL", "Hebrew"},    {"uk_UA", "Ukrainian"},
      {"de_DE@euro", "German"},  {"pt-PT", "Portuguese"}, {"fil_PH", "Filipino"},
      {"C", "English"},          {"POSIX", "English"},   {"C.UTF-8", "English"},
      {"xx_XX", ""},             {"", ""},               {"123", ""},
      {"de1", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(languageNameForLocale(c.locale), c.name) << c.locale;
}

TEST(DeviceLanguage, EnvironmentPrecedenceAndFallbacks) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* name;
  };
  // The first non-empty value decides, in the order of the columns. "C" counts as a value, so it
  // gives English and the de_DE in the last column is not looked at.
  const Case cases[] = {
      {"fr_FR.UTF-8", "de_DE", "es_ES", "French"},
      {"", "de_DE", "es_ES", "German"},
      {"", "", "es_ES", "Spanish"},
      {"", "", "", "English"},
      {"C", "", "de_DE", "English"},
      {"", "", "xx_YY", kUnknownLanguage},
  };
  for (const auto& c : cases)
    EXPECT_EQ(deviceLanguageFrom(c.lcAll, c.lcMessages, c.lang), c.name) << c.lcAll << "|" << c.lcMessages << "|" << c.lang;
}

class OpenAddressTest : public ::testing::Test {
 protected:
  OpenAddressTest() : platform(quietOptions(folder.file("data"))), capture(platform.log().capture()) {}

  // A stand-in opener that records each argument on its own line.
  std::string writeRecorder() {
    const std::string script = folder.file("opener.sh");
    std::ofstream out(script);
    // The quoted "$@" keeps argument borders, so an address split in two would show as two lines.
    // The final "end" tells waitForArgs that the script has finished writing.
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << folder.file("args") << "'; done\n"
        << "printf 'end\\n' >> '" << folder.file("args") << "'\n";
    // Closing flushes the script and gives up the write handle; Linux can refuse to run a file
    // still open for writing.
    out.close();
    ::chmod(script.c_str(), 0755);
    return script;
  }
  std::string waitForArgs() {
    const std::string path = folder.file("args");
    // The opener runs detached; wait (without any bound on time asserted) for it to finish.
    for (int i = 0; i < 1000; ++i) {
      // 1000 tries with 5 ms between them give about five seconds; after that the caller compares
      // whatever was written.
      std::string text = readAll(path);
      if (text.find("end\n") != std::string::npos) return text;
      ::usleep(5000);
    }
    return readAll(path);
  }

  // Declared first because the platform's constructor argument uses it; being destroyed last, it
  // also outlives the platform.
  TempFolder folder;
  Platform platform;
  std::shared_ptr<LogCapture> capture;
};

TEST_F(OpenAddressTest, AddressReachesTheOpenerAsOneArgumentWithoutAShell) {
  platform.openProgram = writeRecorder();
  // A shell would split this at the space and run the parts in $(), in backticks and after the
  // semicolon; touch would leave a file named pwned.
  const std::string url = "https://example.org/a b?x=1&y=$(touch pwned);`id` 'q'";
  ASSERT_TRUE(platform.openAddress(url));
  EXPECT_EQ(waitForArgs(), url + "\nend\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST_F(OpenAddressTest, MissingOpenerFailsCleanly) {
  platform.openProgram = "quorvane-no-such-opener";
  EXPECT_FALSE(platform.openAddress("https://example.org"));
  EXPECT_TRUE(capture->contains(LogLevel::Error, "was not found"));
  // A path that exists but cannot be run fails when it is started.
  const std::string notRunnable = folder.file("plain.txt");
  // The temporary stream closes at the end of this statement. The execute bit is set next, so only
  // the start itself can show that the content is no program.
  std::ofstream(notRunnable) << "not a program";
  ::chmod(notRunnable.c_str(), 0755);
  platform.openProgram = notRunnable;
  EXPECT_FALSE(platform.openAddress("https://example.org"));
}

TEST_F(OpenAddressTest, OnlyWebAndMailAddressesAreOpened) {
  std::vector<std::string> opened;
  platform.opener = [&](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  // The https address with a line break is refused although its scheme is allowed. Three rows pass
  // and five fail, which the counts below repeat.
  const std::pair<std::string, bool> cases[] = {
      {"https://example.org/store", true}, {"HTTP://example.org", true}, {"mailto:team@example.org", true},
      {"file:///etc/passwd", false},       {"--help", false},            {"/usr/bin/xterm", false},
      {"https://example.org/\nrm", false}, {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(platform.openAddress(url), allowed) << url;
  EXPECT_EQ(opened.size(), 3u);
  EXPECT_EQ(capture->count(LogLevel::Error, "Refused to open"), 5);
}

}  // namespace
}  // namespace qv
