// Unicode case mapping by ICU, alone in its file: a build without ICU (the
// browser's) supplies this one function in its own way.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "src/localization/localization_state.h"

std::string toLowerCase(std::string_view text) {
  // Full Unicode case mapping, locale-neutral: "ÉLVISH" is "élvish" on every
  // device, whatever its own language.
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}
