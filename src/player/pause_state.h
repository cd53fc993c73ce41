#pragma once
// Whether the pause menu is open on this client. It stops the local player's
// controller, not the match.
namespace qv {
class World;
}

struct PauseState {
  bool Aktiv = false;

  static PauseState& of(qv::World& world);
};
