// Sessions that ask for ENet by name (the two-client match on loopback).
#include "engine/net/objects/network_session.h"

namespace qv {

NetworkSession::ClientFactory NetworkSession::enetFactory(net::ClientSettings settings) {
  return [settings](Log& log) { return net::NetClient::overEnet(settings, &log); };
}

}  // namespace qv
