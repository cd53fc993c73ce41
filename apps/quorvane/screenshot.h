#pragma once
// quorvane --screenshot: renders a number of frames of a scene in a hidden
// window and writes the last one as a PNG.
#include <string>

struct ScreenshotOptions {
  std::string file;
  std::string scene;  // "" = the main menu
  std::string dataDir;
  std::string replayFile;  // "" = none; else the replay screen on it is drawn
  int frames = 30;
  int width = 1280;
  int height = 720;
  int crew = -1;  // crew to put on the station; -1 = twelve where there is a crew spawner
};

// The process exit code: 0 when the picture was written, 1 on a bad scene or
// write, 3 when no window could be had.
int runScreenshot(const ScreenshotOptions& options);
