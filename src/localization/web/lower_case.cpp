// Unicode case mapping by the browser's own (String.prototype.toLowerCase is
// locale-neutral full case mapping, as ICU's root locale on the desktop).
#include <emscripten.h>

#include <cstdlib>
#include <memory>

#include "src/localization/localization_state.h"

namespace {

EM_JS(char*, lowerCaseInBrowser, (const char* text, int size), {
  return stringToNewUTF8(UTF8ToString(text, size).toLowerCase());
});

}  // namespace

std::string toLowerCase(std::string_view text) {
  std::string copy(text);  // UTF8ToString stops at a NUL; the text ends where its size says
  std::unique_ptr<char, decltype(&std::free)> lowered(lowerCaseInBrowser(copy.c_str(), int(copy.size())), &std::free);
  return lowered ? std::string(lowered.get()) : std::string(text);
}
