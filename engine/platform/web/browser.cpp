// The browser's side of the platform: its language, a data folder that
// IndexedDB keeps, addresses opened in a new tab.
#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "engine/platform/platform.h"
#include "engine/platform/storage.h"

namespace qv {

namespace {

// navigator.language ("de-DE"), or "" where the browser gives none.
EM_JS(char*, browserLanguageCode, (), {
  var code = (typeof navigator !== 'undefined' && navigator.language) ? navigator.language : '';
  return stringToNewUTF8(code);
});

// With noopener the browser returns no window even when the tab opened;
// only a thrown error (an address it refuses) is a failure.
EM_JS(int, openInNewTab, (const char* url), {
  try {
    window.open(UTF8ToString(url), '_blank', 'noopener');
    return 1;
  } catch (e) {
    return 0;
  }
});

// One copy to IndexedDB at a time; a write during a copy asks for one more.
// Module.qvStorageSynced, where the page sets it, hears of each copy.
EM_JS(void, syncDataFolder, (), {
  var state = Module.qvStorage || (Module.qvStorage = {busy: false, again: false});
  if (state.busy) { state.again = true; return; }
  state.busy = true;
  FS.syncfs(false, function (error) {
    if (error) console.error('Quorvane: the data folder could not be stored in IndexedDB: ' + error);
    state.busy = false;
    if (Module.qvStorageSynced) Module.qvStorageSynced(!error);
    if (state.again) { state.again = false; _qvSyncDataFolderAgain(); }
  });
});

}  // namespace

std::string defaultDataFolder() { return "/data"; }

std::string deviceLanguageFromEnvironment() {
  std::unique_ptr<char, decltype(&std::free)> code(browserLanguageCode(), &std::free);
  return deviceLanguageFrom("", "", code ? code.get() : "");
}

bool launchAddress(const std::string&, const std::string& url, std::string& why) {
  if (openInNewTab(url.c_str())) return true;
  why = "the browser refused to open it";
  return false;
}

void flushStorage() { syncDataFolder(); }

}  // namespace qv

extern "C" EMSCRIPTEN_KEEPALIVE void qvSyncDataFolderAgain() { qv::flushStorage(); }
