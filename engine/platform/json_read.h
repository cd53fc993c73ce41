#pragma once
// Every JSON document that comes from outside the program (rules, stored
// settings, language files, replays, scenes and templates) is parsed here. The
// nesting of arrays and objects is bounded while the text is read, before any
// code walks the document: copying, comparing, dumping and merging a document
// recurse once per level, so a small file nested a hundred thousand deep would
// otherwise overflow the stack.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv {

// Far deeper than any of our files (a scene nests objects about 20 levels).
inline constexpr int kMaxJsonDepth = 64;

// The document, or a discarded value (is_discarded()) when the text is not
// JSON or nests deeper than maxDepth arrays and objects; error, if given, then
// says which.
nlohmann::json parseJson(std::string_view text, std::string* error = nullptr, int maxDepth = kMaxJsonDepth);

}  // namespace qv
