#pragma once
// The client without a window: connects, hosts or joins, plays the station's
// networked part in real time and logs to the console, until the match ends,
// a time limit passes, or the process is asked to stop (SIGINT, SIGTERM).
#include <string>

struct HeadlessClientOptions {
  std::string server;       // --server host:port; "" = the stored choice, else localhost:7777
  bool host = false;        // --host: a public game with the default rules
  bool join = false;        // --join [KEY]
  std::string joinKey;      // "" = a random public game
  std::string dataDir;      // --data-dir
  std::string assetsDir;    // "" = the build's assets
  std::string gameVersion;  // "" = the game's own
  double maxSeconds = 0;    // 0 = no limit
  unsigned long long seed = 0;  // 0 = from the clock
};

// The process exit code: 0 when the run ended normally (match over, stopped,
// time up), 1 on an error the player would have seen.
int runHeadlessClient(const HeadlessClientOptions& options);
