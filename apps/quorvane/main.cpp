// quorvane: the game client.
#include <CLI/CLI.hpp>

#include <iostream>

#include "apps/quorvane/headless.h"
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
  HeadlessClientOptions headless;
  bool headlessMode = false;
  std::vector<std::string> joinArgs, hostArgs;
  app.add_flag("--headless", headlessMode, "Run a client without a window");
  app.add_option("--server", headless.server, "The networking service (default: the stored choice, else localhost:7777)")
      ->type_name("HOST:PORT");
  auto* hostFlag = app.add_option("--host", hostArgs, "With --headless: host a public game, or a private game with KEY")
                       ->type_name("[KEY]")
                       ->expected(0, 1);
  auto* joinOpt = app.add_option("--join", joinArgs, "With --headless: join a public game at random, or the game of KEY")
                      ->type_name("[KEY]")
                      ->expected(0, 1);
  hostFlag->excludes(joinOpt);
  app.add_option("--seconds", headless.maxSeconds, "With --headless: stop after this many seconds (0: no limit)");
  app.add_option("--game-version", headless.gameVersion, "With --headless: the game version given to the service");
  app.add_option("--autopilot", headless.autopilot,
                 "With --headless: an AI player plays this client's side (the host is the traitor)")
      ->type_name("PLAN");
  app.add_option("--rules", headless.rulesFile,
                 "With --headless --host: the rules of the game, a JSON object with any gameplay settings fields")
      ->type_name("FILE");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }

  if (headlessMode) {
    headless.host = hostFlag->count() > 0;
    headless.join = joinOpt->count() > 0;
    if (!joinArgs.empty()) headless.joinKey = joinArgs.front();
    if (!hostArgs.empty()) headless.joinKey = hostArgs.front();
    headless.dataDir = dataDir;
    return runHeadlessClient(headless);
  }
  if (hostFlag->count() > 0 || joinOpt->count() > 0) {
    std::cerr << "quorvane: --host and --join go with --headless (the window is still to come)\n";
    return 2;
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
            << "Online play runs without a window for now: quorvane --headless --host, and\n"
            << "quorvane --headless --join on a second terminal, with quorvane-server running.\n"
            << "Still to come: the window, the match itself and the AI players.\n";
  return 0;
}
