#pragma once
// Runs a service until told to stop. Its transports read and write their
// sockets on threads of their own and ring one doorbell when they hand over
// events; this thread, the service's core, wakes on it, handles all of them,
// and hands back what it sent in one go.
#include <functional>

namespace qv::net {

class Doorbell;
class Service;
class ShardedEnetTransport;

void serveUntilStopped(Service& service, Doorbell& doorbell, const std::function<bool()>& stopRequested,
                       const std::function<double()>& clockSeconds);

// The service over ENet alone.
void serveOverEnet(Service& service, ShardedEnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds);

}  // namespace qv::net
