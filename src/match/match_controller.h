#pragma once
// The one owner of a match's rules on a client: where the players' objects are
// created, how the match starts when both players are present, and how it
// ends. Entities ask it; it asks the crew, the connection and the display.
#include <string>

namespace qv {
class SceneObject;
class World;
}
class SpielerNetworkSetup;

class MatchController {
 public:
  explicit MatchController(qv::World& world);

  // The world's controller, made on first use (the game world makes it at once).
  static MatchController& of(qv::World& world);

  // The other player's object has arrived and the local player is set up:
  // start the clock, let the master create the crew, give both players their
  // roles and enable the local player. Once a match: a further player object
  // (another copy from the other client) starts nothing.
  void StartMatch(SpielerNetworkSetup& remote);
  // A spectator's: both players are there. Gives both their roles (the
  // master client's player is the traitor), shows the display and starts the
  // replay; the clock and the crew come from the master client.
  void WatchMatch();
  // This client's match state has ended the match: the end goes to both
  // clients (a spectator's ends only here).
  void EndMatch(bool traitorWon, const std::string& reason);
  // A spectator's match has ended (by its own match state or a player's end
  // message, whichever came first): the result shows, and the spectator goes
  // to the replay as the players leave.
  void EndWatched(bool traitorWon, const std::string& reason);
  // The display hands its touch-screen interact button to the local player's driver.
  void handInteractButton();

  // What this client saw of the end, for tools and tests.
  struct Outcome {
    int endMessages = 0;  // "RpcEndGame" calls received
    bool ended = false;   // the first end message was handled in full
    bool traitorWon = false;
    std::string reason;
  };
  const Outcome& outcome() const { return outcome_; }
  void countEndMessage() { ++outcome_.endMessages; }
  void noteResult(bool traitorWon, const std::string& reason);
  // A new station scene brings a new match.
  void reset() {
    outcome_ = {};
    started_ = false;
    extraArrivals_ = 0;
  }

 private:
  qv::World& world_;
  Outcome outcome_;
  bool started_ = false;
  int extraArrivals_ = 0;  // player objects that arrived after the start
  int loadedCallback_ = 0;
  int sessionListener_ = 0;
  void markForSpectator(qv::SceneObject& player, bool traitor);
};
