#pragma once
// The client in a window: the main menu first, then whatever the game loads,
// drawn each frame on top of the fixed-step simulation, until the window
// closes or the game quits.
#include <string>

class PracticeMatch;

struct WindowClientOptions {
  std::string dataDir;
  std::string server;  // HOST:PORT of the networking service; "" = the stored choice, else the default
  std::string replayFile;  // "" = none; else the replay screen opens on it
  std::string autopilot;   // "" = none; else an AI player of that plan plays each match the menu starts
  // "" = the AI player holds the named controls; else its hands are on the
  // keyboard and mouse, written to this file as xdotool commands.
  std::string autopilotKeys;
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  // Practice: the opponent and the service run in this process, stepped before each frame.
  PracticeMatch* practice = nullptr;
};

// The process exit code: 0 after a normal end, 3 when no window could be had.
int runWindowClient(const WindowClientOptions& options);

// What to tell a player whose machine gave no window.
std::string noWindowMessage(const std::string& reason);
