// The desktop client's transport: ENet over UDP.
#include "engine/net/client/net_client.h"
#include "engine/net/transport/enet_transport.h"

namespace qv::net {

std::unique_ptr<ClientTransport> NetClient::enetTransport(const ClientSettings& settings) {
  // Two peers: one may still be saying goodbye to a node while moving to another.
  EnetOptions options = clientEnetOptions(2);
  options.bindAddress = settings.fromHost;
  options.maxPacketBytes = settings.maxMessageBytes;
  options.timeoutMs = uint32_t(settings.timeoutSeconds * 1000);
  return EnetTransport::create(options);
}

std::unique_ptr<NetClient> NetClient::overEnet(ClientSettings settings, Log* log) {
  auto transport = enetTransport(settings);
  if (!transport) return nullptr;
  return std::make_unique<NetClient>(std::move(transport), settings, log);
}

std::unique_ptr<NetClient> NetClient::overPlatformTransport(ClientSettings settings, Log* log) {
  return overEnet(settings, log);
}

}  // namespace qv::net
