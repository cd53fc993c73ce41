#pragma once
// A display for the gui tests: the one in DISPLAY, or else a private Xvfb
// started for this test binary (stopped when it exits). False, with the
// reason to print as the skip message, when neither can be had.
#include <string>

bool ensureTestDisplay(std::string& reason);
