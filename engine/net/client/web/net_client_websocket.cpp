// The browser client's transport: the page's WebSocket.
#include "engine/net/client/net_client.h"
#include "engine/net/transport/web/websocket_transport.h"

namespace qv::net {

std::unique_ptr<NetClient> NetClient::overPlatformTransport(ClientSettings settings, Log* log) {
  WebSocketOptions options;
  options.maxMessageBytes = settings.maxMessageBytes;
  return std::make_unique<NetClient>(std::make_unique<BrowserWebSocketTransport>(options), settings, log);
}

}  // namespace qv::net
