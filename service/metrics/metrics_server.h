#pragma once
// Serves /metrics (Prometheus text) and /healthz over HTTP on a thread of its
// own; what it serves comes from the callbacks, which must be safe to call
// from that thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv::net {

struct Health {
  bool ok = true;
  std::string text;  // a line or two for the operator
};

class MetricsServer {
 public:
  // nullptr (and error set) when the address cannot be bound. port 0: any
  // free port (see port()).
  static std::unique_ptr<MetricsServer> start(const std::string& bindAddress, uint16_t port,
                                              std::function<std::string()> metrics, std::function<Health()> health,
                                              std::string* error = nullptr);
  ~MetricsServer();  // stops serving
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;
  uint16_t port() const { return port_; }

 private:
  struct Impl;
  explicit MetricsServer(std::unique_ptr<Impl> impl, uint16_t port);
  std::unique_ptr<Impl> impl_;
  uint16_t port_;
};

}  // namespace qv::net
