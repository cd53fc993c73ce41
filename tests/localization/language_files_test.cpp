/*
 * Checks how language files and stored settings become the text and values in force in one world.
 * A test writes files into a temporary data folder, lets reset build a fresh world over it with a
 * given device language, runs a load, and then reads the tables, the settings store and the
 * captured log. The first half calls the table loading directly; the second half starts it from a
 * scene, through a loader component that also reads the stored settings. State in the world ends
 * with reset while the data folder stays, so files and stored values must be in place before the
 * load that should see them.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <sstream>
#include <regex>
#include <set>

#include "engine/ui/text.h"
#include "src/localization/languages_tool.h"
#include "src/localization/set_stringtable_text.h"
#include "src/localization/settings.h"
#include "src/localization/stringtable.h"
#include "tests/localization/localization_fixture.h"

namespace loc_test {
namespace {

using nlohmann::json;

// A language file: its language (absent when null), version (absent when 0)
// and the text of mainMenu.host.
json file(const char* language, int version, const char* host) {
  // Members are left out rather than written as null, because a null entry is itself an error for
  // the loader. A missing version is later read as 2 and a missing language as "default", the
  // values of the built-in table.
  json doc = json::object();
  if (language) doc["language"] = language;
  if (version) doc["stringtableVersion"] = version;
  if (host) doc["mainMenu"]["host"] = host;
  return doc;
}

// Tables compete under their lowered name, so "German" and "GERMAN" share the key "german". Only a
// strictly higher version replaces the table already there; an equal or lower one is refused with
// an error that names the language as the refused file spells it.
TEST_F(LocalizationTest, VersionRuleForTwoTablesOfOneLanguage) {
  struct Case {
    const char* name;
    json first, second;
    const char* key;
    int version;
    const char* host;
    const char* info;   // "" = no information line expected
    const char* error;  // "" = no error line expected
  };
  // The last three cases lean on the built-in table, which is "default" at version 2. A file
  // without a language competes with it: without a version it counts as 2, which is equal and
  // loses, while version 3 wins and brings its own host text.
  const Case cases[] = {
      {"3 then 4", file("German", 3, "v3"), file("German", 4, "v4"), "german", 4, "v4", "Updated german to version 4", ""},
      {"4 then 3", file("German", 4, "v4"), file("German", 3, "v3"), "german", 4, "v4", "",
       "Language German already exists and won't be added"},
      {"equal", file("German", 3, "first"), file("GERMAN", 3, "second"), "german", 3, "first", "",
       "Language GERMAN already exists and won't be added"},
      {"no language, no version", json::object(), file(nullptr, 0, "nameless"), "default", 2, "Traitor", "",
       "Language default already exists and won't be added"},
      {"no language, version 2", json::object(), file(nullptr, 2, "nameless"), "default", 2, "Traitor", "",
       "Language default already exists and won't be added"},
      {"no language, version 3", json::object(), file(nullptr, 3, "nameless"), "default", 3, "nameless",
       "Updated default to version 3", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    std::vector<std::string> files;
    // An empty object is the built-in table once more: the "no language" cases
    // compete with the built-in table only, so they list just their one file.
    if (!c.first.empty()) {
      files.push_back(folder.file("a.json"));
      writeRaw(files.back(), languageFile(c.first));
    }
    files.push_back(folder.file("b.json"));
    writeRaw(files.back(), languageFile(c.second));
    capture->clear();
    // The list is taken in the order given, which fixes who comes first. The same world serves all
    // cases: "equal" ends at version 3 although the case before it left version 4, so a load has
    // to start again from the built-in table.
    Stringtable::LoadFileList(*world, files);
    const auto& languages = Stringtable::Languages(*world);
    ASSERT_EQ(languages.count(c.key), 1u);
    EXPECT_EQ(languages.at(c.key)->stringtableVersion, c.version);
    EXPECT_EQ(languages.at(c.key)->mainMenu.Host(), c.host);
    // The first character of the expected text decides the count: it is zero for an empty text, so
    // no such line may appear, and otherwise exactly one must.
    EXPECT_EQ(capture->count(qv::LogLevel::Info, "Updated"), *c.info ? 1 : 0);
    if (*c.info) {
      EXPECT_TRUE(capture->contains(qv::LogLevel::Info, c.info));
    }
    EXPECT_EQ(capture->count(qv::LogLevel::Error), *c.error ? 1 : 0);
    if (*c.error) {
      EXPECT_TRUE(capture->contains(qv::LogLevel::Error, c.error));
    }
  }
}

// A directory listing promises no order, so both outcomes are accepted. If version 3 comes first
// it is updated to 4; if 4 comes first, 3 is refused. The table in force is the same either way.
TEST_F(LocalizationTest, VersionFourWinsWhateverTheFolderListsFirst) {
  writeLanguage("German3.json", languageFile(file("German", 3, "v3")));
  writeLanguage("German4.json", languageFile(file("German", 4, "v4")));
  // The device language must match the files, because the version and the menu text read below are
  // those of the chosen table, not of the newest one.
  reset("German");
  Stringtable::LoadFiles(*world, languageFolder());
  EXPECT_EQ(Stringtable::StringtableVersion(*world), 4);
  EXPECT_EQ(Stringtable::MainMenu(*world).Host(), "v4");
  // Exactly one of the two lines, depending on the listing order.
  EXPECT_EQ(capture->count("Updated german to version 4") + capture->count("Language German already exists"), 1);
}

TEST_F(LocalizationTest, PartialFileChangesOnlyWhatItNames) {
  // The file names no version and only one known entry, so version 2, "Security" and the sprint
  // tip must come from the built-in table. Unknown names are passed over before their type
  // matters: the 5 under notAnEntry is no error, while a number for a known entry such as
  // mainMenu.host is.
  writeLanguage("Partial.json", R"({"language": "Pirate", "mainMenu": {"host": "Scallywag"}, "unknownMember": 1,
                                    "tips": {"notAnEntry": 5}})");
  reset("Pirate");
  Stringtable::LoadFiles(*world, languageFolder());
  EXPECT_EQ(Stringtable::Language(*world), "Pirate");
  EXPECT_EQ(Stringtable::StringtableVersion(*world), 2);
  EXPECT_EQ(Stringtable::MainMenu(*world).Host(), "Scallywag");
  EXPECT_EQ(Stringtable::MainMenu(*world).Join(), "Security");
  EXPECT_EQ(Stringtable::Tips(*world).Sprint(), "Hold Shift to sprint.");
  EXPECT_EQ(capture->count(qv::LogLevel::Error), 0);
  EXPECT_EQ(world->settings().getString("currlang"), "pirate");
}

// One bad file must cost one error line and nothing more. It may not leave a half-filled table
// behind, nor stop its neighbour in the folder from loading.
TEST_F(LocalizationTest, BadFilesAreSkippedWithTheirErrorAndTheOthersLoad) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  // Each case should fail for its own reason only. The oversized file is valid JSON whose padding
  // alone reaches the size limit, and 99999999999 is a whole number that does not fit in 32 bits.
  // The 100000 brackets would take a recursive parser just as deep, so the depth has to be
  // limited, inside a known entry as well as at the top.
  const Case cases[] = {
      {"not json", "this is not JSON", "not valid JSON"},
      {"truncated", R"({"language": "Bad", "mainMenu": {"host": "x")", "not valid JSON"},
      {"empty", "", "not valid JSON"},
      {"array", R"([{"language": "Bad"}])", "not hold a JSON object"},
      {"group not an object", R"({"language": "Bad", "mainMenu": "Traitor"})", "\"mainMenu\" is not an object"},
      {"entry not a string", R"({"language": "Bad", "mainMenu": {"host": 5}})", "\"mainMenu.host\" is not a string"},
      {"entry null", R"({"language": "Bad", "tips": {"sprint": null}})", "\"tips.sprint\" is not a string"},
      {"language not a string", R"({"language": 7})", "\"language\" is not a string"},
      {"version a string", R"({"language": "Bad", "stringtableVersion": "3"})", "\"stringtableVersion\" is not"},
      {"version a fraction", R"({"language": "Bad", "stringtableVersion": 3.5})", "\"stringtableVersion\" is not"},
      {"version too large", R"({"language": "Bad", "stringtableVersion": 99999999999})", "\"stringtableVersion\" is not"},
      {"latin-1", "{\"language\": \"Bad\", \"mainMenu\": {\"host\": \"Verr\xe4ter\"}}", "not UTF-8"},
      {"too large", R"({"language": "Bad", "pad": ")" + std::string(Stringtable::kMaxFileBytes, ' ') + "\"}",
       "larger than"},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), "nested deeper than"},
      {"deeply nested entry", R"({"language": "Bad", "mainMenu": {"host": )" + std::string(100000, '[') +
                                  std::string(100000, ']') + "}}",
       "nested deeper than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(languageFolder());
    // The returned path is needed for the check below: the error line must name the file, so that
    // a player with several files can tell which one to mend.
    const std::string bad = writeLanguage("Bad.json", c.bytes);
    writeLanguage("French.json", languageFile(file("French", 0, "Traître")));
    reset("French");
    Stringtable::LoadFiles(*world, languageFolder());
    // Exactly one error also shows that French.json loaded without complaint.
    EXPECT_EQ(capture->count(qv::LogLevel::Error), 1);
    EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Error while loading language file " + bad + ": "));
    EXPECT_TRUE(capture->contains(qv::LogLevel::Error, c.why));
    EXPECT_EQ(Stringtable::Languages(*world).count("bad"), 0u);
    EXPECT_EQ(Stringtable::MainMenu(*world).Host(), "Traître");  // still chosen
  }
}

TEST_F(LocalizationTest, DsStoreSubFoldersAndFilesBeingWrittenAreIgnoredSilently) {
  // The length is passed because the data begins with zero bytes. Built from the pointer alone,
  // the string would end at the first of them and the file would be empty.
  writeLanguage(".DS_Store", std::string("\0\0\0\1Bud1\xff", 9));
  // What another instance sharing the folder is writing at this moment.
  writeLanguage("German.json.tmp-a1B2c3", languageFile(file("Half", 0, "half")));
  std::filesystem::create_directories(languageFolder() + "/nested");
  // This file is valid, so if sub-folders were searched a second table under "deep" would show up
  // in the count below.
  writeLanguage("nested/Deep.json", languageFile(file("Deep", 0, "deep")));
  Stringtable::LoadFiles(*world, languageFolder());
  // Not even an information line is allowed: such files are normal in this folder and no reason to
  // tell anyone.
  EXPECT_EQ(capture->size(), 0u);
  EXPECT_EQ(Stringtable::Languages(*world).size(), 1u);  // only "default"
}

TEST_F(LocalizationTest, MissingFolderStillChoosesTheBuiltInTable) {
  // The folder is never created. The failed listing is reported, and the built-in table still
  // becomes the current one, so texts have something to show.
  Stringtable::LoadFiles(*world, data.file("absent"));
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Could not list the language folder"));
  EXPECT_EQ(Stringtable::Languages(*world).size(), 1u);
  EXPECT_EQ(Stringtable::Language(*world), "default");
}

TEST_F(LocalizationTest, ChoiceFromStoredAndDeviceLanguage) {
  struct Case {
    const char* name;
    const char* device;
    const char* stored;  // null = nothing stored
    bool germanFile;
    const char* language;  // of the current table
    const char* storedAfter;
  };
  // A stored name comes before the device language and is compared as it stands with the lowered
  // keys, so "German" does not find "german". A stored name without a table leads to the built-in
  // one, not back to the device: "klingon" on a German device gives "default" even though the
  // German file is there. The result is stored in each case and replaces the name that failed.
  const Case cases[] = {
      {"device German, German file", "German", nullptr, true, "German", "german"},
      {"device German, no file", "German", nullptr, false, "default", "default"},
      {"stored default wins over the device", "German", "default", true, "default", "default"},
      {"stored german on an English device", "English", "german", true, "German", "german"},
      {"stored name is matched exactly", "English", "German", true, "default", "default"},
      {"stored language without a file", "German", "klingon", true, "default", "default"},
      {"unknown device language", qv::kUnknownLanguage, nullptr, true, "default", "default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole data folder goes, not just the language files, because the store keeps its
    // settings there too and the choice of one case would otherwise decide the next.
    std::filesystem::remove_all(data.path());
    std::filesystem::create_directories(data.path());
    if (c.germanFile) writeLanguage("German.json", languageFile(file("German", 3, "Verräter")));
    // The order matters: reset makes the world whose store receives the value, and LoadFiles reads
    // that value when it chooses.
    reset(c.device);
    if (c.stored) world->settings().setString("currlang", c.stored);
    Stringtable::LoadFiles(*world, languageFolder());
    EXPECT_EQ(Stringtable::Language(*world), c.language);
    EXPECT_EQ(world->settings().getString("currlang"), c.storedAfter);
  }
}

// Names are lowered as Unicode text, not byte by byte: accents, other scripts
// and the word-final sigma, with one result on every device.
TEST_F(LocalizationTest, LanguageNamesAreLoweredAsUnicodeText) {
  struct Case {
    const char* language;
    const char* key;
  };
  // In the Greek name the two inner sigmas become σ and the last one ς, which needs a look at the
  // letter's place in the word. The ß is lower case already and must not turn into "ss".
  for (Case c : {Case{"ÉLVISH", "élvish"}, Case{"ΟΔΥΣΣΕΥΣ", "οδυσσευς"}, Case{"Straße", "straße"},
                 Case{"ПИРАТ", "пират"}}) {
    SCOPED_TRACE(c.language);
    std::filesystem::remove_all(data.path());
    std::filesystem::create_directories(data.path());
    writeLanguage("Other.json", languageFile(file(c.language, 3, "x")));
    reset(c.language);  // the device reports the name as the file writes it
    Stringtable::LoadFiles(*world, languageFolder());
    EXPECT_EQ(Stringtable::Languages(*world).count(c.key), 1u);
    // The current table keeps the spelling of the file, while the map and the stored choice use
    // the lowered key.
    EXPECT_EQ(Stringtable::Language(*world), c.language);
    EXPECT_EQ(world->settings().getString("currlang"), c.key);
  }
}

TEST_F(LocalizationTest, ShippedGermanFileTranslatesEveryEntryAndKeepsPlaceholders) {
  const std::string text = readAll(std::string(QV_SOURCE_DIR) + "/assets/localization/German.json");
  Stringtable german;
  ASSERT_EQ(Stringtable::FromFileText(text, german), "");
  EXPECT_EQ(german.language, "German");
  const json doc = json::parse(text);
  const json full = Stringtable().ToJson();
  const std::regex placeholder(R"(\{\d+\})");
  // A multiset ignores order but counts repeats. A translation may turn "{0} of {1}" into "{1}:
  // {0}", but it may not drop a placeholder or use one twice where the English has it once.
  auto placeholders = [&](const std::string& s) {
    std::multiset<std::string> out;
    for (std::sregex_iterator it(s.begin(), s.end(), placeholder), end; it != end; ++it) out.insert(it->str());
    return out;
  };
  int differing = 0;
  Stringtable().ForEachEntry([&](const char*, const char* group, const char*, const char* entry, const std::string& en) {
    SCOPED_TRACE(std::string(group) + "." + entry);
    // Both asserts must come before the lookup: doc is const, and the const operator[] of
    // nlohmann::json requires the key to exist. A failed assert leaves only the lambda, so the
    // remaining entries are still checked.
    ASSERT_TRUE(doc.contains(group));
    ASSERT_TRUE(doc[group].contains(entry));
    const std::string de = doc[group][entry].get<std::string>();
    EXPECT_FALSE(de.empty());
    EXPECT_EQ(placeholders(de), placeholders(en));
    // A file that merely repeats the English texts would pass the checks above, so the entries
    // that really differ are counted.
    if (de != en) ++differing;
  });
  // Words such as "Tutorial" and "Version" are the same in both languages.
  EXPECT_GE(differing, 95);
  // The other direction: a group in the file that the table does not know would be skipped without
  // a word when loading. This looks at top-level members only.
  for (const auto& [member, value] : doc.items()) EXPECT_TRUE(full.contains(member)) << member;
}

// ---------------------------------------------------------------- start-up

class StartUpTest : public LocalizationTest {
 protected:
  void SetUp() override { reset("English"); }
  // Each world has its own registry, so Text has to be registered again after each reset and
  // before loadMenu, whose scene names its components by type.
  void reset(const std::string& device) {
    LocalizationTest::reset(device);
    world->registry().add<qv::ui::Text>("Text").field("text", &qv::ui::Text::text);
  }
  // The first scene: the loader and a label with a placeholder.
  std::vector<qv::SceneObject*> loadMenu(const json& languages = json::array({"localization/German.json"})) {
    // The label stands before the loader in the scene. Its placeholder can only be filled in the
    // right language if the loader has done its work before the texts start, whatever the order of
    // the objects.
    json scene = {{"objects",
                   json::array({{{"name", "Label"},
                                 {"components", json::array({{{"type", "Text"}, {"text", "{MainMenu.Host}"}},
                                                             {{"type", "SetStringtableText"}}})}},
                                {{"name", "Loader"},
                                 {"components", json::array({{{"type", "EinstellungenLaden"},
                                                             {"defaultLanguages", languages}}})}}})}};
    return qv::SceneLoader(*world).instantiateScene(scene, "menu.json", 1);
  }
  std::string labelText() { return world->find("Label")->getComponent<qv::ui::Text>()->text; }
};

TEST_F(StartUpTest, LoaderWritesTheBuiltInFilesChoosesTheLanguageBeforeTextsStart) {
  reset("German");
  loadMenu();
  // No frame has run yet, so the files, the chosen language and the stored choice checked up to
  // here are the work of the loader's awakening. The label's text and the loader's removal are
  // checked after the first frame.
  EXPECT_TRUE(Data::EinstellungenLaden::bereitsGeladen(*world));
  EXPECT_EQ(readAll(languageFolder() + "/German.json"),
            readAll(std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"));
  EXPECT_EQ(Stringtable::Language(*world), "German");
  EXPECT_EQ(world->settings().getString("currlang"), "german");
  world->frame();
  EXPECT_EQ(labelText(), "Verräter");
  EXPECT_EQ(world->find("Loader")->getComponent<Data::EinstellungenLaden>(), nullptr);  // removed itself
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);
  EXPECT_EQ(capture->count(qv::LogLevel::Error), 0);
}

TEST_F(StartUpTest, SecondLoaderDoesNothing) {
  loadMenu();
  world->frame();
  const std::string written = languageFolder() + "/German.json";
  // The edited file and the stored 5 are traps: a second loader that did its work again would
  // restore the file and raise the sensitivity from 2 to 5.
  writeRaw(written, "edited");
  world->settings().setFloat("Sensitivity", 5.f);
  capture->clear();
  loadMenu();
  world->frame();
  EXPECT_EQ(readAll(written), "edited");
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);
  EXPECT_EQ(world->findComponent<Data::EinstellungenLaden>(true), nullptr);
  EXPECT_EQ(capture->count(qv::LogLevel::Error), 0);
}

TEST_F(StartUpTest, EveryStartRestoresBuiltInFilesAndLeavesOthersAlone) {
  // This text is not JSON, so the "german" table found below also proves the order of the
  // start-up: built-in files are written first, and the folder is read afterwards.
  writeLanguage("German.json", "edited by hand");
  writeLanguage("Custom.json", languageFile(file("Custom", 0, "mine")));
  reset("Custom");
  loadMenu();
  EXPECT_EQ(readAll(languageFolder() + "/German.json"),
            readAll(std::string(QV_SOURCE_DIR) + "/assets/localization/German.json"));
  EXPECT_EQ(Stringtable::MainMenu(*world).Host(), "mine");
  EXPECT_EQ(Stringtable::Languages(*world).count("german"), 1u);
  // No temporary files are left from the writes.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(languageFolder())) names.push_back(e.path().filename());
  // The listing comes in no fixed order, so the names are sorted before they are compared as a
  // whole. A leftover temporary file would make the list longer.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Custom.json", "German.json"}));
}

TEST_F(StartUpTest, BadAssetListsAreReportedAndTheRestLoads) {
  reset("German");
  // One asset is missing, one path climbs out of the assets folder, and one is good. Each bad one
  // is reported and the loop goes on, so German is still there to be chosen.
  loadMenu(json::array({"localization/Missing.json", "../outside.json", "localization/German.json"}));
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Missing.json does not exist"));
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "is not a path inside the assets folder"));
  EXPECT_EQ(Stringtable::Language(*world), "German");

  // A new world is needed, since a loader does nothing in a world that has already been through
  // its start-up.
  reset("German");
  capture->clear();
  // A plain string in place of the list is reported as a bad field, but the loader still runs and
  // marks the start-up as done.
  loadMenu(json("localization/German.json"));  // not an array
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "defaultLanguages"));
  EXPECT_TRUE(Data::EinstellungenLaden::bereitsGeladen(*world));
}

TEST_F(StartUpTest, UncreatableFolderKeepsTheBuiltInTableButLoadsTheSensitivity) {
  world->settings().setFloat("Sensitivity", 3.5f);
  // A regular file under the folder's name makes the creation fail for any user, whereas missing
  // write permission would not stop root.
  writeRaw(languageFolder(), "a file where the folder should be");
  reset("German");
  loadMenu();
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Could not create the language folder"));
  EXPECT_EQ(Stringtable::Language(*world), "default");
  // Nothing is stored after this failure. A stored "default" would win over the device language at
  // the next start, even once the folder can be created.
  EXPECT_FALSE(world->settings().has("currlang"));
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 3.5f);
}

TEST_F(StartUpTest, AStoredSensitivityThatIsNoPositiveNumberGivesTheDefault) {
  // NaN and infinity need cases of their own: each comparison with NaN is false, so a test for
  // "zero or less" lets it through, and infinity is greater than zero.
  for (float bad : {0.f, -1.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    SCOPED_TRACE(bad);
    world->settings().setFloat("Sensitivity", bad);
    // The value in force is moved away from the default first, so the 2 below shows that loading
    // sets the default and does not just leave the old value alone.
    Data::Settings::Sensitivity(*world) = 7.f;
    capture->clear();
    Data::Settings::Laden(*world);
    EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);
    EXPECT_EQ(capture->count(qv::LogLevel::Warning), 1);
  }
}

TEST_F(StartUpTest, SensitivityDefaultAndPersistence) {
  loadMenu();
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);
  // 4.25 has an exact binary form, so it can be compared for equality after its way through the
  // file.
  Data::Settings::Sensitivity(*world) = 4.25f;
  Data::Settings::Speichern(*world);
  reset("English");
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);  // until loaded
  loadMenu();
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 4.25f);
}

// Every write of the store is a new file flushed to the disk, and the pause
// menu stores the settings each time it opens: values already stored are
// not written again.
TEST_F(StartUpTest, StoringUnchangedSettingsWritesNothing) {
  loadMenu();
  // This first storing brings the file up to date with the values in force, so the ones below have
  // nothing left to write.
  Data::Settings::Speichern(*world);
  // A second name for the file as it is now: a write puts a new file in its place.
  const std::string file = data.file("settings.json"), kept = data.file("settings-kept");
  // The hard link also keeps the old inode in use. Without it, a replaced file could give its
  // number back and the new file might receive the same one, which would look like no write at
  // all.
  ASSERT_EQ(::link(file.c_str(), kept.c_str()), 0);
  auto stillTheSameFile = [&] {
    struct stat a {}, b {};
    // A failed stat counts as a changed file, so a missing file cannot pass for an untouched one.
    return ::stat(file.c_str(), &a) == 0 && ::stat(kept.c_str(), &b) == 0 && a.st_ino == b.st_ino;
  };
  Data::Settings::Speichern(*world);
  Data::Settings::Speichern(*world);
  EXPECT_TRUE(stillTheSameFile()) << "the file was replaced although nothing changed";

  // Now two values differ, so the next storing must replace the file. The volume was not touched
  // and has to come back as 1.
  Data::Settings::Sensitivity(*world) = 3.5f;
  Data::Settings::SetColourBlindCrew(*world, true);
  Data::Settings::Speichern(*world);
  EXPECT_FALSE(stillTheSameFile());
  reset("English");
  loadMenu();
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 3.5f);
  EXPECT_TRUE(Data::Settings::ColourBlindCrew(*world));
  EXPECT_EQ(Data::Settings::Volume(*world), 1.f);
}

// A value whose write failed is written at the next storing moment, though it
// is the value in force by then.
TEST_F(StartUpTest, SettingsWhoseWriteFailedAreWrittenAtTheNextStoring) {
  loadMenu();
  const std::string file = data.file("settings.json");
  // The file must go first, because a directory cannot be created under a name that is taken.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // nothing can be renamed over it
  Data::Settings::Sensitivity(*world) = 3.5f;
  Data::Settings::Speichern(*world);
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Could not store the settings"));
  // The directory is empty, so a plain remove clears the way. No value changes before the second
  // storing: code that compares only with the last value it tried to store would skip the write,
  // and the 3.5 would be lost.
  std::filesystem::remove(file);
  Data::Settings::Speichern(*world);
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  reset("English");
  loadMenu();
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 3.5f);
}

TEST_F(StartUpTest, DamagedStoredSettingsGiveDefaultsAndAWarning) {
  // The text breaks off inside a string. The sensitivity of 4 stands complete before the break,
  // but a damaged file is dropped as a whole, so the default of 2 is expected below.
  writeRaw(data.file("settings.json"), "{\"Sensitivity\": 4.0, \"currlang\": \"ger");
  reset("German");
  // The warning is there before loadMenu, since the store is read when the world is built, not
  // when the loader runs.
  EXPECT_TRUE(capture->contains(qv::LogLevel::Warning, "damaged"));
  loadMenu();
  EXPECT_EQ(Data::Settings::Sensitivity(*world), 2.f);
  EXPECT_EQ(Stringtable::Language(*world), "German");  // from the device
  reset("English");
  EXPECT_EQ(world->settings().getString("currlang"), "german");  // the next write repaired the file
}

TEST(TwoWorlds, KeepTheirOwnTablesAndSettings) {
  TempFolder germanData, englishData;
  auto german = makeWorld(germanData.path(), "German");
  auto english = makeWorld(englishData.path(), "English");
  for (auto* w : {german.get(), english.get()}) {
    qv::SceneObject* o = w->createObject("Loader");
    auto loader = std::make_unique<Data::EinstellungenLaden>();
    // The list has to be filled in before the loader is awakened, because that is when it is used.
    // No frame runs in this test.
    loader->defaultLanguages = Data::EinstellungenLaden::BuiltInLanguageAssets(*w);
    w->awakeComponent(o->attach(std::move(loader), false));
  }
  Data::Settings::Sensitivity(*german) = 7.f;
  EXPECT_EQ(Stringtable::MainMenu(*german).Host(), "Verräter");
  EXPECT_EQ(Stringtable::MainMenu(*english).Host(), "Traitor");
  // The built-in table and the shipped German one. The English device finds no table under its own
  // name, so that world falls back to the built-in table and stores "default".
  EXPECT_EQ(Stringtable::Languages(*german).size(), 2u);
  EXPECT_EQ(Data::Settings::Sensitivity(*english), 2.f);
  EXPECT_EQ(german->settings().getString("currlang"), "german");
  EXPECT_EQ(english->settings().getString("currlang"), "default");

  // A fresh world has not run its start-up step, whatever the others did.
  TempFolder thirdData;
  auto third = makeWorld(thirdData.path(), "German");
  EXPECT_FALSE(Data::EinstellungenLaden::bereitsGeladen(*third));
  EXPECT_EQ(Stringtable::Language(*third), "default");
}

TEST(LanguagesTool, ListsTheLanguagesAndMarksTheCurrentOne) {
  TempFolder data;
  auto world = makeWorld(data.path(), "German");
  auto capture = world->log().capture();
  writeRaw(data.file("settings.json"), "{}");
  std::filesystem::create_directories(data.file("localization"));
  // A broken file must not fail the tool: it still returns 0 and lists the rest, and the error
  // goes to the log. It is also the only language file in the folder beforehand, so the tool has
  // to bring in the shipped German itself.
  writeRaw(data.file("localization/Broken.json"), "{ nope");
  std::ostringstream out;
  EXPECT_EQ(runLanguagesTool(*world, out), 0);
  const std::string text = out.str();
  EXPECT_NE(text.find("* german"), std::string::npos) << text;
  EXPECT_NE(text.find("(current)"), std::string::npos);
  // The two leading spaces stand where the current language has its "* ", so this also checks that
  // the built-in table is listed without the mark.
  EXPECT_NE(text.find("  default          version 2"), std::string::npos) << text;
  EXPECT_NE(text.find(data.file("localization")), std::string::npos);
  EXPECT_TRUE(capture->contains(qv::LogLevel::Error, "Error while loading language file " + data.file("localization/Broken.json")));
}

}  // namespace
}  // namespace loc_test
