// quorvane-sim: the networking service and two headless clients in one process,
// stepped in turn at fixed frames and faster than real time.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "service/service.h"
#include "src/game/client_driver.h"
#include "src/game/game_world.h"
#include "src/net/qv_network_manager.h"

namespace {

struct SimClient {
  std::unique_ptr<qv::World> world;
  std::unique_ptr<ClientDriver> driver;
};

SimClient makeClient(qv::net::MemoryHub& hub, const std::string& tag, const std::string& dataRoot, uint64_t seed,
                     bool verbose, ClientDriver::Role role) {
  GameWorldOptions o;
  o.dataFolder = dataRoot + "/" + tag;
  o.logTag = tag;
  o.logToConsole = verbose;
  o.seed = seed;
  SimClient c;
  c.world = createGameWorld(o);
  c.world->state<NetworkConnectionSettings>() = {"quorvane-sim", ""};
  qv::NetworkSession::of(*c.world).setClientFactory(qv::NetworkSession::memoryFactory(hub));
  c.driver = std::make_unique<ClientDriver>(*c.world, role);
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Quorvane simulation: the service and two headless clients in one process.", "quorvane-sim"};
  uint64_t seed = 1;
  double seconds = 60;
  bool verbose = false;
  std::string dataDir;
  app.add_option("--seed", seed, "Seed of every random draw (the same seed plays the same run)");
  app.add_option("--seconds", seconds, "Simulated seconds at most")->check(CLI::Range(0.1, 86400.0));
  app.add_option("--data-dir", dataDir, "Folder for the clients' data (default: a temporary folder)")
      ->type_name("DIR");
  app.add_flag("-v,--verbose", verbose, "Print both clients' logs");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  if (dataDir.empty()) dataDir = (std::filesystem::temp_directory_path() / "quorvane-sim").string();

  qv::net::MemoryHub hub;
  qv::Log serviceLog("service", "", verbose);
  auto endpoint = hub.listen("quorvane-sim");
  const double dt = 1.0 / 60.0;
  double now = 0;
  qv::net::Service service(*endpoint, {}, serviceLog, now);

  SimClient host = makeClient(hub, "host", dataDir, seed, verbose, ClientDriver::Role::Host);
  SimClient join = makeClient(hub, "join", dataDir, seed + 1, verbose, ClientDriver::Role::Join);
  auto step = [&] {
    now += dt;
    service.tick(now);
    service.poll();
    host.world->frame(dt);
    join.world->frame(dt);
  };

  auto playersIn = [](qv::World& w) { return w.findAllWithTag("Player").size(); };
  int frames = int(seconds / dt);
  int frame = 0;
  bool bothIn = false;
  for (; frame < frames; ++frame) {
    step();
    for (SimClient* c : {&host, &join})
      if (c->driver->afterFrame() == ClientDriver::Outcome::Error) {
        std::cerr << "quorvane-sim: " << c->driver->error() << "\n";
        return 1;
      }
    if (host.driver->enteredStation() && join.driver->enteredStation() && playersIn(*host.world) == 2 &&
        playersIn(*join.world) == 2) {
      bothIn = true;
      break;
    }
  }
  if (!bothIn) {
    std::cerr << "quorvane-sim: the two clients did not meet in the station within " << seconds
              << " simulated seconds\n";
    return 1;
  }
  // A few more seconds so that the station runs with both players.
  for (int i = 0; i < 300; ++i) step();
  std::cout << "quorvane-sim: the traitor hosted a public game and the security found it at random after "
            << (frame + 1) * dt << " simulated seconds;\n"
            << "  both clients entered " << host.world->scenes().activeName() << " and see both players ("
            << host.world->objectCount() << " and " << join.world->objectCount() << " scene objects).\n"
            << "Still to come: the match itself (rules, interactions, roles), the AI players and the window.\n";
  host.driver->shutDown(step);
  join.driver->shutDown(step);
  return 0;
}
