#pragma once
// The options that choose an in-process match of AI players, shared by the
// programs that play one: quorvane-sim, and quorvane --watch, which shows it.
#include <string>
#include <vector>

#include "src/game/two_client_match.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

struct MatchCommandLine {
  uint64_t seed = 1;
  std::string rulesFile;
  std::string key;
  std::string traitorPlan = "idle";
  std::string securityPlan = "idle";
  std::string transport = "memory";
};

// Adds --seed, --key, --traitor, --security and --transport, and --rules
// unless the program binds that option itself; returns them, so that a
// program can make them depend on its mode.
std::vector<CLI::Option*> addMatchOptions(CLI::App& app, MatchCommandLine& line, bool withRules = true);

// "SIDE@AT:SECONDS" (traitor@60:8: the traitor's network is cut 60 s into
// the match, for 8 s) into drop. False with why in error.
bool parseNetworkDrop(const std::string& text, TwoClientMatchOptions::NetworkDrop& drop, std::string& error);

// The chosen plans, transport and rules into options. False with why (an
// unknown plan, a rules file that cannot be played) in error.
bool applyMatchCommandLine(const MatchCommandLine& line, TwoClientMatchOptions& options, std::string& error);
