/*
 * Queues, watches and stops renders for the deliver ops, and lists or makes the playback cache's
 * segments. RunRender turns the call's arguments into a queue request and hands the new job to
 * WaitJob, which RunRenderStatus also uses when an id is given. WaitJob and RunRenderCancel share
 * one pattern: take the queue's next change signal, copy the job under the queue's lock, decide,
 * then sleep until the signal or a short limit. A finished job becomes an answer in answerOf.
 */
#include "internal/server/oprun/deliver_runners.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "internal/deliver/settings.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/ops/file_strip.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/core/lifecycles.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/jobs/queue_render.h"
#include "internal/server/oprun/check_runners.h"
#include "internal/server/picture/picture_cache.h"
#include "internal/server/projects/path_asks.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace {

using nlohmann::json;
using server::OpCall;
using server::OpOut;
using Clock = std::chrono::steady_clock;

constexpr int64_t kLongestWait = 3600;
constexpr int64_t kRenderWait = 3600;
constexpr auto kCancelWait = std::chrono::seconds(10);
constexpr auto kReportEvery = std::chrono::milliseconds(500);
// The longest single sleep in the wait loops, so a job is looked at again at least about once a
// second even with no signal from the queue.
constexpr auto kPoll = std::chrono::seconds(1);
constexpr int64_t kStripFrames = 6;
constexpr int64_t kStripWidth = 1200;

const char* const kListHint = "deliver what=status lists them";

errs::Error noRender(const std::string& id) {
  return errs::Error(errs::Kind::notFound, "no render " + id);
}

// A copy of the job's fields, read under the queue's lock.
jobs::Job copyOf(jobs::Jobs& q, const std::shared_ptr<jobs::Job>& job) {
  std::lock_guard lock(q.Mu);
  return *job;
}

json recordOf(const jobs::Job& job) { return json::parse(jsonform::toJSON(job)); }

// A time that does not parse counts as zero, which makes RenderProgress leave out the minutes.
std::chrono::nanoseconds since(const std::string& created) {
  auto at = textfmt::ParseRFC3339(created);
  if (!at) return {};
  return std::chrono::system_clock::now() - *at;
}

// Who asks for the render, as the queue's path checks tell them apart. An
// agent's path outside the project reached here only once the artist (or
// the project's level) allowed it, so it is queued as the artist's.
jobs::Asker askerOf(const OpCall& c, const std::string& path) {
  if (!c.Ctx.Token.empty() || c.Ctx.By == "script") return jobs::Asker::script;
  if (c.Ctx.Run.empty() && c.Ctx.By != "agent") return jobs::Asker::app;
  auto e = c.Srv.Engine();
  if (!path.empty() && e && projects::Outside(e->Dir(), path)) return jobs::Asker::app;
  return jobs::Asker::agent;
}

// The answer of a job that ended, or that the wait gave up on.
errs::Result<OpOut> answerOf(const OpCall& c, const jobs::Job& job) {
  OpOut out;
  out.Result = recordOf(job);
  if (job.status == "failed")
    return errs::Hinted(errs::Error("the render failed: " + job.error), job.hint);
  if (job.status != "done") {
    out.Note =
        fmt::format("Not finished yet ({}): deliver what=status id={} wait=600 holds until it is",
                    RenderProgress(since(job.created), job.progress), job.id);
    return out;
  }
  if (auto e = c.Srv.Engine())
    if (auto live = e->Get(job.timeline))
      for (const engine::Finding& f : ChecksOf(c.Srv, live->timeline, true, 0))
        out.Warnings.push_back(f.check + ": " + f.msg);
  if (job.qc.is_object()) {
    for (const char* kind : {"black", "frozen"}) {
      auto list = job.qc.find(kind);
      if (list == job.qc.end() || !list->is_array()) continue;
      // Each finding is a pair of frames; an entry of another shape is passed over, as get would
      // throw on a value that is not a number.
      for (const json& pair : *list)
        if (pair.is_array() && pair.size() == 2 && pair[0].is_number() && pair[1].is_number())
          out.Warnings.push_back(fmt::format("{} from frame {} to {}", kind, pair[0].get<int64_t>(),
                                             pair[1].get<int64_t>()));
    }
  }
  // A job without a path of its own is found under file.
  const std::string file = job.path.empty() ? job.file : job.path;
  if (auto strip = ops::FileStrip({}, file, kStripFrames, kStripWidth)) {
    out.Images.push_back(std::move(*strip));
    out.Note = "Six frames from the file, evenly through it";
  }
  return out;
}

}  // namespace

// One slot for the whole process, handed out by reference so that start-up code can fill it. Until
// then it is an empty function, and RunRender takes the path as given.
PathPlacer& ProjectPathSlot() {
  static PathPlacer slot;
  return slot;
}

// Scales the time taken by the share still to do: 600 s at 0.25 gives 0.75 × 600 / 0.25 = 1800 s,
// so 30 min. The lower bound of 0.02 also keeps the division away from zero. The percentage is
// cut, not rounded, so 0.999 shows 99 %, and the minutes never go below 1.
std::string RenderProgress(std::chrono::nanoseconds took, double done) {
  std::string text = fmt::format("Rendering · {} %", int64_t(100 * done));
  if (done >= 0.02 && done < 1 && took > std::chrono::seconds(20)) {
    const double left = (1 - done) * std::chrono::duration<double>(took).count() / done;
    text += fmt::format(" · about {} min left", std::max<int64_t>(1, std::llround(left / 60)));
  }
  return text;
}

