/*
 * Turns command-line text into match options in two stages. addMatchOptions binds the options to a
 * MatchCommandLine, which is filled when the app parses; applyMatchCommandLine afterwards resolves
 * the names in it and reads the rules file. parseNetworkDrop stands apart and converts a single
 * argument.
 */
#include "src/game/match_command_line.h"

#include <cmath>
#include <map>

#include <CLI/CLI.hpp>

#include "src/autopilot/plan.h"
#include "src/game/rules_file.h"

// The options write into line through references, so line must live until parsing is done. The app
// owns the returned options.
std::vector<CLI::Option*> addMatchOptions(CLI::App& app, MatchCommandLine& line, bool withRules) {
  std::vector<CLI::Option*> added;
  added.push_back(app.add_option("--seed", line.seed, "Seed of every random draw (the same seed plays the same run)"));
  if (withRules)
    added.push_back(
        app.add_option("--rules", line.rulesFile, "A JSON object with any fields of the gameplay settings")
            ->type_name("FILE"));
  added.push_back(
      app.add_option("--key", line.key, "The traitor hosts a private game with this key and the security joins by it")
          ->type_name("KEY"));
  added.push_back(
      app.add_option("--traitor", line.traitorPlan, "The traitor's plan: " + planNames(Side::Traitor))
          ->type_name("PLAN"));
  added.push_back(
      app.add_option("--security", line.securityPlan, "The security's plan: " + planNames(Side::Security))
          ->type_name("PLAN"));
  // The membership check refuses other names during parsing, before they can reach the transport
  // table in applyMatchCommandLine.
  added.push_back(app.add_option("--transport", line.transport,
                                 "memory; enet: the service on a loopback UDP port; ws: on a loopback WebSocket "
                                 "port; mixed: the traitor over ENet, the security over WebSocket")
                      ->check(CLI::IsMember({"memory", "enet", "ws", "mixed"})));
  return added;
}

bool parseNetworkDrop(const std::string& text, TwoClientMatchOptions::NetworkDrop& drop, std::string& error) {
  // For "traitor@60:8", at is 7 and colon is 10, which gives the side "traitor", the start "60"
  // and the length "8".
  size_t at = text.find('@'), colon = text.find(':', at == std::string::npos ? 0 : at);
  auto number = [](const std::string& s, double& out) {
    size_t used = 0;
    try {
      out = std::stod(s, &used);
    } catch (const std::exception&) {
      return false;
    }
    // stod stops at the first character it cannot use, so comparing the used length refuses "60s".
    // It also accepts "inf" and "nan", hence the finite test. The upper limit is 86400.
    return used == s.size() && std::isfinite(out) && out >= 0 && out <= 86400;
  };
  std::string side = text.substr(0, at);
  // The position tests must come first, because the substrings rely on both marks being found. A
  // start of 0 is allowed, a length of 0 is not. A refused text may still have changed drop:
  // "traitor@60:x" leaves 60 in drop.at.
  if (at == std::string::npos || colon == std::string::npos || (side != "traitor" && side != "security") ||
      !number(text.substr(at + 1, colon - at - 1), drop.at) || !number(text.substr(colon + 1), drop.seconds) ||
      drop.seconds <= 0) {
    error = "--drop takes SIDE@AT:SECONDS, SIDE traitor or security, AT and SECONDS seconds (e.g. traitor@60:8), not \"" +
            text + "\"";
    return false;
  }
  drop.traitorSide = side == "traitor";
  return true;
}

bool applyMatchCommandLine(const MatchCommandLine& line, TwoClientMatchOptions& options, std::string& error) {
  auto traitor = planFromName(Side::Traitor, line.traitorPlan);
  auto security = planFromName(Side::Security, line.securityPlan);
  // Both names are resolved before options is touched. When both are unknown, the message names
  // the traitor's.
  if (!traitor || !security) {
    error = "unknown plan \"" + (traitor ? line.securityPlan : line.traitorPlan) + "\" for the " +
            (traitor ? "security" : "traitor") + " (plans: " + planNames(traitor ? Side::Security : Side::Traitor) +
            ")";
    return false;
  }
  options.seed = line.seed;
  options.key = line.key;
  options.traitorPlan = *traitor;
  options.securityPlan = *security;
  static const std::map<std::string, MatchTransport> transports = {{"memory", MatchTransport::Memory},
                                                                    {"enet", MatchTransport::Enet},
                                                                    {"ws", MatchTransport::WebSocket},
                                                                    {"mixed", MatchTransport::Mixed}};
  // An empty name means memory. at() throws on an unknown name, so a caller that fills the struct
  // without the parser must use one of the four.
  options.transport = transports.at(line.transport.empty() ? "memory" : line.transport);
  if (!line.rulesFile.empty()) {
    auto rules = readRulesFile(line.rulesFile, error);
    // By now the seed, key, plans and transport are already written, so options must not be used
    // after a false return. Without a rules file, options.rules keeps its earlier value.
    if (!rules) return false;
    options.rules = rules;
  }
  return true;
}
