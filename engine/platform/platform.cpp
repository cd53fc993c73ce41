/*
 * Finds the per-user data folder and the device language, and builds the log and the settings
 * store on top of them. The functions ending in From work on values passed in, so the rules can be
 * tried without changing the environment. The constructor goes from folder to log to settings,
 * because each step may have to report trouble through the one before or needs its path. Addresses
 * pass a check here before an opener sees them.
 */
#include "engine/platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <utility>

#ifndef QV_VERSION
// Used when the build defines no version of its own.
#define QV_VERSION "0.0.0"
#endif

namespace qv {

namespace {

constexpr const char* kAppFolder = "quorvane";

// ISO 639-1 codes (and the few 639-2 codes that locales use) to English names.
constexpr std::pair<const char*, const char*> kLanguageNames[] = {
    {"af", "Afrikaans"}, {"am", "Amharic"},    {"ar", "Arabic"},      {"az", "Azerbaijani"},
    {"be", "Belarusian"}, {"bg", "Bulgarian"}, {"bn", "Bengali"},     {"bs", "Bosnian"},
    {"ca", "Catalan"},   {"cs", "Czech"},      {"cy", "Welsh"},       {"da", "Danish"},
    {"de", "German"},    {"el", "Greek"},      {"en", "English"},     {"eo", "Esperanto"},
    {"es", "Spanish"},   {"et", "Estonian"},   {"eu", "Basque"},      {"fa", "Persian"},
    {"fi", "Finnish"},   {"fil", "Filipino"},  {"fo", "Faroese"},     {"fr", "French"},
    {"ga", "Irish"},     {"gl", "Galician"},   {"gu", "Gujarati"},    {"he", "Hebrew"},
    {"hi", "Hindi"},     {"hr", "Croatian"},   {"hu", "Hungarian"},   {"hy", "Armenian"},
    {"id", "Indonesian"}, {"is", "Icelandic"}, {"it", "Italian"},     {"iw", "Hebrew"},
    {"ja", "Japanese"},  {"ka", "Georgian"},   {"kk", "Kazakh"},      {"km", "Khmer"},
    {"kn", "Kannada"},   {"ko", "Korean"},     {"ky", "Kyrgyz"},      {"lb", "Luxembourgish"},
    {"lo", "Lao"},       {"lt", "Lithuanian"}, {"lv", "Latvian"},     {"mk", "Macedonian"},
    {"ml", "Malayalam"}, {"mn", "Mongolian"},  {"mr", "Marathi"},     {"ms", "Malay"},
    {"mt", "Maltese"},   {"my", "Burmese"},    {"nb", "Norwegian"},   {"ne", "Nepali"},
    {"nl", "Dutch"},     {"nn", "Norwegian"},  {"no", "Norwegian"},   {"pa", "Punjabi"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},    {"ru", "Russian"},
    {"si", "Sinhala"},   {"sk", "Slovak"},     {"sl", "Slovenian"},   {"sq", "Albanian"},
    {"sr", "Serbian"},   {"sv", "Swedish"},    {"sw", "Swahili"},     {"ta", "Tamil"},
    {"te", "Telugu"},    {"th", "Thai"},       {"tl", "Filipino"},    {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"ur", "Urdu"},       {"uz", "Uzbek"},       {"vi", "Vietnamese"},
    {"zh", "Chinese"},   {"zu", "Zulu"},
};

bool startsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// Addresses come from settings and scene data; only web and mail addresses are
// handed to the desktop, so that no file or program can be opened this way.
bool isOpenableAddress(const std::string& url) {
  // Besides overlong addresses, control characters are refused, line breaks and NUL included.
  if (url.size() > 8192) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return false;
  return startsWithNoCase(url, "https://") || startsWithNoCase(url, "http://") || startsWithNoCase(url, "mailto:");
}

}  // namespace

// "/srv/data" gives "/srv/data/quorvane"; a relative "data" is passed over, and the home "/home/a"
// then gives "/home/a/.local/share/quorvane".
std::string dataFolderFrom(std::string_view xdgDataHome, std::string_view home) {
  namespace fs = std::filesystem;
  // Relative values are invalid by the XDG rules and would depend on the working folder.
  if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return (fs::path(xdgDataHome) / kAppFolder).string();
  std::string homeFolder(home);
  if (homeFolder.empty()) {
    // The account may have no entry in the user database, so both the record and its folder are
    // checked.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) homeFolder = pw->pw_dir;
  }
  // Last resort: a path relative to the working folder.
  if (homeFolder.empty()) homeFolder = ".";
  return (fs::path(homeFolder) / ".local" / "share" / kAppFolder).string();
}

std::string languageNameForLocale(const std::string& locale) {
  // "de_DE.UTF-8@euro", "pt-BR", "zh": the language is the leading letters.
  std::string code;
  for (char ch : locale) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) break;
    code += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  // The size test comes first, so the index is only used when a character follows the letters.
  // "de_DE" stops at "_" and yields "de"; "de1" stops at a digit, which is no separator, and
  // yields "".
  const bool ends = code.size() == locale.size() || std::string_view("_.@-").find(locale[code.size()]) != std::string_view::npos;
  if (code.empty() || !ends) return {};
  if (code == "c" || code == "posix") return "English";
  // Whole codes are compared, so "fil" is not taken for "fi".
  for (const auto& [iso, name] : kLanguageNames)
    if (code == iso) return name;
  return {};
}

