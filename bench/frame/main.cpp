// frame-bench: the station with its crew drawn in a window for a number of
// frames; prints the median and 99th percentile of the frame time, split into
// the simulation, the draw submission and the wait for the frame (swap and
// finish). Run under a display, e.g. xvfb-run -a -s "-screen 0 1280x720x24".
// Mesa's software renderer uses LP_NUM_THREADS cores; 2 unless set.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <vector>

#include "apps/quorvane/display_crew.h"
#include "apps/quorvane/graphics.h"
#include "engine/core/world.h"
#include "engine/render/backend/render_system.h"
#include "src/game/game_world.h"

namespace {

struct Figures {
  std::vector<double> values;
  double percentile(double p) {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    size_t i = std::min(sorted.size() - 1, size_t(p * double(sorted.size() - 1) + 0.5));
    return sorted[i];
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Frame time of the station with its crew, drawn by the OpenGL renderer", "frame-bench"};
  int frames = 600, crew = 12, width = 1280, height = 720, warmup = 60;
  std::string scene = "SpaceStation";
  app.add_option("--frames", frames, "Frames measured")->check(CLI::Range(1, 1000000));
  app.add_option("--warmup", warmup, "Frames drawn before measuring")->check(CLI::Range(0, 100000));
  app.add_option("--crew", crew, "Crew members on the station")->check(CLI::Range(0, 64));
  app.add_option("--width", width)->check(CLI::Range(64, 8192));
  app.add_option("--height", height)->check(CLI::Range(64, 8192));
  app.add_option("--scene", scene);
  CLI11_PARSE(app, argc, argv);
  setenv("LP_NUM_THREADS", "2", 0);

  GameWorldOptions o;
  o.logToConsole = false;
  o.logToFile = false;
  o.persistentSettings = false;
  o.dataFolder = (std::filesystem::temp_directory_path() / "qv-frame-bench").string();
  auto world = createGameWorld(o);
  qv::WindowOptions win;
  win.width = width;
  win.height = height;
  win.vsync = false;  // measure the work, not the display's rate
  std::string error;
  auto graphics = Graphics::open(*world, win, false, error);
  if (!graphics) {
    std::cerr << "frame-bench: " << error << "\n";
    return 3;
  }
  if (!world->scenes().loadNow(world->scenes().indexOf(scene))) {
    std::cerr << "frame-bench: no scene \"" << scene << "\"\n";
    return 1;
  }
  world->frame();
  int spawned = int(spawnDisplayCrew(*world, crew).size());

  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  // The process' CPU time over all its threads (the rasteriser's too): less
  // at the mercy of other work on the machine than the wall clock.
  auto cpuSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  };
  double cpuAtStart = 0;
  Figures simulation, draw, wait, total;
  qv::RenderSystem& rs = qv::RenderSystem::of(*world);
  for (int i = 0; i < warmup + frames; ++i) {
    if (i == warmup) cpuAtStart = cpuSeconds();
    graphics->pumpEvents();
    auto t0 = Clock::now();
    world->frame();
    auto t1 = Clock::now();
    graphics->window().swap();
    graphics->renderer().finish();
    auto t2 = Clock::now();
    if (i < warmup) continue;
    double drawMs = rs.lastDrawSeconds() * 1000;
    simulation.values.push_back(ms(t1 - t0) - drawMs);
    draw.values.push_back(drawMs);
    wait.values.push_back(ms(t2 - t1));
    total.values.push_back(ms(t2 - t0));
  }
  double cpuPerFrame = (cpuSeconds() - cpuAtStart) * 1000 / frames;
  const auto& stats = graphics->renderer().lastStats();
  std::printf("frame-bench: %s, %d crew, %dx%d, %d frames, OpenGL %s, LP_NUM_THREADS=%s\n", scene.c_str(), spawned,
              width, height, frames, graphics->window().glVersion().c_str(), std::getenv("LP_NUM_THREADS"));
  std::printf("  last frame: %d draw calls for %d mesh draws, %d texture uploads\n", stats.drawCalls, stats.instances,
              stats.textureUploads);
  std::printf("  %-18s %8s %8s\n", "ms", "median", "p99");
  for (auto& [name, f] : {std::pair<const char*, Figures*>{"simulation", &simulation}, {"draw submission", &draw},
                          {"wait for frame", &wait}, {"frame", &total}})
    std::printf("  %-18s %8.2f %8.2f\n", name, f->percentile(0.5), f->percentile(0.99));
  std::printf("  %-18s %8.2f  (mean, all threads)\n", "CPU time", cpuPerFrame);
  return 0;
}
