#pragma once
// The one owner of a match's rules on a client: where the players' objects are
// created, how the match starts when both players are present, and how it
// ends. Entities ask it; it asks the crew, the connection and the display.
namespace qv {
class World;
}

class MatchController {
 public:
  explicit MatchController(qv::World& world);

  // The world's controller, made on first use (the game world makes it at once).
  static MatchController& of(qv::World& world);

 private:
  qv::World& world_;
};
