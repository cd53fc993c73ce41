// The AI league: every traitor plan against every security plan over a number
// of seeds, each match a quorvane-sim process of its own, several at once.
// Prints the wins of each side, how the matches ended, their mean length and
// the wrong accusations, and from the security's replays how long and how
// much of the match each traitor plan stood still beside the crew's figures;
// last the distance to the plans' targets.
//
//   ai-league [--seeds N] [--first-seed S] [-j JOBS] [--rules FILE] [--traitor PLAN]... [--security PLAN]...
//             [--matches] [--check]
//
// --matches: a line for each match as well (its seed, end, length, upload and
// the longest stand-stills), to see which seeds the means come from.
// --check: exit 1 unless every match ended with both clients showing the same
// result, and no security plan but accuse-traitor and accuse-wrong was told who
// the traitor is.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <unistd.h>

#include "src/autopilot/plan.h"
#include "src/core/gameplay_settings.h"
#include "src/replay/replay_file.h"

namespace fs = std::filesystem;

namespace {

// Between two samples a second apart, a body that moved less than this stood still.
constexpr float kStillMetres = 0.15f;
// Shorter matches (a quick accusation) say nothing about how a plan stands.
constexpr double kShortestTimedMatch = 120;

// How still one body stood in one recording, as stillnessOf counts it.
struct Stillness {
  int longest = 0;     // seconds at a stretch
  double share = 0;    // of the recording
};

// What one match gave. The defaults describe a match that never reported, so play can return early
// with only error set. crewShareLow starts at 1 and crewShareHigh at 0 so that the first crew
// member read replaces both.
struct Outcome {
  std::string traitor, security;
  uint64_t seed = 0;
  bool ended = false, agree = false;
  std::string error, winner, reason;
  double elapsed = 0;
  int wrongAccusations = 0;
  double uploaded = 0;
  int toldTraitor = 0;  // times the security's plan was told who the traitor is
  bool stillnessKnown = false;
  Stillness traitorStill;
  int crewLongest = 0;                       // the longest of any crew member
  double crewShareLow = 1, crewShareHigh = 0;  // the least and most still crew member
};

// Compares each sample of the body at index with the one before, on the floor plane only (x and
// z). Steps of 0.05, 0.10, 0.40 and 0.02 m give three still steps of four: share 0.75 and longest
// 2, as the third step ends the first run. A sample too short to hold index is left out of the
// count and does not end a run.
Stillness stillnessOf(const ReplayRecording& r, size_t index) {
  Stillness s;
  int run = 0, still = 0, steps = 0;
  const std::vector<qv::Vec3>* previous = nullptr;
  for (const auto& [key, positions] : r.positionUpdates) {
    if (previous && index < positions.size() && index < previous->size()) {
      ++steps;
      qv::Vec3 a = (*previous)[index], b = positions[index];
      if (std::hypot(a.x - b.x, a.z - b.z) < kStillMetres) {
        ++still;
        s.longest = std::max(s.longest, ++run);
      } else {
        run = 0;
      }
    }
    // Points into the recording, which outlives the loop, so no sample is copied.
    previous = &positions;
  }
  s.share = steps ? double(still) / steps : 0;
  return s;
}

// Fills the stillness figures from the first replay in the security's folder that can be read,
// then stops. Without a folder or a readable file stillnessKnown stays false, and the tables on
// standing still leave the match out.
void readStillness(const fs::path& folder, Outcome& o) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder / "security" / "replays", ec)) {
    std::string error;
    auto file = readReplayFile(entry.path().string(), error);
    if (!file) continue;
    const ReplayRecording& r = file->recording;
    for (size_t i = 0; i < r.movableInfos.size(); ++i) {
      auto kind = r.movableInfos[i];
      // The security itself is not measured; whoever is neither security nor saboteur counts as
      // crew below.
      if (kind == ReplayManager::MovableTypes::security) continue;
      Stillness s = stillnessOf(r, i);
      if (kind == ReplayManager::MovableTypes::saboteur) {
        o.traitorStill = s;
        o.stillnessKnown = true;
      } else {
        o.crewLongest = std::max(o.crewLongest, s.longest);
        o.crewShareLow = std::min(o.crewShareLow, s.share);
        o.crewShareHigh = std::max(o.crewShareHigh, s.share);
      }
    }
    return;
  }
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Runs one match as a child process and reads its result from the last line that is not empty on
// its standard output, a JSON object with a "summary". The data folder belongs to this match
// alone. It must still be there when readStillness runs at the end, so the caller removes it only
// afterwards.
Outcome play(const std::string& sim, const std::string& rules, const std::string& traitor,
             const std::string& security, uint64_t seed, const fs::path& folder) {
  Outcome o;
  o.traitor = traitor;
  o.security = security;
  o.seed = seed;
  std::string command = quoted(sim) + " --traitor " + traitor + " --security " + security + " --seed " +
                        std::to_string(seed) + " --data-dir " + quoted(folder.string());
  if (!rules.empty()) command += " --rules " + quoted(rules);
  command += " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    o.error = "cannot start quorvane-sim";
    return o;
  }
  std::string last, line;
  char buffer[65536];
  while (fgets(buffer, sizeof buffer, pipe)) {
    // fgets hands over at most 65535 characters at a time, so a longer line arrives in pieces;
    // only a newline at the end completes it.
    line += buffer;
    if (!line.empty() && line.back() == '\n') {
      if (line.size() > 1) last = line;
      line.clear();
    }
  }
  // The output may end without a newline; what is left over is then the last line.
  if (line.size() > 1) last = line;
  int status = pclose(pipe);
  // With exceptions off, broken or empty text gives a discarded value instead of a throw, which
  // would end the whole league from a worker thread.
  auto doc = nlohmann::json::parse(last, nullptr, false);
  if (doc.is_discarded() || !doc.contains("summary")) {
    o.error = "no summary (exit status " + std::to_string(status) + ")";
    return o;
  }
  const auto& s = doc["summary"];
  // A winner or reason that is null or not a string becomes "", which the checks below read as no
  // result.
  auto text = [](const nlohmann::json& j) { return j.is_string() ? j.get<std::string>() : std::string(); };
  o.winner = text(s.value("winner", nlohmann::json()));
  o.reason = text(s.value("reason", nlohmann::json()));
  o.elapsed = s.value("elapsed", 0.0);
  o.wrongAccusations = s.value("wrongAccusations", 0);
  o.uploaded = s.value("uploaded", 0.0);
  if (s.contains("toldTraitor") && s["toldTraitor"].is_number_integer()) o.toldTraitor = s["toldTraitor"].get<int>();
  const auto& results = s.value("resultText", nlohmann::json::object());
  std::string traitorText = text(results.value("traitor", nlohmann::json()));
  std::string securityText = text(results.value("security", nlohmann::json()));
  // A winner alone is not enough: the process must also have exited with 0. For agree both texts
  // must be there, so two empty ones do not pass as the same result.
  o.ended = status == 0 && !o.winner.empty();
  o.agree = !traitorText.empty() && traitorText == securityText;
  if (status != 0) o.error = "quorvane-sim exit status " + std::to_string(status);
  readStillness(folder, o);
  return o;
}

