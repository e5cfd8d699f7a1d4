/*
 * Records what finished turns cost and answers with an estimate for each effort. A turn is noted
 * in the machine's turns file as it ends; a request gathers the project's own runs under Mu, sorts
 * them by end time, reads the file under turnsMu and weighs both lists. Weigh looks at the tail of
 * its list, so both must come oldest first: the file gets that by appending, the runs by sorting.
 * Mu and turnsMu are taken one after the other, never nested, so they need no lock order.
 */
#include "internal/server/agent/runs/estimates.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "internal/logtail/log.h"
#include "internal/safefile/read.h"
#include "internal/safefile/write.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/http/reply.h"

namespace tulvo::runs {

namespace {

// The last turns an estimate rests on.
constexpr std::size_t kWeighed = 10;
// Fewer turns than this give no estimate at all.
constexpr std::size_t kLeast = 3;

// Every project's turns end into the one file.
std::mutex& turnsMu() {
  static std::mutex mu;
  return mu;
}

// Both noteTurn and Estimate go through this test, so the machine's file and the project's list
// admit the same turns.
bool counts(const Run& r) { return r.agent == "tulvox" && r.status == "done" && r.credits > 0; }

// An RFC 3339 UTC stamp as text that sorts in time order: the seconds, then
// the fraction to nine digits (the stamps leave off trailing zeros).
std::string timeKey(const std::string& stamp) {
  // Raw stamps would sort wrongly: '.' comes before 'Z' in ASCII, so 10:00:00.5Z would land before
  // 10:00:00Z. Padded, they end in 00.500000000 and 00.000000000.
  const std::size_t cut = stamp.find_first_of(".Z");
  std::string key = stamp.substr(0, cut);
  std::string fraction;
  if (cut != std::string::npos && stamp[cut] == '.')
    fraction = stamp.substr(cut + 1, stamp.find('Z', cut) - cut - 1);
  fraction.resize(9, '0');
  return key + "." + fraction;
}

// Halves away from zero, to the given decimals.
double rounded(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

struct estimateAnswer {
  std::map<std::string, Guess> efforts;

  static constexpr auto fields() {
    return std::tuple{jsonform::field("efforts", &estimateAnswer::efforts)};
  }
};

}  // namespace

std::string TurnsPath(const std::string& app) { return app + "/turns.json"; }

std::vector<Turn> readTurns(const std::string& path) {
  std::vector<Turn> turns;
  if (auto st = safefile::ReadJSON(path, turns); !st)
    logtail::Logf("turns: {}", st.error().message());
  return turns;
}

void NoteTurnIn(const std::string& app, const Turn& t) {
  std::lock_guard lock(turnsMu());
  // Reading, appending and writing share one lock; otherwise two projects ending turns at once
  // could each write back a list without the other's turn.
  auto turns = readTurns(TurnsPath(app));
  turns.push_back(t);
  if (turns.size() > kTurnsKept) turns.erase(turns.begin(), turns.end() - kTurnsKept);
  if (auto st = safefile::Write(TurnsPath(app), jsonform::toJSON(turns), 0644); !st)
    logtail::Logf("turns: {}", st.error().message());
}

void Agents::noteTurn(const std::string& id) {
  Turn t;
  {
    std::lock_guard lock(Mu);
    Run* r = Find(id);
    if (!r || !counts(*r)) return;
    // Copied out so that the file work below runs without Mu.
    t = Turn{.effort = r->effort, .credits = r->credits, .ended = r->ended};
  }
  if (!S.host || S.host->App.empty()) return;
  NoteTurnIn(S.host->App, t);
}

std::optional<Guess> Weigh(const std::vector<double>& credits, std::string_view from) {
  if (credits.size() < kLeast) return std::nullopt;
  // Takes the tail, so of twelve costs the first two are ignored. Sorting this copy leaves the
  // caller's time order alone.
  std::vector<double> used(credits.end() - std::ptrdiff_t(std::min(credits.size(), kWeighed)),
                           credits.end());
  std::sort(used.begin(), used.end());
  const std::size_t n = used.size();
  // For 2, 2.5, 3 and 4 this is (2.5 + 3) / 2 = 2.75, shown as 3 credits.
  const double median = n % 2 ? used[n / 2] : (used[n / 2 - 1] + used[n / 2]) / 2;
  return Guess{.credits = std::max(1.0, rounded(median, 0)),
               .low = rounded(used.front(), 1),
               .high = rounded(used.back(), 1),
               .turns = int64_t(n),
               .from = std::string(from)};
}

std::map<std::string, Guess> Estimates(const std::vector<Turn>& project,
                                       const std::vector<Turn>& machine) {
  auto byEffort = [](const std::vector<Turn>& turns) {
    std::map<std::string, std::vector<double>> groups;
    for (const Turn& t : turns)
      if (t.credits > 0) groups[t.effort].push_back(t.credits);
    return groups;
  };
  std::map<std::string, Guess> out;
  for (const auto& [effort, credits] : byEffort(machine))
    if (auto g = Weigh(credits, "computer")) out[effort] = *g;
  // Runs second so that it overwrites the machine's guess, but only for efforts where the project
  // itself has enough turns.
  for (const auto& [effort, credits] : byEffort(project))
    if (auto g = Weigh(credits, "project")) out[effort] = *g;
  return out;
}

void Estimate(const server::Server& s, server::Response& res, server::Request&) {
  std::vector<Turn> project;
  {
    Agents& a = AgentsOf(s);
    std::lock_guard lock(a.Mu);
    for (const Run& r : a.store.Runs)
      if (counts(r)) project.push_back({.effort = r.effort, .credits = r.credits, .ended = r.ended});
  }
  // Runs may be stored in another order than they ended; a stable sort keeps the stored order for
  // equal stamps.
  std::stable_sort(project.begin(), project.end(), [](const Turn& a, const Turn& b) {
    return timeKey(a.ended) < timeKey(b.ended);
  });
  std::vector<Turn> machine;
  if (s.host && !s.host->App.empty()) {
    std::lock_guard lock(turnsMu());
    machine = readTurns(TurnsPath(s.host->App));
  }
  server::WriteJSON(res, estimateAnswer{Estimates(project, machine)});
}

}  // namespace tulvo::runs
