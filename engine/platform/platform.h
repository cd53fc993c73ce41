#pragma once
// What a world needs of the machine: the per-user data folder, stored settings,
// the device language, the application version, opening an address, quitting.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform/log.h"
#include "engine/platform/settings_store.h"

namespace qv {

// $XDG_DATA_HOME/quorvane, else ~/.local/share/quorvane; an override wins.
// In the browser, the folder that IndexedDB keeps ("/data").
std::string defaultDataFolder();
// The same rule on given values: an XDG_DATA_HOME that is empty or relative is
// ignored; without a home folder the account's home from the user database is used.
std::string dataFolderFrom(std::string_view xdgDataHome, std::string_view home);

// The name a device language gets when its locale code is not one we know. No
// language file names it, so such a device gets the built-in texts.
inline constexpr const char* kUnknownLanguage = "Unknown";

// The device language as its English name ("German", "English"), from the
// locale environment (the first set of LC_ALL, LC_MESSAGES, LANG), in the
// browser from its language (navigator.language). "C", "POSIX" and no setting
// give "English"; a code we do not know gives kUnknownLanguage.
std::string deviceLanguageFromEnvironment();
std::string deviceLanguageFrom(std::string_view lcAll, std::string_view lcMessages, std::string_view lang);

// Maps a locale code such as "de_DE.UTF-8" or "pt" to an English language name;
// "" for an unknown code.
std::string languageNameForLocale(const std::string& locale);

std::string applicationVersion();  // the project version, e.g. "0.1.0"

// Whether the program offers to quit, chosen by the build: a desktop program
// does; a page in a browser (like an app on a phone) is closed by the system.
#ifdef __EMSCRIPTEN__
inline constexpr bool kPlatformOffersQuit = false;
#else
inline constexpr bool kPlatformOffersQuit = true;
#endif

// Hands an address that passed the checks to the machine: the desktop's
// opener program (a name looked up in PATH, or a path), in the browser a new
// tab. False with the reason.
bool launchAddress(const std::string& openProgram, const std::string& url, std::string& why);

struct PlatformOptions {
  std::string dataFolder;        // "" = defaultDataFolder()
  std::string deviceLanguage;    // "" = from the environment
  std::string logTag;
  bool logToConsole = true;
  bool logToFile = true;
  bool persistentSettings = true;  // false: settings kept in memory only
  std::shared_ptr<LogCapture> capture;  // attached before anything is logged (tests)
};

class Platform {
 public:
  // The data folder is created here; the log goes to "quorvane.log" and the
  // stored settings to "settings.json" in it.
  explicit Platform(PlatformOptions options = {});

  const std::string& dataFolder() const { return dataFolder_; }
  Log& log() { return *log_; }
  SettingsStore& settings() { return *settings_; }
  const std::string& deviceLanguage() const { return deviceLanguage_; }
  void setDeviceLanguage(std::string name) { deviceLanguage_ = std::move(name); }
  std::string version() const { return applicationVersion(); }

  // Opens an address in the browser (xdg-open; a new tab in the browser
  // build); the address is passed as one argument, never through a shell. Only http, https and mailto addresses are
  // opened. Returns false when it could not start.
  bool openAddress(const std::string& url);
  // Tests replace the opener to see what would be opened.
  std::function<bool(const std::string&)> opener;
  // The program that opens addresses: a name looked up in PATH, or a path.
  std::string openProgram = "xdg-open";

  bool offersQuit() const { return offersQuit_; }
  void setOffersQuit(bool offers) { offersQuit_ = offers; }  // tests of the other build
  void quit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

 private:
  std::string dataFolder_;
  std::string deviceLanguage_;
  std::unique_ptr<Log> log_;
  std::unique_ptr<SettingsStore> settings_;
  bool quitRequested_ = false;
  bool offersQuit_ = kPlatformOffersQuit;
};

}  // namespace qv
