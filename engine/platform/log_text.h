#pragma once
// Text from outside the program (the network, files, the command line) made
// safe for a log line: what a line quotes can neither end it and forge a line
// of its own, nor send control sequences to a terminal, nor put bytes into the
// log file that are not text.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Enough of a name, key or reason to recognise it.
inline constexpr size_t kQuotedTextBytes = 48;

// The text in double quotes, with quotes, backslashes, control characters and
// every byte outside ASCII escaped ("\x0a"), cut after maxBytes bytes ("...").
// For short texts that came from outside: names, keys, reasons, methods.
std::string quoted(std::string_view text, size_t maxBytes = kQuotedTextBytes);

// The text with control characters (C0, DEL, C1) and bytes that are not
// well-formed UTF-8 escaped ("\x1b"); everything else, accented letters too,
// stays. The log applies it to every line it writes to the console and the file.
std::string printable(std::string_view text);

}  // namespace qv
