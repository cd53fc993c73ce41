#pragma once
// What the match shows of a connection that is coming back: this client's own
// (it reconnects, the match goes on meanwhile) or the other player's. Set by
// the connection manager from the service's events, read by the display.
#include <cstdint>

namespace qv {
class World;
}

struct ConnectionNotice {
  enum class Kind : uint8_t { None, Reconnecting, OtherReconnecting };
  Kind kind = Kind::None;

  static ConnectionNotice& of(qv::World& world);
};
