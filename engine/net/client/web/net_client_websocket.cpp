// The browser client's transport: the page's WebSocket, whatever the address.
#include "engine/net/client/net_client.h"
#include "engine/net/transport/web/websocket_transport.h"

namespace qv::net {

std::unique_ptr<NetClient> NetClient::overWebSocket(ClientSettings settings, Log* log) {
  WebSocketOptions options;
  options.maxMessageBytes = settings.maxMessageBytes;
  return std::make_unique<NetClient>(std::make_unique<BrowserWebSocketTransport>(options), settings, log);
}

std::unique_ptr<NetClient> NetClient::overPlatformTransport(ClientSettings settings, Log* log) {
  return overWebSocket(settings, log);
}

}  // namespace qv::net
