/*
 * Tells a run what others than the agent changed on its timeline, and what the artist added on top
 * of its proposal, since the last report. ArtistEdits copies the run's details under the runs
 * lock, looks up the run's mark, gathers steps and batches, then moves the mark forward. The marks
 * live in one process-wide map with a mutex of its own, which is not held while the engine is
 * asked.
 */
#include "internal/server/agent/tools/artist_edits.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"

namespace tulvo::tools {

namespace {

const char* const kNote =
    "The artist changed the timeline while you worked. Their edits are theirs: build on them and "
    "never undo them, and read the timeline again before you rely on what you saw. Edits on your "
    "proposal went on top of it, as theirs.";

// Where the last report of a run left off.
struct toldMark {
  int64_t rev = 0;
  int64_t at = 0;  // Unix nanoseconds
};

struct toldArtist {
  std::mutex mu;
  std::map<std::string, toldMark, std::less<>> marks;
};

toldArtist& told() {
  static toldArtist t;
  return t;
}

// Unix nanoseconds of an RFC 3339 time in UTC; 0 when it is none.
int64_t nanosOf(const std::string& rfc) {
  std::tm tm{};
  int used = 0;
  // The %n stores how many characters were read but isn't counted in the result, so a full match
  // gives 6.
  if (std::sscanf(rfc.c_str(), "%d-%d-%dT%d:%d:%d%n", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &used) != 6)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  // timegm takes the fields as UTC, where mktime would shift them by the machine's time zone.
  int64_t nanos = int64_t(::timegm(&tm)) * 1'000'000'000;
  // When the text ends after the seconds, this index equals the size, where a std::string reads as
  // a null character.
  if (rfc[std::size_t(used)] == '.') {
    int64_t scale = 100'000'000;
    for (std::size_t i = std::size_t(used) + 1; i < rfc.size() && std::isdigit(rfc[i]); ++i) {
      // For ".25" this adds 2 * 100,000,000 and 5 * 10,000,000, so 250,000,000. After nine digits
      // scale is 0 and further ones add nothing.
      nanos += (rfc[i] - '0') * scale;
      scale /= 10;
    }
  }
  return nanos;
}

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<nlohmann::json> ArtistEdits(const server::Server& s, const std::string& run) {
  if (run.empty()) return std::nullopt;
  std::string timeline, proposal;
  int64_t since = 0;
  {
    runs::Agents& area = runs::AgentsOf(s);
    std::lock_guard lock(area.Mu);
    const runs::Run* r = area.Find(run);
    if (!r) return std::nullopt;
    // Copied while the lock is held, since r points into data that the lock guards.
    timeline = r->timeline;
    proposal = r->proposal;
    since = nanosOf(r->started);
  }
  auto e = s.Engine();
  if (timeline.empty() || !e) return std::nullopt;

  int64_t fromRev = 0;
  {
    std::lock_guard lock(told().mu);
    if (auto it = told().marks.find(run); it != told().marks.end()) {
      fromRev = it->second.rev;
      since = it->second.at;
    }
  }
  auto history = e->History(timeline, fromRev);
  if (!history) return std::nullopt;
  const int64_t now = nowNanos();

  nlohmann::json steps = nlohmann::json::array();
  for (const engine::StepInfo& step : history->steps) {
    if (step.by == "agent") continue;
    // Before the first report, only what came after the run began.
    if (fromRev == 0 && nanosOf(step.time) <= since) continue;
    steps.push_back(
        {{"revision", step.rev}, {"label", step.label}, {"by", step.by}, {"where", "timeline"}});
  }
  // Batches are picked by time, not by revision, so the mark keeps both.
  if (!proposal.empty())
    if (auto batches = e->Batches(proposal, timeline))
      for (const engine::Batch& b : *batches)
        if (b.by == "you" && nanosOf(b.at) > since)
          steps.push_back({{"label", b.label}, {"by", b.by}, {"where", "your proposal"}});
  {
    std::lock_guard lock(told().mu);
    // Stored even when there is nothing to tell, so the next call looks only at what came after
    // this one.
    told().marks[run] = {history->revision, now};
  }
  if (steps.empty()) return std::nullopt;
  return nlohmann::json{
      {"note", kNote}, {"steps", std::move(steps)}, {"revision", history->revision}};
}

}  // namespace tulvo::tools
