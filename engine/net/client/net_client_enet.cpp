// The desktop client's transport: ENet over UDP.
#include "engine/net/client/net_client.h"
#include "engine/net/transport/enet_transport.h"

namespace qv::net {

std::unique_ptr<NetClient> NetClient::overEnet(ClientSettings settings, Log* log) {
  EnetOptions options = clientEnetOptions();
  options.bindAddress = settings.fromHost;
  options.maxPacketBytes = settings.maxMessageBytes;
  options.timeoutMs = uint32_t(settings.timeoutSeconds * 1000);
  auto transport = EnetTransport::create(options);
  if (!transport) return nullptr;
  return std::make_unique<NetClient>(std::move(transport), settings, log);
}

std::unique_ptr<NetClient> NetClient::overPlatformTransport(ClientSettings settings, Log* log) {
  return overEnet(settings, log);
}

}  // namespace qv::net
