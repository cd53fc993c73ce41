// The desktop's WebSocket client (Boost.Beast), for services reached by "ws://".
#include "engine/net/client/net_client.h"
#include "engine/net/transport/websocket/websocket_client.h"

namespace qv::net {

std::unique_ptr<NetClient> NetClient::overWebSocket(ClientSettings settings, Log* log) {
  WebSocketClientOptions options;
  options.bindAddress = settings.fromHost;
  options.maxMessageBytes = settings.maxMessageBytes;
  return std::make_unique<NetClient>(std::make_unique<WebSocketClientTransport>(options), settings, log);
}

}  // namespace qv::net
