// tutorial-shots: pictures of the tutorial as the player sees it. An AI player
// starts it with the main menu's button and plays it in a hidden window; at
// each step, a few seconds in, the window is written as a picture with the
// step's marker, its route and the display, at each window size (all four of
// bench/shot_sizes.h unless --size names some).
//
//   xvfb-run -a -s "-screen 0 1280x1280x24" tutorial-shots --out /tmp/shots --language german --size 390x844
#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/window_client.h"
#include "bench/shot_sizes.h"
#include "engine/core/world.h"
#include "engine/net/objects/network_session.h"
#include "engine/net/transport/memory_transport.h"
#include "engine/ui/event_system.h"
#include "src/autopilot/autopilot.h"
#include "src/autopilot/tutorial_plan.h"
#include "src/game/game_world.h"
#include "src/localization/stringtable.h"
#include "src/net/qv_network_manager.h"
#include "src/tutorial/tutorial_manager.h"

namespace {

// Simulated seconds per frame. The world is stepped by this fixed amount and never by the clock,
// so how long a picture takes to render or write does not change what the tutorial does.
constexpr double kFrame = 1.0 / 60.0;
// Scene path of the button, looked up by name at run time. It has to match the objects of the main
// menu; if one is renamed, the lookup gives null and the program ends with 1.
constexpr const char* kTutorialButton = "MainMenuCanvasOverlay/Menu/Linke Spalte/Button Tutorial";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pictures of each step of the tutorial"};
  std::string folder = "tutorial-shots";
  std::string language = "english";
  std::vector<std::string> sizeNames;
  double into = 1.5;
  app.add_option("--out", folder, "folder for the pictures");
  app.add_option("--language", language, "language of the texts, as the language files name it (english = built-in)");
  app.add_option("--size", sizeNames, "window size WxH, repeatable (default: 1280x720 800x450 720x1280 390x844)");
  app.add_option("--seconds", into, "seconds into each step before its picture")->check(CLI::Range(0.0, 30.0));
  CLI11_PARSE(app, argc, argv);
  std::vector<ShotSize> sizes;
  std::string error;
  if (!shotSizes(sizeNames, sizes, error)) {
    std::cerr << "tutorial-shots: " << error << "\n";
    return 2;
  }
  std::filesystem::create_directories(folder);

  GameWorldOptions o;
  o.dataFolder = (std::filesystem::temp_directory_path() / "quorvane-tutorial-shots").string();
  o.logToConsole = false;
  o.logToFile = false;
  o.persistentSettings = false;
  std::unique_ptr<qv::World> world = createGameWorld(o);
  // The tutorial needs no service; none answers here.
  qv::net::MemoryHub hub;
  world->state<NetworkConnectionSettings>() = {"no-service", ""};
  qv::NetworkSession::of(*world).setClientFactory(qv::NetworkSession::memoryFactory(hub));
  Stringtable::LoadFiles(*world, world->assetsFolder() + "/localization");
  Stringtable::SetLanguage(*world, language == "english" ? "default" : language);

  // The AI player plays in the first size's window; each step is then pictured at every size.
  qv::WindowOptions window;
  window.width = sizes.front().width;
  window.height = sizes.front().height;
  auto graphics = Graphics::open(*world, window, true, error);
  if (!graphics) {
    std::cerr << noWindowMessage(error) << "\n";
    return 1;
  }
  if (!world->scenes().loadNow(0)) {
    std::cerr << "tutorial-shots: the main menu could not be loaded\n";
    return 1;
  }
  auto pilot = attachTutorialPilot(*world, 11);
  auto run = [&](double seconds, const std::function<bool()>& until) {
    for (int i = 0, n = int(seconds / kFrame); i < n; ++i) {
      world->frame(kFrame);
      if (until && until()) return true;
    }
    return false;
  };
  run(1, nullptr);
  qv::SceneObject* button = world->find(kTutorialButton);
  if (!button || !qv::ui::EventSystem::of(*world).clickAt(*button)) {
    std::cerr << "tutorial-shots: the main menu's tutorial button could not be pressed\n";
    return 1;
  }

  using Zustand = TutorialManager::Zustand;
  for (Zustand step : {Zustand::DownloadData1, Zustand::UploadData1, Zustand::UploadData2, Zustand::ChangeAppearance,
                       Zustand::EndeBereit}) {
    std::string name = TutorialManager::ZustandName(step);
    auto reached = [&] {
      TutorialManager* manager = TutorialManager::singleton(*world);
      return manager && int(manager->fortschritt()) >= int(step);
    };
    if (!run(600, reached)) {
      std::cerr << "tutorial-shots: the AI player did not reach " << name << "\n";
      return 1;
    }
    run(into, nullptr);
    for (const ShotSize& size : sizes) {
      graphics.reset();
      window.width = size.width;
      window.height = size.height;
      graphics = Graphics::open(*world, window, true, error);
      if (!graphics) {
        std::cerr << noWindowMessage(error) << "\n";
        return 1;
      }
      // The markers follow their targets in the new window's frames.
      run(0.1, nullptr);
      std::string file = folder + "/tutorial-" + name + "-" + language + "-" + size.name() + ".png";
      if (!graphics->writeScreenshot(file, error)) {
        std::cerr << "tutorial-shots: " << error << "\n";
        return 1;
      }
      std::cout << "Wrote " << file << "\n";
    }
  }
  return 0;
}
