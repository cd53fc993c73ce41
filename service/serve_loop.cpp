#include "service/serve_loop.h"

#include <thread>

#include "engine/net/transport/enet_transport.h"
#include "service/service.h"

namespace qv::net {

void serveOverEnet(Service& service, EnetTransport& transport, const std::function<bool()>& stopRequested,
                   const std::function<double()>& clockSeconds, std::chrono::microseconds turn) {
  constexpr uint32_t kIdleWaitMs = 20;  // also how late a stop request may be noticed
  using Clock = std::chrono::steady_clock;
  bool busy = false;
  auto next = Clock::now();
  while (!stopRequested()) {
    if (busy) std::this_thread::sleep_until(next);
    else transport.wait(kIdleWaitMs);
    next = Clock::now() + turn;
    service.tick(clockSeconds());
    busy = service.poll() > 0;
  }
}

}  // namespace qv::net