std::string deviceLanguageFrom(std::string_view lcAll, std::string_view lcMessages, std::string_view lang) {
  // The first value that is set decides even when its code is unknown: "xx" in LC_ALL with "de" in
  // LANG gives kUnknownLanguage, not German.
  std::string_view chosen = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
  if (chosen.empty()) return "English";
  std::string name = languageNameForLocale(std::string(chosen));
  return name.empty() ? kUnknownLanguage : name;
}

std::string applicationVersion() { return QV_VERSION; }

Platform::Platform(PlatformOptions options) {
  dataFolder_ = options.dataFolder.empty() ? defaultDataFolder() : options.dataFolder;
  deviceLanguage_ = options.deviceLanguage.empty() ? deviceLanguageFromEnvironment() : options.deviceLanguage;

  std::error_code ec;
  // The error_code form reports failure without throwing. Its return value is no help, as it is
  // also false for a folder that already exists, hence the test below.
  std::filesystem::create_directories(dataFolder_, ec);
  const bool folderReady = !ec && std::filesystem::is_directory(dataFolder_);

  // Starts without a file, so that a capture is attached before setFile() or the folder check can
  // log a warning.
  log_ = std::make_unique<Log>(options.logTag, "", options.logToConsole);
  if (options.capture) log_->attachCapture(options.capture);
  if (!folderReady)
    log_->warning("Could not create the data folder " + dataFolder_ + (ec ? ": " + ec.message() : std::string()));
  if (options.logToFile && folderReady) log_->setFile(dataFolder_ + "/quorvane.log");
  // The store loads in its constructor and may warn at once, so the log must exist by now. It
  // keeps a plain pointer to the log, which outlives it because log_ is declared before settings_
  // and so is destroyed after it.
  settings_ = std::make_unique<SettingsStore>(options.persistentSettings ? dataFolder_ + "/settings.json" : "",
                                              log_.get());
}

bool Platform::openAddress(const std::string& url) {
  if (!isOpenableAddress(url)) {
    log_->error("Refused to open the address \"" + url + "\": only http, https and mailto addresses are opened");
    return false;
  }
  // A replaced opener sees only addresses that passed the check; its result is returned as it is,
  // with no line logged on failure.
  if (opener) return opener(url);

  std::string why;
  if (launchAddress(openProgram, url, why)) return true;
  log_->error("Could not open " + url + ": " + why);
  return false;
}

}  // namespace qv
