// quorvane in the browser: the page's canvas, the frame loop on the
// browser's animation frames, the data folder in IndexedDB. The page's
// address carries what the desktop's command line does:
//   ?server=ws://HOST:PORT   the networking service (default: the page's own host)
//   ?autopilot=PLAN          an AI player plays (the traitor's plans host, the security's join)
//   &join=KEY / &host=KEY    a private game by KEY
//   ?scene=NAME&crew=N       a scene shown on its own, with crew (the benchmark)
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "apps/quorvane/display_crew.h"
#include "apps/quorvane/piloted_run.h"
#include "apps/quorvane/web/page.h"
#include "engine/core/world.h"
#include "engine/render/backend/render_system.h"
#include "engine/render/gl/gl_renderer.h"
#include "engine/window/web/browser_input.h"
#include "engine/window/web/browser_window.h"
#include "src/autopilot/autopilot.h"
#include "src/game/client_driver.h"
#include "src/game/game_world.h"
#include "src/net/qv_network_manager.h"

namespace {

struct BrowserClient {
  std::unique_ptr<qv::World> world;
  std::unique_ptr<qv::BrowserWindow> window;
  qv::gl::GlRenderer* renderer = nullptr;  // owned by the world's render system
  std::shared_ptr<qv::BrowserInput> input;
  std::unique_ptr<ClientDriver> driver;
  std::unique_ptr<PilotedRun> run;
  bool over = false;
  bool sized = false;  // the renderer has heard of the page's size
};

BrowserClient* client = nullptr;

void followPageSize(BrowserClient& c) {
  // The renderer and the layout hear of a size only when it changed.
  if (!c.window->followPageSize() && c.sized) return;
  c.sized = true;
  int w = 0, h = 0;
  c.window->drawableSize(w, h);
  c.renderer->setDrawableSize(w, h);
  qv::RenderSystem::of(*c.world).setScreenSize(w, h);
}

void frame(void*) {
  BrowserClient& c = *client;
  double started = emscripten_get_now();
  followPageSize(c);
  c.world->frame();
  if (c.run && !c.over) {
    ClientDriver::Outcome outcome = c.run->afterFrame();
    if (outcome != ClientDriver::Outcome::Running) {
      c.over = true;
      c.world->log().info(outcome == ClientDriver::Outcome::MatchOver ? "The AI player's match is over"
                                                                      : "The AI player stopped: " + c.driver->error());
    }
  }
  showPageState(*c.world, c.over, emscripten_get_now() - started);
}

bool start(BrowserClient& c, bool storageKept) {
  PageOptions page = readPageOptions();
  GameWorldOptions wo;
  wo.dataFolder = qv::defaultDataFolder();
  wo.logTag = "client";
  wo.logToFile = false;  // the browser's console is the log
  wo.headless = false;
  wo.clock = std::make_shared<qv::SystemClock>();
  wo.seed = uint64_t(emscripten_get_now() * 1000);
  c.world = createGameWorld(wo);
  if (!storageKept) c.world->log().warning("IndexedDB could not be read: settings start afresh and may not last");
  c.world->state<NetworkConnectionSettings>().serverAddress = page.server;
  c.world->log().info("The networking service: " + page.server);

  std::string error;
  c.window = qv::BrowserWindow::open({}, error);
  if (!c.window) {
    showPageError("Quorvane cannot start here: " + error + ".");
    return false;
  }
  auto renderer = std::make_unique<qv::gl::GlRenderer>();
  if (!renderer->init(error)) {
    showPageError("Quorvane cannot draw here: " + error + ".");
    return false;
  }
  c.renderer = renderer.get();
  qv::RenderSystem::of(*c.world).setBackend(std::move(renderer));
  c.input = std::make_shared<qv::BrowserInput>(*c.world, *c.window);
  c.world->input().addSource(c.input);
  c.world->log().info("Canvas ready: " + c.window->glVersion());
  followPageSize(c);

  if (page.autopilot) {
    auto role = page.side == Side::Traitor ? ClientDriver::Role::Host : ClientDriver::Role::Join;
    c.driver = std::make_unique<ClientDriver>(*c.world, role, page.key);
    c.run = std::make_unique<PilotedRun>(*c.world, *c.driver, Autopilot::attach(*c.world, *page.autopilot, wo.seed));
    return true;
  }
  if (!loadSceneOnItsOwn(*c.world, page.scene, error)) {
    showPageError("Quorvane cannot show it: " + error + "; the browser's console says why.");
    return false;
  }
  startWithDisplayCrew(*c.world, page.crew);
  return true;
}

}  // namespace

// The data folder has been read back from IndexedDB (or could not be).
extern "C" EMSCRIPTEN_KEEPALIVE void qvStart(int storageKept) {
  client = new BrowserClient();
  if (!start(*client, storageKept != 0)) return;
  // Drawn on the browser's animation frames; nothing blocks this thread.
  emscripten_set_main_loop_arg(frame, client, 0, false);
}

int main() {
  mountDataFolder(qv::defaultDataFolder());
  // The runtime stays for the frame loop and the callbacks.
  emscripten_exit_with_live_runtime();
  return 0;
}
