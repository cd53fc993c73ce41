#pragma once
// A whole match in one process: the networking service and two headless
// clients, the traitor hosting and the security joining, each played by an
// autopilot, stepped in turn at fixed frames (as fast as the machine goes, or
// paced to real time). Used by quorvane-sim, its benchmark and the match tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/net/transport/memory_transport.h"
#include "engine/platform/log.h"
#include "service/settings.h"
#include "src/autopilot/plan.h"

namespace qv {
class World;
}
namespace qv::net {
class Service;
class TrafficRecorder;
}
class Autopilot;
class ClientDriver;
class GameplaySettings;

// Mixed: the traitor over ENet, the security over WebSocket, through one service.
enum class MatchTransport { Memory, Enet, WebSocket, Mixed };

struct TwoClientMatchOptions {
  uint64_t seed = 1;
  std::shared_ptr<const GameplaySettings> rules;  // null = the public default
  std::string key;                                // "" = a public game joined at random
  PlanKind traitorPlan = PlanKind::Idle;
  PlanKind securityPlan = PlanKind::Idle;
  MatchTransport transport = MatchTransport::Memory;
  bool realtime = false;
  // Nobody draws the two clients' worlds (quorvane-sim, its benchmark): their
  // crew's arms and legs are left unposed; hips, spine and head are posed as ever.
  bool undrawn = false;
  double maxSeconds = 0;  // simulated seconds the whole run may take at most; 0 = no cap
  // With the in-memory transport: what the network does to messages on every link.
  qv::net::LinkFaults faults;
  // What the service allows.
  qv::net::ServiceSettings service;
  std::string dataFolder;    // "" = a folder below the system's temporary folder
  std::string assetsFolder;  // "" = the build's assets
  // Counts what each client sends, in simulated seconds (in-memory transport
  // only); null: nothing is counted. It must outlive the match.
  qv::net::TrafficRecorder* traffic = nullptr;
  // Cuts one client's network (over any transport): from at
  // seconds after its match clock showed, for seconds; nothing passes either
  // way meanwhile and each end notices by its own silence.
  struct NetworkDrop {
    bool traitorSide = true;
    double at = 0;
    double seconds = 0;
  };
  std::optional<NetworkDrop> drop;
  // Every log line of any client ("traitor", "security" or "spectator"), as it is written.
  std::function<void(const char* client, const qv::LogLine& line)> onLog;
  // A third client watches as a spectator, entering by the key this many
  // simulated seconds after the match started (the rules must allow
  // spectators); below 0: none.
  double spectatorArrives = -1;
};

// What the replay recorder of a client holds after the match.
struct ReplaySummary {
  bool present = false;  // a recorder was found
  int length = 0;        // lastUpdateTime
  int samples = 0;
  std::vector<std::string> movables;                        // kind names by tracking index
  std::vector<std::tuple<float, int, bool>> accusations;    // time, index, success
  std::vector<int> uploadWarnings;
  std::vector<std::pair<float, std::string>> colorChanges;  // time, colour name
};

struct ClientOutcome {
  std::string resultText;  // of "TextGewonnen" when the match ended
  int endMessages = 0;     // "RpcEndGame" calls handled
  std::string scene;       // the active scene at the end of the run
  ReplaySummary replay;
};

struct TwoClientMatchResult {
  bool ended = false;          // a result was shown on both clients
  bool reachedReplay = false;  // both clients left the station for the replay
  std::string error;           // why the run failed; "" when it did not
  std::string winner;          // "traitor" | "security" | "" (unknown)
  std::string reason;          // the string-table key of the end
  double elapsed = 0;          // match seconds from the start to the end
  float uploaded = 0;
  int wrongAccusations = 0;
  // Times the security's plan was told who the traitor is (only the test plans are).
  int securityToldTraitor = 0;
  ClientOutcome traitor, security;
  // With a spectator: what it saw (its uploaded amount at its end).
  std::optional<ClientOutcome> spectator;
  float spectatorUploaded = 0;
  bool ok() const { return ended && reachedReplay && error.empty(); }
};

class TwoClientMatch {
 public:
  explicit TwoClientMatch(TwoClientMatchOptions options);
  ~TwoClientMatch();
  TwoClientMatch(const TwoClientMatch&) = delete;
  TwoClientMatch& operator=(const TwoClientMatch&) = delete;

  qv::World& traitor();
  qv::World& security();
  Autopilot& traitorPilot();
  Autopilot& securityPilot();
  // The spectator's world once it has arrived, else null.
  qv::World* spectator();
  const qv::net::Service& service() const;

  // One frame of the service and of both clients.
  void step();
  // Steps until pred holds (true) or maxSeconds of simulated time pass (false).
  bool runUntil(const std::function<bool()>& pred, double maxSeconds);
  // Steps until both players are in the station and the match shows its clock.
  bool startMatch();
  // Plays to the end: the match over, both clients in the replay scene. Fails
  // when nothing ends within the time limit plus a minute.
  TwoClientMatchResult play();

  // Simulated seconds since the run began.
  double now() const;
  // Frames stepped, and the wall seconds each client's frames took in all.
  long frames() const;
  double frameSeconds(bool traitorSide) const;

  static const char* sideName(bool traitorSide) { return traitorSide ? "traitor" : "security"; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The winner and the reason key that a result text names, by the current
// string table of world; empty when the text names none.
std::pair<std::string, std::string> readResultText(qv::World& world, const std::string& resultText);
// The recording of the recorder on "ReplayManager" (present false when there is none).
ReplaySummary readReplay(qv::World& world);
