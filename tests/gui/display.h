#pragma once
// A display for the gui tests: the one in DISPLAY, or else a private Xvfb
// started for this test binary (stopped when it exits). False, with the
// reason to print as the skip message, when neither can be had.
#include <string>

bool ensureTestDisplay(std::string& reason);

// A private Xvfb of that screen size, whatever DISPLAY says, for tests that
// move the pointer and press keys (never on a person's own screen). Its name
// (":N") is stopped when the test binary exits; "" with the reason when none
// can be started.
std::string startPrivateDisplay(int width, int height, std::string& reason);
