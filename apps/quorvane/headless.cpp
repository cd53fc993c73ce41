/*
 * Runs one game client without a window, at 60 frames a second, until something ends the run. Bad
 * options are refused first; then the world is created, a ClientDriver takes the role of host,
 * joiner or spectator, and an autopilot may be attached to play. PilotedRun looks at the state
 * after each frame and says whether to go on. However the loop ends, the driver is shut down with
 * frames still running before the autopilot is detached.
 */
#include "apps/quorvane/headless.h"

#include <chrono>
#include <cstdio>
#include <csignal>
#include <optional>
#include <thread>

#include "apps/quorvane/piloted_run.h"
#include "engine/core/world.h"
#include "src/autopilot/autopilot.h"
#include "src/core/gameplay_settings.h"
#include "src/game/client_driver.h"
#include "src/game/game_world.h"
#include "src/game/rules_file.h"
#include "src/net/qv_network_manager.h"

namespace {

// Set by the signal handler; the frame loop polls it.
volatile std::sig_atomic_t stopRequested = 0;
extern "C" void requestStop(int) { stopRequested = 1; }

using Clock = std::chrono::steady_clock;

}  // namespace

int runHeadlessClient(const HeadlessClientOptions& options) {
  // Options are checked before anything connects.
  std::optional<PlanKind> plan;
  if (!options.autopilot.empty()) {
    // The host is the traitor and a joiner the security, so the same plan name may be known for
    // one role and refused for the other. A spectator without --host or --join is refused here
    // too.
    Side side = options.host ? Side::Traitor : Side::Security;
    plan = planFromName(side, options.autopilot);
    if (!plan || (!options.host && !options.join)) {
      std::fprintf(stderr, "quorvane: --autopilot needs --host (the traitor's plans: %s) or --join (the security's: %s)\n",
                   planNames(Side::Traitor).c_str(), planNames(Side::Security).c_str());
      return 2;
    }
  }
  std::shared_ptr<GameplaySettings> rules;
  if (!options.rulesFile.empty()) {
    std::string error;
    rules = readRulesFile(options.rulesFile, error);
    if (!rules) {
      std::fprintf(stderr, "quorvane: %s\n", error.c_str());
      return 2;
    }
  }

  GameWorldOptions wo;
  wo.dataFolder = options.dataDir;
  wo.assetsFolder = options.assetsDir;
  wo.logTag = options.host ? "host" : options.join ? "join" : options.watch ? "watch" : "client";
  wo.logToConsole = true;
  wo.headless = true;
  wo.clock = std::make_shared<qv::SystemClock>();
  // The same seed goes to the world and to the autopilot, so one number given on the command line
  // covers both.
  wo.seed = options.seed ? options.seed : uint64_t(Clock::now().time_since_epoch().count());
  auto world = createGameWorld(wo);
  world->state<NetworkConnectionSettings>() = {options.server, options.gameVersion};
  qv::Log& log = world->log();

  ClientDriver driver(*world, options.host    ? ClientDriver::Role::Host
                             : options.join  ? ClientDriver::Role::Join
                             : options.watch ? ClientDriver::Role::Watch
                                             : ClientDriver::Role::None,
                      options.joinKey, rules);
  std::shared_ptr<Autopilot> pilot;
  if (plan) pilot = Autopilot::attach(*world, *plan, wo.seed);
  PilotedRun run(*world, driver, pilot, options.watch);

  std::signal(SIGINT, requestStop);
  std::signal(SIGTERM, requestStop);

  const double frameSeconds = 1.0 / 60.0;
  auto started = Clock::now();
  auto next = started;
  int exitCode = 0;
  while (true) {
    world->frame();
    // Tested before the outcome is read, so a requested stop leaves the exit code at 0.
    if (stopRequested) {
      log.info("Stopping on request");
      break;
    }
    ClientDriver::Outcome outcome = run.afterFrame();
    if (outcome == ClientDriver::Outcome::Error) exitCode = 1;
    if (outcome != ClientDriver::Outcome::Running) break;
    double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    if (options.maxSeconds > 0 && elapsed >= options.maxSeconds) {
      log.info("Stopping after " + std::to_string(int(options.maxSeconds)) + " seconds");
      break;
    }
    // The due time moves on by a fixed step from the last due time, not from now, so small
    // oversleeps do not add up. A frame that took 5 ms is followed by about 11.7 ms of sleep;
    // after one of 40 ms, the lost time is dropped.
    next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameSeconds));
    auto now = Clock::now();
    if (next > now) std::this_thread::sleep_for(next - now);
    else next = now;  // behind: do not try to catch up
  }

  // The driver gets a way to run frames while it closes, and the 10 ms pause keeps that from
  // spinning.
  driver.shutDown([&] {
    world->frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  });
  if (pilot) pilot->detach();
  // With the default actions back, another signal ends the process at once.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  return exitCode;
}
