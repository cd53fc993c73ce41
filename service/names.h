#pragma once
// Checks for the texts a client gives the service to keep and pass on: room
// names, property keys, game versions, method and template names.
#include <cstddef>
#include <string_view>

namespace qv::net {

// Why text is not acceptable as a name; empty when it is. A name is valid
// UTF-8 (no overlong forms, no surrogates), holds no control character (C0,
// DEL, C1) and has at most maxBytes bytes; allowEmpty says whether "" is one.
std::string_view nameProblem(std::string_view text, size_t maxBytes, bool allowEmpty = false);

}  // namespace qv::net
