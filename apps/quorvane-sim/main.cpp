// quorvane-sim: the networking service and two headless clients in one process,
// each played by an autopilot, stepped in turn at fixed frames and faster than
// real time. Writes one JSON object per line: the clients' log lines with
// --log, and last a summary of the match. With --traffic, also what each
// client sent, second by second (the relay benchmark's match profile).
#include <CLI/CLI.hpp>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "engine/net/traffic/traffic_recorder.h"
#include "src/game/match_command_line.h"
#include "src/game/two_client_match.h"

namespace {

using OrderedJson = nlohmann::ordered_json;

// A side without a replay becomes JSON null, so a reader can tell "no replay" from an empty one.
// Accusations are written as [time, index, success] and colour changes as [time, colour], in the
// order they are stored.
OrderedJson replayJson(const ReplaySummary& r) {
  if (!r.present) return nullptr;
  OrderedJson accusations = OrderedJson::array(), colours = OrderedJson::array();
  for (auto& [time, index, success] : r.accusations) accusations.push_back({time, index, success});
  for (auto& [time, colour] : r.colorChanges) colours.push_back({time, colour});
  return OrderedJson{{"length", r.length},          {"samples", r.samples},
                     {"movables", r.movables},      {"accusations", accusations},
                     {"uploadWarnings", r.uploadWarnings}, {"colorChanges", colours}};
}

// Per-side values go through both(), so they have the same two keys, traitor and security,
// throughout the summary. The ordered JSON type keeps keys in the order they are set, which makes
// the output of two runs easy to compare.
OrderedJson summaryJson(const TwoClientMatchResult& r) {
  auto both = [](const auto& traitor, const auto& security) {
    return OrderedJson{{"traitor", traitor}, {"security", security}};
  };
  OrderedJson s;
  // An empty text is written as null, not as "". Both arms are converted by hand because a null
  // pointer and a string have no common type for the conditional.
  s["winner"] = r.winner.empty() ? OrderedJson(nullptr) : OrderedJson(r.winner);
  s["reason"] = r.reason.empty() ? OrderedJson(nullptr) : OrderedJson(r.reason);
  s["resultText"] = both(r.traitor.resultText, r.security.resultText);
  s["endMessages"] = both(r.traitor.endMessages, r.security.endMessages);
  // Frames add up in binary fractions: to the millisecond, as a person reads a clock.
  s["elapsed"] = std::round(r.elapsed * 1000) / 1000;
  s["uploaded"] = r.uploaded;
  s["wrongAccusations"] = r.wrongAccusations;
  s["toldTraitor"] = r.securityToldTraitor;
  s["scene"] = both(r.traitor.scene, r.security.scene);
  s["replay"] = both(replayJson(r.traitor.replay), replayJson(r.security.replay));
  // The wrapping key tells this line from the log lines on the same stream, which carry "event"
  // instead.
  return OrderedJson{{"summary", s}};
}

// The command that made the recording, so that it can be made again.
std::string commandLine(int argc, char** argv) {
  // Drops the folder from the program's path, so the record does not depend on where the program
  // lies: build/quorvane-sim --seconds 60 is kept as "quorvane-sim --seconds 60".
  std::string line = std::filesystem::path(argv[0]).filename().string();
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  return line;
}

// True once the file is fully written. An empty recording is refused before the file is opened,
// because opening truncates it and would wipe an earlier recording.
bool writeTraffic(const qv::net::TrafficRecorder& recorder, const std::string& path, const std::string& recordedWith) {
  qv::net::TrafficProfile profile = recorder.profile(recordedWith);
  if (profile.length() == 0) {
    std::cerr << "quorvane-sim: no traffic was recorded\n";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << qv::net::writeTrafficProfile(profile);
  // Closed before the stream is tested: the last buffered bytes are written on closing, so a full
  // disk may not show until then.
  out.close();
  if (!out) std::cerr << "quorvane-sim: cannot write the traffic to " << path << "\n";
  return bool(out);
}

}  // namespace

// Returns 2 for bad options, 1 when the match does not finish or its traffic cannot be saved, and
// 0 otherwise. Standard output carries nothing but JSON lines once the options are read; messages
// for people go to standard error.
int main(int argc, char** argv) {
  CLI::App app{"Quorvane simulation: the service and two headless clients played by autopilots in one process.",
               "quorvane-sim"};
  TwoClientMatchOptions options;
  MatchCommandLine matchLine;
  bool log = false, verbose = false;
  std::string trafficFile, drop;
  addMatchOptions(app, matchLine);
  app.add_option("--drop", drop,
                 "Cut one side's network for a while, as a phone's goes: SIDE@AT:SECONDS, e.g. traitor@60:8 (60 s "
                 "into the match, for 8 s)")
      ->type_name("SIDE@AT:SECONDS");
  app.add_option("--rejoin-seconds", options.service.rejoinSeconds,
                 "Seconds the service keeps the seat of a player whose connection is lost; 0: off")
      ->check(CLI::Range(0.0, 600.0))
      ->capture_default_str();
  app.add_option("--seconds", options.maxSeconds,
                 "Simulated seconds the whole run may take at most (default: until both clients reach the replay)")
      ->check(CLI::Range(0.1, 86400.0));
  app.add_flag("--realtime", options.realtime, "Pace the frames to real time");
  app.add_flag("--log", log, "Write every log line of both clients as a JSON line");
  app.add_option("--data-dir", options.dataFolder, "Folder for the clients' data (default: a temporary folder)")
      ->type_name("DIR");
  app.add_option("--assets-dir", options.assetsFolder, "Folder of the game's assets (default: the build's)")
      ->type_name("DIR");
  app.add_option("--traffic", trafficFile,
                 "Write what each client sent, by second of the match (kind, channel, bytes), as JSON to FILE")
      ->type_name("FILE");
  app.add_flag("-v,--verbose", verbose, "Print both clients' log lines on standard error");
  // Written out instead of using CLI11's macro, so that a bad option exits with 2 while --help
  // keeps CLI11's own code. CallForHelp derives from ParseError and so has to be caught first.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }

  std::string error;
  // The optional is filled before parsing because the parser writes into its value. On a parse
  // error the program ends, so a half-read drop is not played. "traitor@60:8" cuts the traitor's
  // network 60 s into the match for 8 s.
  if (!drop.empty()) {
    options.drop.emplace();
    if (!parseNetworkDrop(drop, *options.drop, error)) {
      std::cerr << "quorvane-sim: " << error << "\n";
      return 2;
    }
  }
  if (!applyMatchCommandLine(matchLine, options, error)) {
    std::cerr << "quorvane-sim: " << error << "\n";
    return 2;
  }
  // Copies both flags, which is right only because the options have been parsed by now. An indent
  // of -1 keeps the JSON on one line, and the replace handler substitutes bytes that are not valid
  // UTF-8, where dump would otherwise throw in the middle of a match.
  options.onLog = [log, verbose](const char* client, const qv::LogLine& line) {
    if (log)
      std::cout << OrderedJson{{"event", "log"},
                               {"client", client},
                               {"level", qv::logLevelName(line.level)},
                               {"text", line.text}}
                       .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                << "\n";
    if (verbose) std::cerr << "[" << client << "] " << qv::logLevelName(line.level) << ": " << line.text << "\n";
  };

  // Declared outside the block that holds the match, because the match records through a raw
  // pointer and the recording is read after the match is gone. Without --traffic the pointer is
  // left unset.
  qv::net::TrafficRecorder recorder;
  if (!trafficFile.empty()) options.traffic = &recorder;
  options.undrawn = true;
  TwoClientMatchResult result;
  // An exception from building or playing the match becomes the result's error, so the summary is
  // still printed, with whatever the untouched result holds.
  try {
    TwoClientMatch match(options);
    result = match.play();
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  // Printed before the result is judged, so a failed run also ends with its summary on standard
  // output.
  std::cout << summaryJson(result).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  if (!result.ok()) {
    std::cerr << "quorvane-sim: " << (result.error.empty() ? "the match did not finish" : result.error) << "\n";
    return 1;
  }
  // Reached after a finished match alone, so a failed run leaves an existing traffic file as it
  // was.
  if (!trafficFile.empty() && !writeTraffic(recorder, trafficFile, commandLine(argc, argv))) return 1;
  return 0;
}
