#pragma once
// File operations of the per-user data folder that must not lose data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Replaces path with content so that a crash at any moment leaves either the
// old file or the new one, never a mix: the content goes to a new file in the
// same folder, is flushed to the disk, and is renamed over path. On failure the
// new file is removed, path is untouched and error (if given) says why.
bool writeFileAtomically(const std::string& path, std::string_view content, std::string* error = nullptr);

// True for the temporary file that writeFileAtomically keeps beside path while
// it writes ("<path>.tmp-XXXXXX"): another process listing the folder at that
// moment must not take it for a file of its own.
bool isAtomicWriteTemporary(std::string_view path);

enum class ReadResult { Ok, Missing, TooLarge, Failed };

// Reads a whole file of at most maxBytes bytes into out.
ReadResult readFile(const std::string& path, size_t maxBytes, std::string& out, std::string* error = nullptr);

// True when text is well-formed UTF-8 (no overlong forms, no surrogates).
bool isValidUtf8(std::string_view text);
// The length of the well-formed UTF-8 sequence that starts at byte i (its code
// point in codePoint), or 0 when none starts there.
size_t utf8SequenceAt(std::string_view text, size_t i, uint32_t* codePoint = nullptr);

}  // namespace qv
