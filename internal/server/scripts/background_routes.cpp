// The routes of script runs for any client of the API, and of the
// background list, its waits and what keeps an agent busy.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "internal/jsonform/record.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/scripts/background.h"
#include "internal/server/scripts/routes.h"

namespace tulvo::scripts {

namespace {

using nlohmann::json;

// Limits the wait a request can ask for, in seconds, so one request can't hold its connection for
// longer than that.
constexpr int64_t kLongestWait = 3600;
// A request that did not ask for the background waits for its script.
constexpr std::chrono::nanoseconds kNoLimit{int64_t(1) << 62};

// The posted run. Fields left out keep these defaults: an empty timeline stands for the current
// one, and without "background" the request waits for the script's end.
struct scriptBody {
  std::string code, why, label, timeline;
  int64_t timeout = 0;
  bool background = false;

  static constexpr auto fields() {
    using namespace jsonform;
    using B = scriptBody;
    return std::tuple{field("code", &B::code),         field("why", &B::why),
                      field("label", &B::label),       field("timeline", &B::timeline),
                      field("timeout", &B::timeout),   field("background", &B::background)};
  }
};

// The list's answer, its items' keys in their own order.
struct bgList {
  std::vector<BgItem> background;
  static constexpr auto fields() { return std::tuple{jsonform::field("background", &bgList::background)}; }
};

// The wait parameter in whole seconds, held between 0 and an hour: any
// text but a decimal integer counts as 0, one past the integers as an hour.
int64_t waitOf(std::string_view text) {
  // from_chars takes a minus sign but no plus, so "+5" would otherwise count as no number.
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // On overflow from_chars still points past the digits, which tells a number that is too large
  // from one followed by other text: twenty nines give 3600, the same with a minus 0, and with a
  // letter after them 0.
  if (ec == std::errc::result_out_of_range && end == text.data() + text.size())
    return text.starts_with('-') ? 0 : kLongestWait;
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
  // So 5000 becomes 3600 and -3 becomes 0.
  return std::clamp<int64_t>(n, 0, kLongestWait);
}

// A render job's wait, answered as a script's is: its state and, once it
// ended, the deliver wait's envelope.
void WaitRender(const server::Server& s, server::Response& res, const std::string& id,
                std::chrono::seconds wait) {
  // The wait comes before the lookup, so the state in the answer is the one after waiting. A job
  // that can't be found by then gives 404.
  auto waited = oprun::WaitJob(server::OpCall{.Srv = s}, id, wait.count());
  jobs::Jobs& q = jobs::JobsOf(s);
  auto live = q.Find(id);
  if (!live) return server::Fail(res, 404, "no render " + id);
  jobs::Job job;
  {
    std::lock_guard lock(q.Mu);
    // Copied under the queue's lock because the job's fields change while it renders; the answer
    // is then built from one consistent state.
    job = *live;
  }
  json a = {{"id", job.id},
            {"kind", "render"},
            {"status", job.status},
            {"label", job.name},
            {"started", job.created}};
  // Still active when the wait is over: the answer has the progress and no "answer" field, and the
  // wait's own result is not used.
  if (core::JobActive(job.status)) {
    a["progress"] = job.progress;
    return server::WriteJSON(res, a);
  }
  a["ended"] = job.finished;
  // When the wait gave an error, the envelope is built from that error and an empty result.
  const server::OpOut out = waited ? std::move(*waited) : server::OpOut{};
  a["answer"] = oprun::OpEnvelope(waited ? nullptr : &waited.error(),
                                  oprun::RevisionOf(s, job.timeline), false, out);
  server::WriteJSON(res, a);
}

}  // namespace

// Answers with a script's outcome or, if the background was asked for, with the id and wait
// command that StartScript returns. A script that fails is still answered with an envelope; 400 is
// for a body that can't be read.
void RunScriptRoute(const server::Server& s, server::Response& res, server::Request& req) {
  scriptBody body;
  if (auto st = server::ReadJSON(req, body); !st) return server::Fail(res, 400, st.error().message());
  const std::string timeline = body.timeline.empty() ? s.CurrentTimeline() : body.timeline;
  // No agent run is named, so the script belongs to no thread and is listed when no thread is
  // asked for. A zero foreground time skips the wait, though a script that has already ended by
  // then still comes back as finished.
  auto [out, bg] = StartScript(s, {.Timeline = timeline, .By = "api"}, timeline, body.code,
                               body.label, body.why, body.timeout,
                               body.background ? std::chrono::nanoseconds::zero() : kNoLimit);
  server::OpOut op{.Result = out.Result};
  if (!out.IsErr) op.Images = out.Images;
  // Built on success too, but its address is passed on only after a failure; it must live until
  // OpEnvelope returns.
  const errs::Error failure(FailureOf(out));
  json env = oprun::OpEnvelope(out.IsErr ? &failure : nullptr, oprun::RevisionOf(s, timeline),
                               true, op);
  // Set after the envelope is built, so the script's result is in the answer for a failed run as
  // well.
  env["result"] = out.Result;
  server::WriteJSON(res, env);
}

// An empty thread parameter lists the whole project's scripts and renders.
void ListBackground(const server::Server& s, server::Response& res, server::Request& req) {
  server::WriteJSON(res, bgList{Background(s, req.Query("thread"))});
}

// Waits until the run ends, the time is up or the client hangs up. In the first two cases it
// answers the state at that moment, so a wait of 0 is a plain status query.
void WaitBackground(const server::Server& s, server::Response& res, server::Request& req) {
  const std::string id(req.PathValue("id"));
  const auto wait = std::chrono::seconds(waitOf(req.Query("wait")));
  // Scripts are numbered "r1", "r2" and so on, so a leading "j" marks a render job.
  if (id.starts_with("j")) return WaitRender(s, res, id, wait);
  bgRuns& area = ScriptsOf(s);
  // The shared pointer keeps the run alive through the wait, even if newer runs push it off the
  // list meanwhile.
  std::shared_ptr<BgRun> run = area.Find(id);
  if (!run) return server::Fail(res, 404, "no background script " + id);
  server::HangUpWatch watch(req);
  const auto by = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = by - std::chrono::steady_clock::now();
    if (left <= left.zero()) break;
    // Slices of 250 ms let the loop look for a hang-up in between, so a client that left is
    // noticed within about that time instead of after up to an hour.
    if (run->Done.WaitFor(std::min<std::chrono::steady_clock::duration>(
            left, std::chrono::milliseconds(250))))
      break;
    if (watch.Token().stop_requested()) {
      // Nobody is there to read it: nothing is written.
      req.Streamed = true;
      return;
    }
  }
  server::WriteJSON(res, bgAnswer(s, area, *run));
}