errs::Result<OpOut> WaitJob(const OpCall& c, const std::string& id, int64_t wait) {
  jobs::Jobs& q = jobs::JobsOf(c.Srv);
  if (!q.Find(id)) return errs::Hinted(noRender(id), kListHint);
  // A negative wait counts as 0 and 5000 becomes 3600. With 0 the deadline has passed by the first
  // look, so the job is answered as it stands.
  const auto deadline =
      Clock::now() + std::chrono::seconds(std::clamp<int64_t>(wait, 0, kLongestWait));
  std::optional<Clock::time_point> reported;
  for (;;) {
    // Taken before the job is read, so a change that comes between the reading and the sleep below
    // still ends that sleep.
    auto moved = q.Moved.Next();
    auto live = q.Find(id);
    if (!live) return noRender(id);
    const jobs::Job job = copyOf(q, live);
    const auto now = Clock::now();
    if (!core::JobActive(job.status) || now >= deadline) return answerOf(c, job);
    // The first look reports at once, later ones only when more than half a second has passed.
    if (c.Ctx.Progress && (!reported || now - *reported > kReportEvery)) {
      c.Ctx.Progress(job.progress, 1, RenderProgress(since(job.created), job.progress));
      reported = now;
    }
    server::Until(moved, std::min<Clock::duration>(deadline - now, kPoll));
  }
}

errs::Result<OpOut> RunRender(OpCall& c) {
  std::optional<deliver::Deliver> setup;
  if (auto it = c.Args.find("deliver"); it != c.Args.end() && !it->second.is_null()) {
    setup.emplace();
    if (auto st = jsonform::fromValue(it->second, *setup); !st) return st.error();
  }
  std::string path = c.Str("path");
  // The path is placed before askerOf sees it, because that function compares the final path with
  // the project's folder.
  if (!path.empty() && ProjectPathSlot()) {
    auto placed = ProjectPathSlot()(c.Srv, path);
    if (!placed) return placed.error();
    path = std::move(*placed);
  }
  std::string preset = c.Str("preset");
  if (preset.empty()) preset = "h264";
  const jobs::RenderAsk ask{.kind = "render",
                            .timeline = c.Tl,
                            .preset = preset,
                            .from = c.Int("from", 0),
                            .to = c.Int("to", 0),
                            .path = path,
                            .deliver = setup,
                            .thread = runs::AgentsOf(c.Srv).ThreadOf(c.Ctx.Run),
                            .overwrite = c.Flag("overwrite")};
  auto queued = jobs::JobsOf(c.Srv).QueueRender(ask, askerOf(c, path));
  if (!queued) return queued.error();
  auto waited = WaitJob(c, queued->id, c.Int("wait", kRenderWait));
  // The queue's note follows the wait's own; trimming removes the leading space when the wait had
  // none.
  if (waited && !queued->note.empty())
    waited->Note = textfmt::TrimSpace(waited->Note + " " + queued->note);
  return waited;
}

errs::Result<OpOut> RunRenderStatus(OpCall& c) {
  if (std::string id = c.Str("id"); !id.empty()) return WaitJob(c, id, c.Int("wait", 0));
  OpOut out;
  out.Result = json::parse(jsonform::toJSON(jobs::JobsOf(c.Srv).All()));
  return out;
}

errs::Result<OpOut> RunRenderCancel(OpCall& c) {
  const std::string id = c.Str("id");
  jobs::Jobs& q = jobs::JobsOf(c.Srv);
  auto live = q.Find(id);
  if (!live) return errs::Hinted(noRender(id), kListHint);
  jobs::Job job = copyOf(q, live);
  OpOut out;
  // A job that has already ended is answered with its record and a note, not an error, so
  // cancelling twice does no harm.
  if (!core::JobActive(job.status)) {
    out.Result = recordOf(job);
    out.Note = "it had already ended: " + job.status;
    return out;
  }
  q.StopJob(id);
  const auto by = Clock::now() + kCancelWait;
  std::optional<jobs::Job> seen = job;
  // Ends once the job is neither running nor checking, or is gone from the queue, which answers
  // null. After ten seconds the last copy is answered, and it may still say running.
  while (Clock::now() < by) {
    auto moved = q.Moved.Next();
    auto now = q.Find(id);
    if (!now) {
      seen.reset();
      break;
    }
    seen = copyOf(q, now);
    if (seen->status != "running" && seen->status != "checking") break;
    server::Until(moved, std::min<Clock::duration>(by - Clock::now(), kPoll));
  }
  out.Result = seen ? recordOf(*seen) : json();
  return out;
}

errs::Result<OpOut> RunCache(OpCall& c) {
  auto e = c.Srv.Engine();
  std::optional<engine::Live> live;
  if (e) live = e->Get(c.Tl);
  if (!live || !c.Srv.proj) return errs::Error(errs::Kind::notFound, "no such timeline");
  picture::renderCache& cache = *picture::PictureCacheOf(*c.Srv.proj).Render;
  auto given = [&](const char* key) {
    auto it = c.Args.find(key);
    return it != c.Args.end() && !it->second.is_null();
  };
  // Either bound is enough to ask for a range, the other then being 0: to = 50 alone makes 0 to
  // 50. With neither, the segments are only viewed. A null argument counts as not given.
  std::vector<picture::Segment> segments =
      given("from") || given("to")
          ? cache.MakeRange(live->timeline, c.Int("from", 0), c.Int("to", 0))
          : cache.View(e, live->timeline, 0, 0, false);
  OpOut out;
  out.Result = {{"segments", json::parse(jsonform::toJSON(segments))}};
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> deliverRunners() {
  return {{"deliver.render", RunRender},
          {"deliver.status", RunRenderStatus},
          {"deliver.cancel", RunRenderCancel},
          {"deliver.cache", RunCache}};
}

}  // namespace tulvo::oprun
