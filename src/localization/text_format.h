#pragma once
// Fills the numbered fields of a text: "{0}" takes the first value, "{1}" the
// second, and so on. A field with a format after a colon ("{1:D2}") pads a
// whole number to that many digits. Fields without a value, and braces that
// open no field, stay as written.
#include <string>
#include <string_view>
#include <vector>

std::string FormatText(std::string_view pattern, const std::vector<std::string>& values);
