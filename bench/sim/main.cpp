// The speed of a whole simulated match: what `quorvane-sim --traitor idle
// --security idle` does with the default rules (a 600-second match, the room
// left ten seconds after the end), timed. Prints the simulated seconds per
// wall second and the mean cost of a frame of each client.
//
//   sim-bench [--seed N] [--time-limit S] [--repeat K]
//
// --repeat plays the match K times and reports the fastest run: what other
// programs on a shared machine add drops out, the match's own work stays.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <memory>

#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"

namespace {

struct Run {
  double simulated = 0, wall = 0;
  double traitorFrameMs = 0, securityFrameMs = 0;
  long frames = 0;
  bool ok = false;
  std::string error;
};

Run playOnce(uint64_t seed, int timeLimit) {
  TwoClientMatchOptions options;
  options.seed = seed;
  auto rules = GameplaySettings::PublicDefault();
  rules->timeLimit = timeLimit;
  options.rules = rules;
  options.undrawn = true;  // as quorvane-sim
  TwoClientMatch match(options);
  auto started = std::chrono::steady_clock::now();
  TwoClientMatchResult result = match.play();
  Run run;
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  run.simulated = match.now();
  run.frames = match.frames();
  run.traitorFrameMs = 1e3 * match.frameSeconds(true) / double(run.frames);
  run.securityFrameMs = 1e3 * match.frameSeconds(false) / double(run.frames);
  run.ok = result.ok();
  run.error = result.error;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Times a whole simulated match between two idle autopilots.", "sim-bench"};
  uint64_t seed = 1;
  int timeLimit = GameplaySettings().timeLimit;
  int repeat = 1;
  app.add_option("--seed", seed, "Seed of the match");
  app.add_option("--time-limit", timeLimit, "The match's time limit in seconds")->check(CLI::Range(1, 86400));
  app.add_option("--repeat", repeat, "Play the match this many times and report the fastest")->check(CLI::Range(1, 100));
  CLI11_PARSE(app, argc, argv);

  Run best;
  for (int i = 0; i < repeat; ++i) {
    Run run = playOnce(seed, timeLimit);
    if (!run.ok) std::fprintf(stderr, "sim-bench: the match did not finish: %s\n", run.error.c_str());
    if (i == 0 || run.wall < best.wall) best = run;
  }
  std::printf("match: time limit %d s, %.1f simulated s in %ld frames per client\n", timeLimit, best.simulated,
              best.frames);
  std::printf("wall: %.2f s, %.1f simulated seconds per wall second\n", best.wall, best.simulated / best.wall);
  std::printf("frame cost: traitor %.4f ms, security %.4f ms, both %.4f ms (service and pacing in the rest)\n",
              best.traitorFrameMs, best.securityFrameMs, best.traitorFrameMs + best.securityFrameMs);
  return best.ok ? 0 : 1;
}