// The mean of no values is 0, so a row without matches prints zeros rather than NaN.
double mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return v.empty() ? 0 : sum / double(v.size());
}

// The reasons as the summary spells them, compared whole. kReasonHeads names the same columns in
// the same order, so the two arrays must change together.
const char* kReasons[] = {"StationStatus.TimeIsUp", "StationStatus.SaboteurWonUpload",
                          "Interaction.InteractCrewCorrect", "Interaction.InteractCrewWrongMax"};
const char* kReasonHeads[] = {"time", "upload", "caught", "wrong-max"};

// The limit of accusations that the matches were played under, needed only for the target line of
// deduce. The public default stands unless the rules file holds a whole number for it; a file that
// does not parse also leaves the default.
int allowedAccusations(const std::string& rulesFile) {
  int allowed = GameplaySettings::PublicDefault()->allowedAccusations;
  if (rulesFile.empty()) return allowed;
  std::ifstream in(rulesFile);
  auto doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_object() && doc.contains("allowedAccusations") && doc["allowedAccusations"].is_number_integer())
    allowed = doc["allowedAccusations"].get<int>();
  return allowed;
}

// The test plans that are told which figure is the traitor's: to accuse it, or to spare it.
bool toldPlan(const std::string& security) { return security == "accuse-traitor" || security == "accuse-wrong"; }

// Splits the comma-separated list of planNames. The comma added at the end closes the last name,
// so the loop needs no case for it. From a list such as "upload, idle" it takes "upload", then
// strips the space from " idle" and drops it, as an idle side is played only when named on the
// command line.
std::vector<std::string> allPlans(Side side) {
  std::vector<std::string> out;
  std::string names = planNames(side) + ",";
  size_t start = 0;
  for (size_t comma; (comma = names.find(',', start)) != std::string::npos; start = comma + 1) {
    std::string name = names.substr(start, comma - start);
    name.erase(0, name.find_first_not_of(' '));
    if (name != "idle") out.push_back(name);
  }
  return out;
}

}  // namespace

