#include "apps/quorvane/headless.h"

#include <chrono>
#include <csignal>
#include <thread>

#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "src/core/gameplay_settings.h"
#include "src/game/game_world.h"
#include "src/net/network_messages.h"
#include "src/net/qv_network_manager.h"

namespace {

// Set by the signal handler; the frame loop polls it.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) { stopRequested = 1; }

using Clock = std::chrono::steady_clock;

QVNetworkManager& connectionManager(qv::World& world) {
  if (QVNetworkManager* m = QVNetworkManager::singleton(world)) return *m;
  // The menu scene did not bring one: the program makes its own.
  qv::SceneObject* o = world.createObject("QVNetworkManager");
  o->addComponent<QVNetworkManager>();
  return *QVNetworkManager::singleton(world);
}

}  // namespace

int runHeadlessClient(const HeadlessClientOptions& options) {
  GameWorldOptions wo;
  wo.dataFolder = options.dataDir;
  wo.assetsFolder = options.assetsDir;
  wo.logTag = options.host ? "host" : options.join ? "join" : "client";
  wo.logToConsole = true;
  wo.headless = true;
  wo.clock = std::make_shared<qv::SystemClock>();
  wo.seed = options.seed ? options.seed : uint64_t(Clock::now().time_since_epoch().count());
  auto world = createGameWorld(wo);
  world->state<NetworkConnectionSettings>() = {options.server, options.gameVersion};
  qv::Log& log = world->log();

  if (!world->scenes().loadNow(NetworkMessages::MainMenuSceneIndex))
    log.warning("The main menu could not be loaded; going on without it");
  QVNetworkManager& manager = connectionManager(*world);

  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);

  const double frameSeconds = 1.0 / 60.0;
  auto started = Clock::now();
  auto next = started;
  bool asked = false;
  bool enteredStation = false;
  int exitCode = 0;
  while (true) {
    world->frame();
    if (stopRequested) {
      log.info("Stopping on request");
      break;
    }
    if (!manager.shownErrors.empty()) {
      log.error("The game reports: " + manager.shownErrors.back().error);
      exitCode = 1;
      break;
    }
    if (!asked && manager.QVConnected) {
      asked = true;
      manager.shouldShowReplay = false;
      if (options.host) {
        if (!manager.Host(GameType::MultiplayerHost, *GameplaySettings::PublicDefault())) {
          log.error("Hosting failed");
          exitCode = 1;
          break;
        }
      } else if (options.join) {
        if (options.joinKey.empty()) manager.StartRandomSearch();
        else manager.TryJoinGame(options.joinKey);
      }
    }
    int scene = world->scenes().activeIndex();
    if (scene == NetworkMessages::StationSceneIndex) enteredStation = true;
    if (enteredStation && scene != NetworkMessages::StationSceneIndex && !world->scenes().loadPending()) {
      log.info("The match is over: now in " + world->scenes().activeName());
      break;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (options.maxSeconds > 0 && elapsed >= options.maxSeconds) {
      log.info("Stopping after " + std::to_string(int(options.maxSeconds)) + " seconds");
      break;
    }
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
    auto now = Clock::now();
    if (next > now) std::this_thread::sleep_for(next - now);
    else next = now;  // behind: do not try to catch up
  }

  // Leave politely so the other player hears of it at once.
  qv::NetworkSession& session = qv::NetworkSession::of(*world);
  if (session.leaveRoom())
    for (int i = 0; i < 15; ++i) {
      world->frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  session.disconnect();
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return exitCode;
}
