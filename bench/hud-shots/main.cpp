// hud-shots: pictures of the in-match display as each player sees it. Plays a
// match between two AI players in one process (the traitor uploading, the
// security inspecting) and renders one client's world at a time in a hidden
// window: the host's waiting screen, the traitor's and the security's display
// during the match, the security's pause and settings panels, its first upload
// warning with the route on the floor, and both results after the traitor's
// win (the security's focus camera on the dancing traitor), and the replay that
// follows. Each picture is taken at every window size (all four of
// bench/shot_sizes.h unless --size names some), the match going on between them.
//
//   xvfb-run -a -s "-screen 0 1280x1280x24" hud-shots --out /tmp/shots --language german --size 390x844
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

#include "apps/quorvane/graphics.h"
#include "apps/quorvane/window_client.h"
#include "bench/shot_sizes.h"
#include "engine/core/input.h"
#include "engine/core/scene_object.h"
#include "engine/core/world.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text.h"
#include "src/core/gameplay_settings.h"
#include "src/game/two_client_match.h"
#include "src/localization/stringtable.h"

namespace {

struct Shooter {
  TwoClientMatch& match;
  std::string folder;
  std::string language;
  std::vector<ShotSize> sizes;

  // At each size, renders a few frames of one client's world and writes the last one.
  bool shoot(bool traitorSide, const std::string& name, int frames = 20) {
    qv::World& world = traitorSide ? match.traitor() : match.security();
    for (const ShotSize& size : sizes) {
      qv::WindowOptions options;
      options.width = size.width;
      options.height = size.height;
      std::string error;
      auto graphics = Graphics::open(world, options, true, error);
      if (!graphics) {
        std::cerr << noWindowMessage(error) << "\n";
        return false;
      }
      for (int i = 0; i < frames; ++i) match.step();
      std::string file = folder + "/" + name + "-" + language + "-" + size.name() + ".png";
      if (!graphics->writeScreenshot(file, error)) {
        std::cerr << "hud-shots: " << error << "\n";
        return false;
      }
      std::cout << "Wrote " << file << " (match second " << int(match.now()) << ")\n";
    }
    return true;
  }
};

std::string shownText(qv::World& world, const std::string& path) {
  qv::SceneObject* o = world.find(path);
  auto* text = o ? o->getComponent<qv::ui::Text>() : nullptr;
  return text ? text->text : "";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Pictures of the in-match display of each role and of the result"};
  std::string folder = "hud-shots";
  std::string language = "english";
  std::vector<std::string> sizeNames;
  double seconds = 45;
  app.add_option("--out", folder, "folder for the pictures");
  app.add_option("--language", language, "language of the texts, as the language files name it (english = built-in)");
  app.add_option("--size", sizeNames, "window size WxH, repeatable (default: 1280x720 800x450 720x1280 390x844)");
  app.add_option("--seconds", seconds, "match seconds before the in-match pictures")->check(CLI::Range(1.0, 500.0));
  CLI11_PARSE(app, argc, argv);
  std::vector<ShotSize> sizes;
  std::string error;
  if (!shotSizes(sizeNames, sizes, error)) {
    std::cerr << "hud-shots: " << error << "\n";
    return 2;
  }
  std::filesystem::create_directories(folder);

  auto rules = std::make_shared<GameplaySettings>(*GameplaySettings::PublicDefault());
  rules->uploadGoal = 900;  // a traitor's win within a few minutes
  TwoClientMatchOptions options;
  options.rules = rules;
  options.traitorPlan = PlanKind::Upload;
  options.securityPlan = PlanKind::Inspect;
  TwoClientMatch match(options);
  // Chosen before the first scene starts, as a player's stored choice is.
  for (qv::World* world : {&match.traitor(), &match.security()}) {
    Stringtable::LoadFiles(*world, world->assetsFolder() + "/localization");
    Stringtable::SetLanguage(*world, language == "english" ? "default" : language);
  }
  Shooter shooter{match, folder, language, sizes};
  // The host waits in the station for the other player, under the gliding camera.
  bool waiting = match.runUntil([&] { return match.traitor().find("Canvas Waiting") != nullptr; }, 60);
  if (waiting && !shooter.shoot(true, "waiting", 3)) return 1;
  if (!match.startMatch()) {
    std::cerr << "hud-shots: the two clients did not start a match\n";
    return 1;
  }
  match.runUntil([] { return false; }, seconds);

  bool ok = shooter.shoot(true, "traitor") && shooter.shoot(false, "security");

  // The security's pause menu over the running match, then its settings panel.
  auto input = std::make_shared<qv::ScriptedInput>();
  qv::World& security = match.security();
  security.input().addSource(input);
  input->tap("Cancel");
  ok = ok && shooter.shoot(false, "paused", 2);
  if (qv::SceneObject* button = security.find("Canvas Overlay/Pause/PanelStart/Einstellungen"))
    qv::ui::EventSystem::of(security).clickAt(*button);
  ok = ok && shooter.shoot(false, "settings", 2);
  input->tap("Cancel");
  match.step();

  // The first upload warning: the security's message line and the route to the traitor's device.
  if (match.runUntil([&] { return !shownText(security, "Canvas Overlay/Info").empty(); }, rules->timeLimit))
    ok = ok && shooter.shoot(false, "warning", 30);

  bool ended = match.runUntil(
      [&] { return !shownText(match.traitor(), "TextGewonnen").empty() && !shownText(match.security(), "TextGewonnen").empty(); },
      rules->timeLimit + 60.0);
  if (!ended) {
    std::cerr << "hud-shots: the match did not end\n";
    return 1;
  }
  // The focus camera flies for a few seconds before the room is left.
  match.runUntil([] { return false; }, 7);
  ok = ok && shooter.shoot(true, "result-traitor") && shooter.shoot(false, "result-security");
  // Ten seconds after the end the room is left and the replay opens.
  bool replay = match.runUntil([&] { return match.security().scenes().activeName() == "Replay"; }, 30);
  if (!replay) {
    std::cerr << "hud-shots: the replay did not open\n";
    return 1;
  }
  ok = ok && shooter.shoot(false, "replay", 60);
  return ok ? 0 : 1;
}