// Plays all pairings on a pool of threads, and once those are joined works out the tables from
// outcomes alone. Returns 2 when the simulator is missing or a plan is unknown, and 1 when --check
// finds a failed match.
int main(int argc, char** argv) {
  CLI::App app{"Plays every traitor plan against every security plan and prints the table.", "ai-league"};
  int seeds = 20;
  int firstSeed = 1;
  bool listMatches = false;
  // hardware_concurrency may return 0 where the count is unknown; one job is then the least that
  // still plays.
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::string rules, sim;
  std::vector<std::string> traitors, securities;
  bool check = false;
  app.add_option("--seeds", seeds, "Seeds per pairing (1 to N)")->check(CLI::Range(1, 10000));
  app.add_option("--first-seed", firstSeed, "The first seed (the seeds are S to S + N - 1)")->check(CLI::Range(1, 1000000));
  app.add_flag("--matches", listMatches, "Print a line for each match too");
  app.add_option("-j,--jobs", jobs, "Matches played at once")->check(CLI::Range(1u, 256u));
  app.add_option("--rules", rules, "Rules file for every match (default: the public default)")
      ->check(CLI::ExistingFile);
  app.add_option("--sim", sim, "The quorvane-sim to run (default: the one beside this program)");
  app.add_option("--traitor", traitors, "Traitor plans (default: all but idle)");
  app.add_option("--security", securities, "Security plans (default: all but idle)");
  app.add_flag("--check", check, "Fail unless every match ended alike on both clients and kept to what its client shows");
  CLI11_PARSE(app, argc, argv);

  // Found through the running program's own path, so the working directory does not matter.
  if (sim.empty()) sim = (fs::canonical("/proc/self/exe").parent_path() / "quorvane-sim").string();
  if (!fs::exists(sim)) {
    std::cerr << "ai-league: no quorvane-sim at " << sim << "\n";
    return 2;
  }
  if (traitors.empty()) traitors = allPlans(Side::Traitor);
  if (securities.empty()) securities = allPlans(Side::Security);
  // Names are checked before the first match starts, so a mistyped plan does not cost a long run.
  // The comma expression prints the message and returns 2.
  for (const auto& t : traitors)
    if (!planFromName(Side::Traitor, t)) return std::cerr << "ai-league: no traitor plan " << t << "\n", 2;
  for (const auto& s : securities)
    if (!planFromName(Side::Security, s)) return std::cerr << "ai-league: no security plan " << s << "\n", 2;

  // The process id keeps two leagues running at the same time out of each other's folders.
  fs::path root = fs::temp_directory_path() / ("qv-league-" + std::to_string(getpid()));
  struct Job {
    std::string traitor, security;
    uint64_t seed;
  };
  std::vector<Job> work;
  // One job for each pairing and seed: 2 traitor plans, 3 security plans and 20 seeds make 120
  // matches. Every pairing plays the same seeds, so their rows can be compared.
  for (const auto& t : traitors)
    for (const auto& s : securities)
      for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) work.push_back({t, s, uint64_t(seed)});
  // Sized in full before the threads start: each worker writes only the slot of its own job, so
  // this needs no lock, and no slot moves. The order is that of work, whichever match ends first.
  std::vector<Outcome> outcomes(work.size());
  std::atomic<size_t> next{0};
  std::mutex progress;
  // Guarded by progress, together with the progress line.
  size_t done = 0;
  auto started = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned j = 0; j < std::min<size_t>(jobs, work.size()); ++j)
    pool.emplace_back([&] {
      // Taking the number and raising it is one atomic step, so no two workers play the same job.
      // A worker stops at the first number past the end.
      for (size_t i; (i = next++) < work.size();) {
        fs::path folder = root / std::to_string(i);
        outcomes[i] = play(sim, rules, work[i].traitor, work[i].security, work[i].seed, folder);
        std::error_code ec;
        // Removed after each match rather than at the end, so only the matches being played take
        // up disk space. A failure to remove is ignored.
        fs::remove_all(folder, ec);
        std::lock_guard lock(progress);
        std::fprintf(stderr, "\r%zu/%zu matches", ++done, work.size());
      }
    });
  // Nothing may read outcomes before this: the joins make the workers' writes visible here.
  for (auto& t : pool) t.join();
  std::error_code ec;
  fs::remove_all(root, ec);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, "\n");

  // ---- the table ----
  std::printf("%zu matches, seeds %d-%d per pairing, %u at once, %.0f s\n\n", work.size(), firstSeed,
              firstSeed + seeds - 1, jobs, wall);
  if (listMatches) {
    std::printf("%-10s %-15s %5s %-9s %-9s %7s %8s %14s\n", "traitor", "security", "seed", "winner", "end", "s",
                "uploaded", "still/crew s");
    for (const Outcome& o : outcomes) {
      // Drops the part before the dot, and the format cuts the rest to nine characters:
      // "StationStatus.SaboteurWonUpload" prints as "SaboteurW". Without a dot, npos + 1 wraps to
      // 0 and the whole reason stays.
      std::string end = o.reason.substr(o.reason.find('.') + 1);
      std::printf("%-10s %-15s %5llu %-9s %-9.9s %7.1f %8.0f %6d / %-6d\n", o.traitor.c_str(), o.security.c_str(),
                  (unsigned long long)o.seed, o.winner.c_str(), end.c_str(), o.elapsed, o.uploaded,
                  o.traitorStill.longest, o.crewLongest);
    }
    std::printf("\n");
  }
  std::printf("%-10s %-15s %4s %6s %6s", "traitor", "security", "n", "T-wins", "S-wins");
  for (const char* h : kReasonHeads) std::printf(" %9s", h);
  std::printf(" %8s %6s %8s\n", "mean-s", "wrong", "uploaded");
  // The sums for one row of the table. Matches without a winner count in n but in neither column
  // of wins, so the two need not add up to n.
  struct Pair {
    int n = 0, traitorWins = 0, securityWins = 0;
    std::map<std::string, int> reasons;
    std::vector<double> lengths, wrong, uploaded;
  };
  std::map<std::pair<std::string, std::string>, Pair> pairs;
  std::vector<const Outcome*> failures;
  for (const Outcome& o : outcomes) {
    Pair& p = pairs[{o.traitor, o.security}];
    ++p.n;
    // The three rules of --check: the match ended, both clients show the same text, and the
    // security's plan was not told the traitor unless it is one of the two test plans. The
    // pointers stay valid because outcomes no longer grows.
    if (!o.ended || !o.agree || (o.toldTraitor > 0 && !toldPlan(o.security))) failures.push_back(&o);
    if (o.winner == "traitor") ++p.traitorWins;
    if (o.winner == "security") ++p.securityWins;
    ++p.reasons[o.reason];
    p.lengths.push_back(o.elapsed);
    p.wrong.push_back(o.wrongAccusations);
    p.uploaded.push_back(o.uploaded);
  }
  // Goes by the plan lists rather than the map, so rows come in the order of the plans given and
  // not by the alphabet.
  for (const auto& t : traitors)
    for (const auto& s : securities) {
      const Pair& p = pairs[{t, s}];
      std::printf("%-10s %-15s %4d %6d %6d", t.c_str(), s.c_str(), p.n, p.traitorWins, p.securityWins);
      for (const char* r : kReasons) std::printf(" %9d", p.reasons.count(r) ? p.reasons.at(r) : 0);
      std::printf(" %8.1f %6.2f %8.0f\n", mean(p.lengths), mean(p.wrong), mean(p.uploaded));
    }

  std::printf("\nstanding still (security's replays of matches of %.0f s or more, 1 sample/s, moved < %.2f m)\n",
              kShortestTimedMatch, kStillMetres);
  std::printf("%-10s %8s %12s %12s %11s   %s\n", "traitor", "matches", "longest-mean", "longest-max", "share-mean",
              "crew beside it: longest mean/max, least and most still member (means)");
  // Both the standing-still table and the blend targets use this test, so they rest on the same
  // matches.
  auto timed = [](const Outcome& o) { return o.stillnessKnown && o.elapsed >= kShortestTimedMatch; };
  for (const auto& t : traitors) {
    std::vector<double> longest, share, crewLongest, crewLow, crewHigh;
    int longestMax = 0, crewLongestMax = 0;
    for (const Outcome& o : outcomes) {
      if (o.traitor != t || !timed(o)) continue;
      longest.push_back(o.traitorStill.longest);
      longestMax = std::max(longestMax, o.traitorStill.longest);
      share.push_back(o.traitorStill.share);
      // Already the longest of any crew member in that match; the table then shows the mean and
      // the maximum of these over the matches. The low and high shares are likewise taken per
      // match first and averaged afterwards.
      crewLongest.push_back(o.crewLongest);
      crewLongestMax = std::max(crewLongestMax, o.crewLongest);
      crewLow.push_back(o.crewShareLow);
      crewHigh.push_back(o.crewShareHigh);
    }
    std::printf("%-10s %8zu %10.1f s %10d s %9.0f %%   %.1f / %d s, %.0f-%.0f %%\n", t.c_str(), longest.size(),
                mean(longest), longestMax, 100 * mean(share), mean(crewLongest), crewLongestMax, 100 * mean(crewLow),
                100 * mean(crewHigh));
  }

  // ---- the targets ----
  auto count = [&](const std::string& t, const std::string& s, const char* winner, const char* reason) {
    // Returns the wins and the matches played for one pairing. A null reason accepts a win by any
    // end; otherwise only wins that ended that way count.
    int n = 0, wins = 0;
    for (const Outcome& o : outcomes)
      if (o.traitor == t && o.security == s) {
        ++n;
        if (o.winner == winner && (!reason || o.reason == reason)) ++wins;
      }
    return std::pair{wins, n};
  };
  auto has = [](const std::vector<std::string>& v, const char* name) {
    return std::find(v.begin(), v.end(), name) != v.end();
  };
  std::printf("\ntargets\n");
  if (has(traitors, "blend")) {
    std::vector<double> over, share;
    for (const Outcome& o : outcomes)
      if (o.traitor == "blend" && timed(o)) {
        // Seconds beyond the crew's longest plus the 2 s of grace. With a crew at 10 s, a traitor
        // at 11 s gives -1 and is within the target, one at 14 s gives +2 and is not.
        over.push_back(o.traitorStill.longest - (o.crewLongest + 2));
        // Measured against the stillest crew member: 0.42 against 0.38 gives 0.04, printed as +4
        // points.
        share.push_back(o.traitorStill.share - o.crewShareHigh);
      }
    int within = int(std::count_if(over.begin(), over.end(), [](double d) { return d <= 0; }));
    std::printf("  blend longest stand-still <= crew's longest + 2 s: %d of %zu matches (mean excess %+.1f s)\n",
                within, over.size(), mean(over));
    std::printf("  blend share of standing still <= most still crew member: mean excess %+.0f points\n",
                100 * mean(share));
    if (has(securities, "inspect")) {
      // Only wins by upload count here; a traitor who wins because time ran out or the accusations
      // were used up is left out.
      auto [w, n] = count("blend", "inspect", "traitor", "StationStatus.SaboteurWonUpload");
      std::printf("  blend beats inspect by upload in >= 50 %%: %d of %d (%.0f %%)\n", w, n, n ? 100.0 * w / n : 0.0);
    }
  }
  if (has(securities, "deduce")) {
    // The bounds are only printed beside the result. No target changes the exit status.
    for (auto [t, low, high] : {std::tuple{"upload", 80, 100}, std::tuple{"blend", 30, 70}}) {
      if (!has(traitors, t)) continue;
      auto [w, n] = count(t, "deduce", "security", nullptr);
      std::printf("  deduce beats %s in %d-%d %%: %d of %d (%.0f %%)\n", t, low, high, w, n, n ? 100.0 * w / n : 0.0);
    }
    // Taken over all traitor plans of this run, so the mean shifts with the plans chosen by
    // --traitor.
    std::vector<double> wrong;
    for (const Outcome& o : outcomes)
      if (o.security == "deduce") wrong.push_back(o.wrongAccusations);
    std::printf("  deduce wrong accusations on average <= %.1f (half of %d allowed): %.2f\n",
                allowedAccusations(rules) / 2.0, allowedAccusations(rules), mean(wrong));
  }

  if (!failures.empty()) {
    std::printf("\n%zu matches failed what must always hold:\n", failures.size());
    // Names the first broken rule only, in the order ended, agreed, told. The joined error text is
    // a temporary that lives until printf returns, so its c_str is valid for the call.
    for (const Outcome* o : failures)
      std::printf("  %s vs %s seed %llu: %s\n", o->traitor.c_str(), o->security.c_str(),
                  (unsigned long long)o->seed,
                  !o->ended ? ("did not end: " + o->error).c_str()
                  : !o->agree ? "the clients disagree on the end"
                              : "the security's plan was told who the traitor is");
  }
  // Without --check the failures are listed but the exit status stays 0.
  return check && !failures.empty() ? 1 : 0;
}
