#include "service/serve_loop.h"

#include "engine/net/transport/sharded_enet_transport.h"
#include "service/service.h"

namespace qv::net {

void serveOverEnet(Service& service, ShardedEnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds) {
  // Also how late a stop request or a silent connection may be noticed.
  constexpr uint32_t kIdleWaitMs = 20;
  while (!stopRequested()) {
    transport.wait(kIdleWaitMs);
    service.tick(clockSeconds());
    service.poll();
  }
}

}  // namespace qv::net
