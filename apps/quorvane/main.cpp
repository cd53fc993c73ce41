// quorvane: the game client.
#include <CLI/CLI.hpp>

#include <iostream>

#include "engine/platform/platform.h"
#include "src/game/game_world.h"
#include "src/localization/languages_tool.h"
#include "src/localization/stringtable.h"

int main(int argc, char** argv) {
  CLI::App app{"Quorvane: a two-player hidden-role game on a space station full of crew.", "quorvane"};
  app.set_version_flag("--version", qv::applicationVersion());
  std::string dataDir;
  bool languages = false;
  app.add_option("--data-dir", dataDir, "Folder for settings, language files, logs and replays")
      ->type_name("DIR");
  app.add_flag("--languages", languages,
               "Load the language files, print every registered language with its version, and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  GameWorldOptions options;
  options.dataFolder = dataDir;
  options.logTag = "client";
  if (languages) {
    options.logToConsole = true;
    auto world = createGameWorld(options);
    return runLanguagesTool(*world, std::cout);
  }

  auto world = createGameWorld(options);
  if (!world->scenes().loadNow(0)) {
    std::cerr << "quorvane: the main menu could not be loaded; see the log above\n";
    return 1;
  }
  for (int i = 0; i < 60; ++i) world->frame();
  std::cout << "Quorvane " << qv::applicationVersion() << ": the main menu loaded (" << world->objectCount()
            << " scene objects, language \"" << Stringtable::Language(*world) << "\").\n"
            << "Still to come: online play, the station, the window and the AI match.\n";
  return 0;
}
