/*
 * Gives each localization test a fresh world that keeps its files in a temporary folder and its
 * log in memory, so tests can assert on exact log lines. SetUp goes through reset, which a test
 * can call again with another device language; files written with writeLanguage stay in the folder
 * across that call.
 */
#pragma once
// A world with its own data folder and a quiet, captured log.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "src/localization/register.h"
#include "tests/platform/temp_folder.h"

namespace loc_test {

using qv::testing_support::readAll;
using qv::testing_support::TempFolder;
using qv::testing_support::writeRaw;

inline std::unique_ptr<qv::World> makeWorld(const std::string& dataFolder, const std::string& deviceLanguage,
                                            std::shared_ptr<qv::LogCapture> capture = nullptr) {
  qv::WorldOptions o;
  o.platform.capture = std::move(capture);
  o.platform.dataFolder = dataFolder;
  o.platform.deviceLanguage = deviceLanguage;
  o.platform.logToConsole = false;
  o.platform.logToFile = false;
  o.assetsFolder = std::string(QV_SOURCE_DIR) + "/assets";
  auto world = std::make_unique<qv::World>(o);
  registerLocalizationComponents(world->registry());
  return world;
}

// A language file's text.
inline std::string languageFile(const nlohmann::json& members) { return members.dump(2); }

class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override { reset("English"); }
  void reset(const std::string& deviceLanguage) {
    // The old world goes first; otherwise it would still be alive on the same folder while
    // makeWorld builds the next one.
    world.reset();
    capture = std::make_shared<qv::LogCapture>();
    world = makeWorld(data.path(), deviceLanguage, capture);
  }
  std::string languageFolder() const { return data.file("localization"); }
  std::string writeLanguage(const std::string& name, const std::string& text) {
    std::filesystem::create_directories(languageFolder());
    const std::string path = languageFolder() + "/" + name;
    writeRaw(path, text);
    return path;
  }

  // Declared before the world and so destroyed after it, since members go in reverse order.
  TempFolder data;
  std::unique_ptr<qv::World> world;
  std::shared_ptr<qv::LogCapture> capture;
};

}  // namespace loc_test
