#include "service/metrics/metrics_server.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qv::net {

struct MetricsServer::Impl {
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> listened{false};
};

MetricsServer::MetricsServer(std::unique_ptr<Impl> impl, uint16_t port) : impl_(std::move(impl)), port_(port) {}

std::unique_ptr<MetricsServer> MetricsServer::start(const std::string& bindAddress, uint16_t port,
                                                    std::function<std::string()> metrics,
                                                    std::function<Health()> health, std::string* error) {
  auto impl = std::make_unique<Impl>();
  // A scrape is small and rare: two threads are plenty, and few enough that a
  // flood of requests cannot take the node's cores.
  impl->http.new_task_queue = [] { return new httplib::ThreadPool(2); };
  // A scraper asks and goes: a connection that idles or keeps itself alive
  // must not hold one of the two threads from the health check for long.
  impl->http.set_read_timeout(1, 0);
  impl->http.set_write_timeout(1, 0);
  impl->http.set_keep_alive_max_count(1);
  impl->http.set_keep_alive_timeout(1);
  impl->http.Get("/metrics", [metrics](const httplib::Request&, httplib::Response& res) {
    res.set_content(metrics(), "text/plain; version=0.0.4; charset=utf-8");
  });
  impl->http.Get("/healthz", [health](const httplib::Request&, httplib::Response& res) {
    Health h = health();
    res.status = h.ok ? 200 : 503;
    res.set_content(h.text + "\n", "text/plain; charset=utf-8");
  });
  int bound = port == 0 ? impl->http.bind_to_any_port(bindAddress) : (impl->http.bind_to_port(bindAddress, port) ? port : -1);
  if (bound <= 0) {
    if (error) *error = "cannot serve metrics on " + bindAddress + ":" + std::to_string(port);
    return nullptr;
  }
  Impl* raw = impl.get();
  impl->thread = std::thread([raw] {
    raw->http.listen_after_bind();
    raw->listened = true;
  });
  return std::unique_ptr<MetricsServer>(new MetricsServer(std::move(impl), uint16_t(bound)));
}

MetricsServer::~MetricsServer() {
  // A stop before the listening began would be lost, and the thread listen on.
  while (!impl_->http.is_running() && !impl_->listened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace qv::net
