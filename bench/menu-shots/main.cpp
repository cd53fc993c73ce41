// menu-shots: pictures of the main menu's screens in one language: the start
// screen with the credits, the private game's choose-side panel and its key
// popup, the rules screen (top and scrolled to its end), the settings panel,
// an error and the rate prompt, at each window size (all four of
// bench/shot_sizes.h unless --size names some). Each is reached through the
// menu's own operations and rendered in a hidden window.
//
//   xvfb-run -a -s "-screen 0 1280x1280x24" menu-shots --out /tmp/shots --language German --size 390x844
#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <iostream>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/window_client.h"
#include "bench/shot_sizes.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/layout.h"
#include "src/game/game_world.h"
#include "src/localization/stringtable.h"
#include "src/menu/menu_gameplay.h"
#include "src/menu/menu_start.h"

namespace {

bool shootMenu(const std::string& folder, const std::string& language, const ShotSize& size) {
  GameWorldOptions o;
  o.dataFolder = (std::filesystem::temp_directory_path() / ("menu-shots-" + language)).string();
  std::filesystem::remove_all(o.dataFolder);
  o.deviceLanguage = language;
  o.logToConsole = false;
  o.persistentSettings = false;
  auto world = createGameWorld(o);
  // The third match is over: the rate prompt waits behind the other pictures.
  world->settings().setInt("alreadyShowedPopup", 0);
  world->settings().setInt("numberOfGamesPlayed", 3);
  qv::WindowOptions window;
  window.width = size.width;
  window.height = size.height;
  std::string error;
  auto graphics = Graphics::open(*world, window, true, error);
  if (!graphics) {
    std::cerr << noWindowMessage(error) << "\n";
    return false;
  }
  if (!world->scenes().loadNow(0)) return false;
  auto shoot = [&](const std::string& name) {
    for (int i = 0; i < 10; ++i) world->frame();
    std::string file = folder + "/" + name + "-" + language + "-" + size.name() + ".png";
    if (!graphics->writeScreenshot(file, error)) {
      std::cerr << "menu-shots: " << error << "\n";
      return false;
    }
    std::cout << "Wrote " << file << "\n";
    return true;
  };
  auto press = [&](const std::string& path) {
    if (qv::SceneObject* o = world->find(path)) qv::ui::EventSystem::of(*world).clickAt(*o);
  };
  world->frame();
  bool ok = shoot("rate");
  press("MainMenuCanvasOverlay/Bewertung/Fenster/Button Nein");
  MenuStart& menu = *world->findComponent<MenuStart>(true);
  // As connected, so the online buttons show as a player usually sees them.
  menu.updateConnectionUI(true);
  menu.Credits();
  ok = ok && shoot("start");
  menu.Credits();
  menu.BtnPrivateGame();
  ok = ok && shoot("choose-side");
  menu.BtnSecurity();
  ok = ok && shoot("enter-key");
  menu.BtnEnterKeyPopupCancel();
  menu.BtnTraitor();
  ok = ok && shoot("rules");
  if (qv::SceneObject* area = world->find("MainMenuCanvasOverlay/Menu/Spieleinstellungen/Bereich"))
    if (auto centre = qv::ui::screenCenterOf(*area)) qv::ui::EventSystem::of(*world).scroll(*centre, {0, -20});
  for (int i = 0; i < 60; ++i) world->frame();
  ok = ok && shoot("rules-scrolled");
  world->findComponent<MenuGameplay>(true)->BtnBack();
  menu.Back();
  menu.Einstellungen();
  ok = ok && shoot("settings");
  menu.EinstellungenSchliessen();
  menu.ShowErrorMessage(Stringtable::GameplayMenu(*world).KeyAlreadyExists(), true);
  ok = ok && shoot("error");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pictures of the main menu's screens"};
  std::string folder = "menu-shots";
  std::string language = "English";
  std::vector<std::string> sizeNames;
  app.add_option("--out", folder, "folder for the pictures");
  app.add_option("--language", language, "the device language (English, German)");
  app.add_option("--size", sizeNames, "window size WxH, repeatable (default: 1280x720 800x450 720x1280 390x844)");
  CLI11_PARSE(app, argc, argv);
  std::vector<ShotSize> sizes;
  std::string error;
  if (!shotSizes(sizeNames, sizes, error)) {
    std::cerr << "menu-shots: " << error << "\n";
    return 2;
  }
  std::filesystem::create_directories(folder);
  for (const ShotSize& size : sizes)
    if (!shootMenu(folder, language, size)) return 1;
  return 0;
}
