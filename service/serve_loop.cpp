/*
 * Drives a service on the calling thread. The two entry points differ only in what they sleep on,
 * a doorbell or the ENet transport, and share one loop of wait, tick and poll until a stop is
 * requested.
 */
#include "service/serve_loop.h"

#include "engine/net/transport/doorbell.h"
#include "engine/net/transport/sharded_enet_transport.h"
#include "service/service.h"

namespace qv::net {

namespace {
// Also how late a stop request or a silent connection may be noticed.
constexpr uint32_t kIdleWaitMs = 20;

void serveWith(Service& service, const std::function<void()>& wait, const std::function<bool()>& stopRequested,
               const std::function<double()>& clockSeconds) {
  while (!stopRequested()) {
    wait();
    // The time moves on first, so limits and timestamps used in poll() go by the current clock.
    service.tick(clockSeconds());
    service.poll();
  }
}
}  // namespace

void serveUntilStopped(Service& service, Doorbell& doorbell, const std::function<bool()>& stopRequested,
                       const std::function<double()>& clockSeconds) {
  serveWith(service, [&] { doorbell.wait(kIdleWaitMs); }, stopRequested, clockSeconds);
}

void serveOverEnet(Service& service, ShardedEnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds) {
  serveWith(service, [&] { transport.wait(kIdleWaitMs); }, stopRequested, clockSeconds);
}

}  // namespace qv::net
