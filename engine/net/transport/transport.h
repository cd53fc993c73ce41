#pragma once
// One small interface for every way the clients and the service exchange byte
// messages: connections, two channels, events polled by the owner. The service
// core and the client only see this; ENet over UDP, WebSocket and the
// in-memory hub implement it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::net {

using ConnectionId = uint32_t;  // never 0; not reused by one transport

enum class Channel : uint8_t {
  Reliable = 0,    // reliable and ordered: room operations, remote calls, creations
  Unreliable = 1,  // unreliable and sequenced (late ones dropped): movement
};

enum class DisconnectReason : uint8_t {
  Closed,         // the other side closed the connection
  TimedOut,       // the other side went silent
  ConnectFailed,  // the connection never came up
  Local,          // this side closed it
  Backlogged,     // this side closed it: the far end fell too far behind in taking what was sent
  BrokeFraming,   // this side closed it: the far end sent what the transport's framing does not allow
};

struct TransportEvent {
  enum class Kind : uint8_t { Connected, Disconnected, Received };
  Kind kind = Kind::Received;
  ConnectionId connection = 0;
  DisconnectReason reason = DisconnectReason::Closed;  // Disconnected
  Channel channel = Channel::Reliable;                 // Received
  std::vector<uint8_t> data;                           // Received
};

class Transport {
 public:
  virtual ~Transport() = default;
  // The next event, false when there is none now. Never blocks. Owners poll
  // until false and then flush: one round.
  virtual bool poll(TransportEvent& event) = 0;
  // Queues a message; false when the connection is unknown or gone.
  virtual bool send(ConnectionId connection, Channel channel, std::span<const uint8_t> data) = 0;
  // Closes gracefully; the other side sees Closed. No event follows here.
  virtual void disconnect(ConnectionId connection) = 0;
  // Pushes queued messages out now (ENet sends on service; the hub delivers at once).
  virtual void flush() {}
  // The far end for logs ("127.0.0.1:50123", "memory:game").
  virtual std::string describe(ConnectionId connection) const = 0;
  // Bytes sent to the connection that the far end has not taken yet (queued,
  // or in flight and not acknowledged), as the transport counts them; 0 for
  // one that keeps no count.
  virtual size_t backlogBytes(ConnectionId) const { return 0; }
};

// A transport that can also open connections (clients, load generators).
class ClientTransport : public Transport {
 public:
  // Starts connecting; the outcome arrives as Connected or Disconnected
  // (ConnectFailed). Returns 0 when the address cannot be used at all.
  virtual ConnectionId connect(std::string_view address) = 0;
};

}  // namespace qv::net
