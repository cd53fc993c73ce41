#pragma once
// Runs a service over ENet until told to stop. The transport's shards read and
// write the sockets on their own threads; this thread, the service's core,
// wakes when they hand over events, handles all of them, and hands back what
// it sent in one go.
#include <functional>

namespace qv::net {

class Service;
class ShardedEnetTransport;

void serveOverEnet(Service& service, ShardedEnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds);

}  // namespace qv::net
