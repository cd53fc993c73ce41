/*
 * Runs one picture from start to exit code: build the world, open the graphics, load the scene,
 * optionally open a replay, add the crew, step the frames and write the file. Each step needs the
 * one before it, and the first failure returns at once, so no later step runs on a half-built
 * world.
 */
#include "apps/quorvane/screenshot.h"

#include <iostream>

#include "apps/quorvane/display_crew.h"
#include "apps/quorvane/graphics.h"
#include "apps/quorvane/window_client.h"
#include "engine/core/world.h"
#include "src/game/game_world.h"
#include "src/replay/replay_file.h"

int runScreenshot(const ScreenshotOptions& options) {
  GameWorldOptions wo;
  wo.dataFolder = options.dataDir;
  wo.logTag = "screenshot";
  wo.headless = true;  // fixed frames of 1/60 s and no sound device: the same picture every run
  auto world = createGameWorld(wo);

  qv::WindowOptions win;
  win.width = options.width;
  win.height = options.height;
  std::string error;
  auto graphics = Graphics::open(*world, win, true, error);
  if (!graphics) {
    std::cerr << noWindowMessage(error) << "\n";
    return 3;
  }
  if (!loadSceneOnItsOwn(*world, options.scene, error)) {
    std::cerr << "quorvane: " << error << "; see the log above\n";
    return 1;
  }
  // Comes after the scene load and before the crew and frames, so the frames drawn already have
  // the replay open.
  if (!options.replayFile.empty() && !openReplayFile(*world, options.replayFile)) return 1;
  startWithDisplayCrew(*world, options.crew);
  // At least one frame runs, so a count of 0 or -5 still steps the world once before the write.
  for (int i = 0; i < std::max(options.frames, 1); ++i) world->frame();
  if (!graphics->writeScreenshot(options.file, error)) {
    std::cerr << "quorvane: " << error << "\n";
    return 1;
  }
  std::cout << "Wrote " << options.file << " (" << options.width << "x" << options.height << ", "
            << world->scenes().activeName() << ", " << options.frames << " frames)\n";
  return 0;
}
