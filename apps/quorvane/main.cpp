// quorvane: the game client.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <random>

#include "apps/quorvane/headless.h"
#include "apps/quorvane/screenshot.h"
#include "apps/quorvane/watch.h"
#include "apps/quorvane/window_client.h"
#include "engine/platform/platform.h"
#include "src/autopilot/seated_autopilot.h"
#include "src/game/game_world.h"
#include "src/game/match_command_line.h"
#include "src/game/practice.h"
#include "src/localization/languages_tool.h"
#include "src/localization/stringtable.h"

// Parses one set of options for several modes and runs the first that applies: headless,
// languages, watch, screenshot, and otherwise the playable window, with or without a practice
// match. Options are bound directly to the structs of the modes, so some values are copied from
// one to another before use. Combinations refused by hand return 2.
int main(int argc, char** argv) {
  CLI::App app{"Quorvane: a two-player hidden-role game on a space station full of crew.", "quorvane"};
  app.set_version_flag("--version", qv::applicationVersion());
  std::string dataDir;
  bool languages = false;
  app.add_option("--data-dir", dataDir, "Folder for settings, language files, logs and replays")
      ->type_name("DIR");
  app.add_flag("--languages", languages,
               "Load the language files, print every registered language with its version, and exit");
  // Also holds values that other modes use: the server and autopilot go to the window client, and
  // the rules file to --watch.
  HeadlessClientOptions headless;
  bool headlessMode = false;
  std::vector<std::string> joinArgs, hostArgs;
  app.add_flag("--headless", headlessMode, "Run a client without a window");
  app.add_option("--server", headless.server, "The networking service (default: the stored choice, else localhost:7777)")
      ->type_name("HOST:PORT");
  // The key may be left out, which asks for a public game. Whether the option was given is
  // therefore read from count() later, not from the text.
  auto* hostFlag = app.add_option("--host", hostArgs, "With --headless: host a public game, or a private game with KEY")
                       ->type_name("[KEY]")
                       ->expected(0, 1);
  auto* joinOpt = app.add_option("--join", joinArgs, "With --headless: join a public game at random, or the game of KEY")
                      ->type_name("[KEY]")
                      ->expected(0, 1);
  // Hosting, joining and spectating share the one joinKey field, so no two of them may be given
  // together.
  hostFlag->excludes(joinOpt);
  std::string spectateKey;
  auto* spectateOpt = app.add_option("--spectate", spectateKey,
                                     "With --headless: watch the game of KEY as a spectator, where its host allows them "
                                     "(in the window, the key popup's Watch button does)")
                          ->type_name("KEY");
  spectateOpt->excludes(hostFlag)->excludes(joinOpt);
  app.add_option("--seconds", headless.maxSeconds, "With --headless: stop after this many seconds (0: no limit)");
  app.add_option("--game-version", headless.gameVersion, "With --headless: the game version given to the service");
  app.add_option("--autopilot", headless.autopilot,
                 "An AI player plays this client's side (the host is the traitor); in the window it plays each match "
                 "started from the menu, with a plan of the side chosen there (or, with the plan tutorial, each tutorial)")
      ->type_name("PLAN");
  std::string autopilotKeys;
  auto* keysOpt = app.add_option("--autopilot-keys", autopilotKeys,
                                 "With --autopilot in a window: the AI player's hands go on the keyboard and mouse; "
                                 "it appends its presses to FILE as xdotool commands, one line a frame, for a test to "
                                 "play on the X server")
                      ->type_name("FILE");
  app.add_option("--rules", headless.rulesFile,
                 "With --headless --host or --watch: the rules of the game, a JSON object with any gameplay settings "
                 "fields")
      ->type_name("FILE");
  WindowClientOptions windowed;
  ScreenshotOptions shot;
  bool windowedFlag = false;
  std::string size;
  auto* windowedOpt = app.add_flag("--windowed", windowedFlag, "Play in a window (the default)");
  auto* fullscreenOpt = app.add_flag("--fullscreen", windowed.fullscreen, "Play on the whole screen (F11 toggles)");
  windowedOpt->excludes(fullscreenOpt);
  app.add_option("--size", size, "The window's or the screenshot's size, default 1280x720")->type_name("WxH");
  auto* shotOpt = app.add_option("--screenshot", shot.file, "Render a scene in a hidden window and write it as a PNG")
                      ->type_name("FILE");
  app.add_option("--frames", shot.frames, "With --screenshot: the frames rendered first (default 30)")
      ->check(CLI::Range(1, 100000));
  app.add_option("--scene", shot.scene, "With --screenshot: the scene (default: the main menu)")->type_name("NAME");
  std::string replayFile;
  app.add_option("--replay", replayFile, "Open the replay screen on a replay file (also with --screenshot)")
      ->type_name("FILE");
  app.add_option("--crew", shot.crew, "With --screenshot: crew put on the station (default 12 where it has a spawner)")
      ->check(CLI::Range(0, 64));
  std::string practiceSide, opponentPlan;
  auto* practiceOpt = app.add_option("--practice", practiceSide,
                                     "Play one side against an AI player, with the networking service in this process")
                          ->check(CLI::IsMember({"traitor", "security"}))
                          ->type_name("traitor|security");
  // CLI11 checks here that --practice is present. Whether the plan belongs to the opposite side
  // can be judged only once the side is known, further down.
  app.add_option("--opponent", opponentPlan,
                 "With --practice: the AI player's plan (the traitor's: " + planNames(Side::Traitor) +
                     "; the security's: " + planNames(Side::Security) + ")")
      ->type_name("PLAN")
      ->needs(practiceOpt);
  bool watchMode = false;
  auto* watchOpt = app.add_flag("--watch", watchMode,
                                "Watch a match of AI players in a window from a free camera (Tab follows each player)");
  MatchCommandLine matchLine;
  // Every option that addMatchOptions registers is tied to --watch, so using one in another mode
  // is an error instead of being silently ignored.
  for (CLI::Option* o : addMatchOptions(app, matchLine, false)) o->needs(watchOpt);
  // --help and --version arrive here as ParseErrors too, and app.exit gives them a successful exit
  // code.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  // Clashes between modes are tested after parsing, so that the message can give the reason.
  if (practiceOpt->count() > 0 && (headlessMode || shotOpt->count() > 0)) {
    std::cerr << "quorvane: --practice plays in a window; it does not go with --headless or --screenshot\n";
    return 2;
  }

  if (watchMode && (headlessMode || shotOpt->count() > 0 || practiceOpt->count() > 0)) {
    std::cerr << "quorvane: --watch shows a match in a window; it does not go with --headless, --screenshot or "
                 "--practice\n";
    return 2;
  }
  if (headlessMode && !replayFile.empty()) {
    std::cerr << "quorvane: --replay shows the replay screen in a window; it does not go with --headless\n";
    return 2;
  }
  // Returns from within this block, so the code below may take it that there is a window or a tool
  // to run. The window options are not looked at in this mode; --size, for one, goes unchecked.
  if (headlessMode) {
    headless.host = hostFlag->count() > 0;
    headless.join = joinOpt->count() > 0;
    // At most one of the two lists can be filled, because the options exclude each other. With
    // neither filled, the key stays empty.
    if (!joinArgs.empty()) headless.joinKey = joinArgs.front();
    if (!hostArgs.empty()) headless.joinKey = hostArgs.front();
    headless.dataDir = dataDir;
    if (spectateOpt->count() > 0) {
      // Refused here, where the reason can be given; runHeadlessClient would turn it away as well,
      // but with a message about --host and --join.
      if (!headless.autopilot.empty()) {
        std::cerr << "quorvane: a spectator plays no side; --spectate does not go with --autopilot\n";
        return 2;
      }
      headless.watch = true;
      headless.joinKey = spectateKey;
    }
    return runHeadlessClient(headless);
  }
  // Reached without --headless alone, so these options would otherwise have no effect and the user
  // would not learn why.
  if (hostFlag->count() > 0 || joinOpt->count() > 0 || spectateOpt->count() > 0) {
    std::cerr << "quorvane: --host, --join and --spectate go with --headless (in the window, the main menu hosts, "
                 "joins and watches)\n";
    return 2;
  }
  if (!size.empty()) {
    int w = 0, h = 0;
    char rest = 0;
    // The extra %c catches trailing text: "1280x720" converts two items and passes, "1280x720p"
    // converts three and "1280" one, and both are refused. The bounds apply to width and height
    // separately.
    if (std::sscanf(size.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w < 64 || h < 64 || w > 8192 || h > 8192) {
      std::cerr << "quorvane: --size wants WIDTHxHEIGHT, each 64 to 8192, such as 1280x720\n";
      return 2;
    }
    // Both structs get the size because the mode has not been chosen yet; --watch takes its own
    // from the windowed one.
    windowed.width = shot.width = w;
    windowed.height = shot.height = h;
  }

  GameWorldOptions options;
  options.dataFolder = dataDir;
  options.logTag = "client";
  // Needs a world for its language files and log, but no window, and exits with the tool's own
  // result.
  if (languages) {
    options.logToConsole = true;
    auto world = createGameWorld(options);
    return runLanguagesTool(*world, std::cout);
  }

  if (watchMode) {
    WatchOptions wo;
    wo.width = windowed.width;
    wo.height = windowed.height;
    wo.fullscreen = windowed.fullscreen;
    // The rules file was read by this program's own --rules option, so it is handed over before
    // the match options are applied.
    matchLine.rulesFile = headless.rulesFile;
    std::string error;
    if (!applyMatchCommandLine(matchLine, wo.match, error)) {
      std::cerr << "quorvane: " << error << "\n";
      return 2;
    }
    // The match is stepped at the pace of the clock, as someone is looking on; the simulation
    // program makes this a choice.
    wo.match.realtime = true;
    wo.match.dataFolder = dataDir;
    return runWatch(wo);
  }
  if (shotOpt->count() > 0) {
    shot.dataDir = dataDir;
    shot.replayFile = replayFile;
    return runScreenshot(shot);
  }
  windowed.dataDir = dataDir;
  windowed.server = headless.server;
  // Declared outside the block because the window client gets a raw pointer to it: the match has
  // to live until runWindowClient returns.
  std::unique_ptr<PracticeMatch> practice;
  if (practiceOpt->count() > 0) {
    PracticeOptions po;
    po.side = practiceSide == "traitor" ? Side::Traitor : Side::Security;
    // Takes the side the person plays and gives the plan of the other one. The opposite side is
    // worked out again below just for the message: with --practice traitor it lists the security's
    // plans.
    std::optional<PlanKind> plan = practiceOpponentPlan(po.side, opponentPlan);
    if (!plan) {
      Side other = po.side == Side::Traitor ? Side::Security : Side::Traitor;
      std::cerr << "quorvane: --opponent wants one of the " << (other == Side::Traitor ? "traitor" : "security")
                << "'s plans: " << planNames(other) << "\n";
      return 2;
    }
    po.opponentPlan = *plan;
    po.dataFolder = dataDir;
    // A new seed for every start, drawn from the system's entropy.
    po.seed = uint64_t(std::random_device{}());
    practice = std::make_unique<PracticeMatch>(po);
    windowed.practice = practice.get();
  }
  windowed.replayFile = replayFile;
  // A plan of either side will do, or "tutorial", because in the window the side is chosen later
  // in the menu. Headless mode is stricter, since its side is fixed by --host or --join.
  if (!headless.autopilot.empty() && !SeatedAutopilot::knows(headless.autopilot)) {
    std::cerr << "quorvane: --autopilot wants a plan of the traitor (" << planNames(Side::Traitor)
              << "), of the security (" << planNames(Side::Security) << ") or \"tutorial\"\n";
    return 2;
  }
  windowed.autopilot = headless.autopilot;
  // Without an autopilot there are no presses to write, so the file would stay empty.
  if (keysOpt->count() > 0 && windowed.autopilot.empty()) {
    std::cerr << "quorvane: --autopilot-keys gives the hands of an --autopilot\n";
    return 2;
  }
  windowed.autopilotKeys = autopilotKeys;
  // The practice match, if there is one, is destroyed after this returns, once the window client
  // is done with it.
  return runWindowClient(windowed);
}