// Gathers the scripts and renders still active, for one thread or for the project when none is
// given. The two locks are taken in turn, so the two halves may be a moment apart.
void AgentBusy(const server::Server& s, server::Response& res, server::Request& req) {
  const std::string thread = req.Query("thread");
  json busy = json::array();
  bgRuns& area = ScriptsOf(s);
  {
    std::lock_guard lock(area.Mu);
    for (const auto& r : area.List)
      if ((thread.empty() || r->Thread == thread) && core::ScriptActive(r->Status))
        busy.push_back({{"id", r->ID},
                        {"kind", "script"},
                        {"label", r->Label},
                        {"seconds", std::llround(std::chrono::duration<double>(
                                                     std::chrono::system_clock::now() - r->Started)
                                                     .count())}});
  }
  jobs::Jobs& q = jobs::JobsOf(s);
  {
    std::lock_guard lock(q.Mu);
    for (const auto& j : q.List_)
      if ((thread.empty() || j->thread == thread) && core::JobActive(j->status))
        busy.push_back({{"id", j->id},
                        {"kind", "render"},
                        {"label", j->name},
                        {"progress", j->progress}});
  }
  // Found outside the locks: the command names the interpreter on the PATH.
  for (json& b : busy) b["wait"] = WaitCommand(s, b["id"].get<std::string>());
  server::WriteJSON(res, json{{"busy", std::move(busy)}});
}

// The handler captures the server by value, because it is called long after this function has
// returned.
void ScriptsModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/scripts", server::need(s, [s](server::Response& res, server::Request& req) {
               RunScriptRoute(s, res, req);
             }));
}

void BackgroundModule(const server::Server& s, server::Mux& mux) {
  // Wraps a route in the same need check as the scripts route, with its own copies of the server
  // and the route, so the three registrations below differ in path and function alone.
  auto bound = [s](Route route) {
    return server::need(s, [s, route](server::Response& res, server::Request& req) {
      route(s, res, req);
    });
  };
  mux.Handle("GET /api/background", bound(ListBackground));
  mux.Handle("GET /api/background/{id}", bound(WaitBackground));
  mux.Handle("GET /api/agent/busy", bound(AgentBusy));
}

}  // namespace tulvo::scripts
