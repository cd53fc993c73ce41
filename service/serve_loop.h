#pragma once
// Runs a service over ENet until told to stop: while there is traffic, one
// turn every `turn` (reading everything that came, answering, one flush), so
// many messages share a pass over the peers; while idle, it sleeps until the
// first datagram.
#include <chrono>
#include <functional>

namespace qv::net {

class Service;
class EnetTransport;

void serveOverEnet(Service& service, EnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds,
                   std::chrono::microseconds turn = std::chrono::microseconds(1000));

}  // namespace qv::net
