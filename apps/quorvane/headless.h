#pragma once
// The client without a window: connects, hosts or joins, plays the station's
// networked part in real time and logs to the console, until the match ends,
// a time limit passes, or the process is asked to stop (SIGINT, SIGTERM).
#include <string>

struct HeadlessClientOptions {
  std::string server;       // --server host:port; "" = the stored choice, else localhost:7777
  bool host = false;        // --host [KEY]: a public game, or a private one under KEY
  bool join = false;        // --join [KEY]
  bool watch = false;       // --spectate KEY (in joinKey): a spectator of that game
  std::string joinKey;      // "" = a random public game (or, hosting, a public game)
  std::string rulesFile;    // --rules FILE: the hosted game's rules; "" = the default rules
  std::string autopilot;    // --autopilot PLAN: an AI player plays this side; "" = nobody plays
  std::string dataDir;      // --data-dir
  std::string assetsDir;    // "" = the build's assets
  std::string gameVersion;  // "" = the game's own
  double maxSeconds = 0;    // 0 = no limit
  unsigned long long seed = 0;  // 0 = from the clock
};

// The process exit code: 0 when the run ended normally (match over, stopped,
// time up; with an autopilot or as a spectator: once in the replay scene after
// the match), 1 on
// an error the player would have seen, 2 on bad options (an unknown plan, a
// bad rules file).
int runHeadlessClient(const HeadlessClientOptions& options);
