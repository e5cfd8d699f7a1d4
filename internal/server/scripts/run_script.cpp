/*
 * Runs one Python script against a draft and decides what becomes of its edits. RunScript forks or
 * begins the draft, registers a token for the script's requests, streams the process's output and
 * then compares the draft's commands with those it began with. Commands past that base are
 * proposed as one batch; a stop, a failure or a stale draft lands nothing. The cleanup object
 * undoes the temporary state on each way out, so a new early return needs no undoing of its own.
 * RunAnswer turns the outcome into an op's result or error.
 */
#include "internal/server/scripts/run_script.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/safefile/run_folder.h"
#include "internal/safefile/write.h"
#include "internal/script/shown.h"
#include "internal/script/text.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/http/capped.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/scripts/changes.h"
#include "internal/server/scripts/editor_socket.h"
#include "internal/server/scripts/sandbox.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::scripts {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both in seconds: a request for 0 or -5 becomes 120, one for 5000 becomes 1800.
constexpr int64_t kDefaultTimeout = 120;
constexpr int64_t kMostTimeout = 1800;
// Added to the timeout before the process is killed from here, so a run given 1 s is ended at 11
// s.
constexpr std::chrono::seconds kGrace{10};
// 16 MiB of output held in memory; the answer then carries a clipping of it, made to kAnswerBytes.
constexpr size_t kOutputCap = 16 << 20;
constexpr size_t kAnswerBytes = 6144;
constexpr size_t kKeptLogs = 100;

// Holds a plain string in Result, which is how FailureOf and RunAnswer tell a message from a run's
// record.
ToolOut message(std::string text) { return {.Result = std::move(text), .IsErr = true}; }

std::string trimmed(std::string_view text) { return textfmt::TrimSpace(text); }

// Whether the script's draft still starts with the commands it was given.
bool keepsBase(const engine::Proposal& draft, const std::vector<engine::Op>& base) {
  // Needs at least base.size() commands in the draft, which RunScript checks first. Commands are
  // compared by their JSON form, so a base command replaced by another one counts as changed even
  // when the number of commands is the same.
  for (size_t i = 0; i < base.size(); ++i)
    if (jsonform::toJSON(draft.ops[i]) != jsonform::toJSON(base[i])) return false;
  return true;
}

}  // namespace

void scriptStep(const server::Server& s, const server::ToolCtx& ctx, const std::string& text) {
  // Without an agent run there is no step list to add to, so a run started by another client
  // leaves no trace here.
  if (!ctx.Run.empty()) runs::AgentsOf(s).StepAs(ctx.Run, "run", text, "", "done");
}

void scriptFailed(const server::Server& s, const std::string& job, const std::string& why,
                  const server::ToolCtx& ctx) {
  // The log gets its line in either case, since it is the only record of a failure outside an
  // agent run.
  logtail::Logf("script: {} failed: {}", job, why);
  if (!ctx.Run.empty()) runs::AgentsOf(s).StepFailed(ctx.Run, "run", job, why);
}

std::string FailureOf(const ToolOut& out) {
  // A Result that is neither string nor object would make value throw, so call this on failed
  // outcomes only.
  if (out.Result.is_string()) return out.Result.get<std::string>();
  return out.Result.value("error", "");
}

std::string JobOf(std::string_view label, std::string_view why) {
  // Text of nothing but spaces counts as empty, so a blank why falls through to the label.
  if (std::string w = trimmed(why); !w.empty()) return w;
  if (std::string l = trimmed(label); !l.empty()) return l;
  return "A script";
}

std::string durationText(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d <= nanoseconds::zero()) return "0s";
  if (d < seconds(1)) {
    // Cut down to whole milliseconds: 0.4 ms gives 0 and reads "0s", and 999.9 ms reads "999ms".
    const int64_t ms = duration_cast<milliseconds>(d).count();
    return ms == 0 ? "0s" : fmt::format("{}ms", ms);
  }
  return osproc::elapsedText(d);
}

std::string keepLog(const server::Server& s, std::string_view output) {
  const fs::path dir = fs::path(s.Dir()) / "logs" / "scripts";
  if (!safefile::MakeDirs(dir.string(), 0755)) return {};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // The stamp takes 15 characters and its terminator. Year first and in UTC, it makes the order of
  // names the order of time, which the sort below relies on; within one second the id after it
  // decides.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  const std::string name = fmt::format("{}-{}.log", stamp, server::ExecID());
  if (!safefile::Write((dir / name).string(), output, 0644)) return {};
  // Listed after the write, so the new log counts among the kept ones.
  std::vector<std::string> logs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".log") logs.push_back(entry.path().filename().string());
  if (logs.size() > kKeptLogs) {
    std::sort(logs.begin(), logs.end());
    // Removes from the front, the oldest names. With 103 logs, i runs over 0, 1 and 2 and 100
    // stay. A file that can't be removed is passed over.
    for (size_t i = 0; i + kKeptLogs < logs.size(); ++i) fs::remove(dir / logs[i], ec);
  }
  return "logs/scripts/" + name;
}

void ownMade(const server::Server& s, const server::ScriptCtx& ctx, const std::string& proposal) {
  std::vector<std::string> ids = ctx.MadeIDs();
  if (ids.empty()) return;
  if (auto e = s.Engine()) e->AddMedia(proposal, ids);
}

ToolOut RunScript(const server::Server& s, const server::ToolCtx& ctx, std::stop_token stop,
                  const std::string& timeline, const std::string& code, const std::string& label,
                  const std::string& why, int64_t timeout) {
  // The checks down to the timeline come before the draft, token and folder are made, so returning
  // here leaves nothing to undo.
  if (trimmed(code).empty()) return message("No code");
  if (s.host->Client.empty())
    return message("Scripts are not set up here: the tulvo client was not found");
  auto e = s.Engine();
  // An absent engine and an unknown timeline both end as no live timeline, so e is known to be set
  // past the next check.
  std::optional<engine::Live> live = e ? e->Get(timeline) : std::nullopt;
  if (!live) return message("no timeline " + textfmt::Quote(timeline));

  // The state that the reported changes are measured against.
  std::shared_ptr<const engine::Timeline> before = live->timeline;
  const std::string job = JobOf(label, why);

  // The run's own proposal on this timeline, which the draft starts from.
  std::optional<engine::Proposal> runProposal;
  std::string agent;
  if (!ctx.Run.empty()) {
    runs::Agents& area = runs::AgentsOf(s);
    // The run's proposal is used only when it is on this same timeline and still live; otherwise
    // the script starts from the timeline itself and its edits go to a new proposal.
    if (std::string id = area.ProposalOf(ctx.Run); !id.empty())
      if (auto p = e->Proposal(id); p && p->timeline == timeline && engine::IsLive(p->status))
        runProposal = std::move(p);
    std::lock_guard lock(area.Mu);
    agent = runs::NameOf(*s.host, area.Find(ctx.Run));
  }
  // With a proposal to start from, changes are measured from its outcome, so that the edits
  // already in it aren't reported as the script's.
  if (runProposal && runProposal->after)
    before = std::make_shared<const engine::Timeline>(*runProposal->after);

  // The fork begins with the proposal's commands, while a begun draft begins with none. What is
  // past that start is the script's own work.
  auto opened = runProposal ? e->Fork(runProposal->id, label, "agent", ctx.Run, true, agent)
                            : e->Begin(timeline, label, "agent", ctx.Run, {}, true, agent);
  if (!opened) return message(opened.error().message());
  const std::string draft = opened->id;
  const std::vector<engine::Op> base = runProposal ? runProposal->ops : std::vector<engine::Op>{};

  // Undone in this order whatever happens: the folder, the made media
  // (unless kept), the token, the draft.
  struct cleanup {
    const server::Server& s;
    std::shared_ptr<engine::Engine> e;
    std::string draft, token;
    std::shared_ptr<server::ScriptCtx> script;
    safefile::RunFolder dir;
    bool kept = false;
    ~cleanup() {
      dir.Remove();
      // Media goes unless kept was set, which happens on two ends: the script changed nothing, or
      // its batch landed.
      if (script && !kept && s.host->Near.DropMade)
        if (auto made = script->Made(); !made.empty()) s.host->Near.DropMade(s, made);
      if (!token.empty()) server::Scripts().Remove(token);
      (void)e->Discard(draft, "agent");
    }
  } done{.s = s, .e = e, .draft = draft};

  if (runProposal && !runProposal->brief.empty()) (void)e->SetBrief(draft, runProposal->brief);

  // The record is filled in before Enter puts it under its token, so a lookup can't find it half
  // made, and it is there before the process can send its first request.
  done.token = server::NewSecret(16);
  done.script = std::make_shared<server::ScriptCtx>();
  done.script->Proj = s;
  done.script->Run = ctx.Run;
  done.script->Draft = draft;
  done.script->Timeline = timeline;
  done.script->Base = int64_t(base.size());
  done.script->Code = code;
  server::Scripts().Enter(done.token, done.script);

  if (auto st = safefile::MakeRunFolder(done.dir, "tulvo-script", "a script", "script.py", code);
      !st)
    return message(st.error().message());
  // The stop ends the wait too: a project that closes must not wait on a download.
  if (auto st = server::WaitTool(s, stop, "python", std::chrono::minutes(10)); !st)
    return message(stop.stop_requested()
                       ? "it was stopped with its turn"
                       : "Python for scripts is still downloading. Try again in a minute.");

  if (timeout <= 0) timeout = kDefaultTimeout;
  timeout = std::min(timeout, kMostTimeout);

  errs::Result<bool> sandboxed = Sandboxed();
  if (!sandboxed) return message("Scripts can't run here: " + sandboxed.error().message());
  // Outlives the process: declared after the folder, so it goes first.
  std::unique_ptr<EditorSocket> editor;
  // The relay is opened for a sandboxed run alone; without one, the command gets an empty editor
  // folder.
  if (*sandboxed) {
    auto opened = EditorSocket::Open(s.SelfURL());
    if (!opened) return message("Scripts can't run here: " + opened.error().message());
    editor = std::move(*opened);
  }
  osproc::Command cmd =
      ScriptCommand({.python = PythonOf(server::PythonBin(s)),
                     .runner = (fs::path(s.host->Client) / "tulvo" / "sandbox.py").string(),
                     .client = s.host->Client,
                     .folder = done.dir.path,
                     .project = e->Dir(),
                     .editor = editor ? editor->Folder() : "",
                     .timeout = timeout,
                     .url = s.SelfURL(),
                     .token = done.token,
                     .draft = draft,
                     .timeline = timeline,
                     .projectId = s.proj->Id},
                    *sandboxed);
  osproc::KillTree(cmd);

  std::string output;
  size_t written = 0;
  // Output past the cap is dropped from memory while written goes on counting every byte that
  // came.
  server::Capped capped{[&](std::string_view b) { output.append(b); }, kOutputCap};
  const auto started = std::chrono::steady_clock::now();
  errs::Status ran = osproc::Stream(stop, std::chrono::seconds(timeout) + kGrace, cmd,
                                    [&](std::string_view block) {
                                      written += block.size();
                                      capped.Write(block);
                                    },
                                    nullptr, {.endGroup = true, .joinErr = true});
  const auto took = std::chrono::steady_clock::now() - started;
  if (written > kOutputCap && !capped.over) capped.Write("\n");
  // Read once, so that the time-out test and the outcome below agree even if a stop comes later.
  const bool stopped = stop.stop_requested();
  // A stop also ends the process early, so it is ruled out here: a stopped run is not told to ask
  // for a longer timeout.
  const bool timedOut = osproc::GaveUp(ran) && !stopped;

  // Turns \r\n into \n before the clipping, so that sizes and last lines are taken from the same
  // text as the log.
  for (size_t at = 0; (at = output.find("\r\n", at)) != std::string::npos;) output.erase(at, 1);
  script::Clipped clipped = script::Clip(output, kAnswerBytes);
  // Rounded to tenths: 4.26 s becomes 42.6, then 43, then 4.3.
  const double secs = std::round(std::chrono::duration<double>(took).count() * 10) / 10;
  json result = {{"output", clipped.text}, {"seconds", secs}};
  if (clipped.cut)
    if (std::string log = keepLog(s, output); !log.empty()) result["log"] = log;
  // Must come before done is destroyed, which removes the folder passed here.
  std::vector<std::string> shown = script::ScriptShown(done.dir.path, result);
  const std::string ranFor = durationText(took);
  // Moves result into the outcome, so it can be called once, as the last act of the run. The why
  // goes to the step and the log; when empty, the error stands in for it.
  auto failed = [&](std::string error, std::string why) {
    result["error"] = error;
    scriptFailed(s, job, why.empty() ? error : why, ctx);
    return ToolOut{.Result = std::move(result), .IsErr = true};
  };

  // Tested first, because a stopped process also ends with an error of its own, which would hide
  // the real reason.
  if (stopped) return failed("it was stopped with its turn", "");
  const std::string exit = ran.ok() ? "" : ran.error().message();
  // Exit status 3 is the script ending itself, which is an answer and not a failure. It returns
  // before the draft is looked at, so edits made before it are thrown away, and kept stays false,
  // so its media goes too.
  if (exit == "exit status 3" && !timedOut) {
    const std::string last = trimmed(script::LastLines(output, 1));
    result["note"] = last.empty()
                         ? "the script stopped itself: nothing it did was kept"
                         : "the script stopped itself (" + last + "): nothing it did was kept";
    scriptStep(s, ctx, fmt::format("Ran a script · {} · stopped itself, nothing kept", ranFor));
    return {.Result = std::move(result), .Images = std::move(shown)};
  }
  if (!ran.ok()) {
    std::string error = exit;
    if (timedOut) {
      error = fmt::format("it ran past its {} s", timeout);
      result["timed_out"] = true;
    }
    // The step shows the last line of output, for a Python exception the one that names it, while
    // the record keeps the exit text.
    return failed(error, trimmed(script::LastLines(output, 1)));
  }

  // Read again from the engine, because the script's edits reached the draft through requests and
  // not through this function.
  std::optional<engine::Proposal> after = e->Proposal(draft);
  if (!after || after->ops.size() < base.size())
    return failed("the script's working copy was lost", "");
  // Cut back into its start and filled again, the draft's commands past
  // the base would not be the script's own.
  if (!keepsBase(*after, base))
    return failed("the script cut into the proposal it started from, so its edits can't be landed",
                  "");
  // Checked before the count of commands, so a stale draft is reported as such even when the
  // script added nothing.
  if (after->status == "stale") {
    result["hint"] = after->hint;
    return failed("the timeline changed under the script, so its edits no longer fit", "");
  }
  // Nothing to land, yet media the script made stays, and belongs to the run's proposal if there
  // is one.
  if (after->ops.size() == base.size()) {
    done.kept = true;
    if (runProposal) ownMade(s, *done.script, runProposal->id);
    result["note"] = "the script changed nothing";
    scriptStep(s, ctx, fmt::format("Ran a script · {} · no change", ranFor));
    return {.Result = std::move(result), .Images = std::move(shown)};
  }

  // With a base of 2 commands and 5 in the draft, the last 3 are taken.
  std::vector<engine::Op> added(after->ops.begin() + ptrdiff_t(base.size()), after->ops.end());
  const std::string batch = label.empty() ? "Script" : label;
  // Goes to the real timeline and can still be refused, since the timeline or the proposal may
  // have moved on while the script ran. The commands are copied in because their count is reported
  // below.
  auto landed = e->Propose(timeline, {.proposal = runProposal ? runProposal->id : "",
                                      .run = ctx.Run,
                                      .by = "agent",
                                      .agent = agent,
                                      .label = batch,
                                      .why = why,
                                      .ops = added});
  if (!landed || landed->result.status != engine::Outcome::ok) {
    std::vector<std::string> parts;
    for (const std::string& part :
         landed ? std::vector<std::string>{landed->result.error, landed->result.hint}
                : std::vector<std::string>{landed.error().message(), landed.error().hint()})
      if (!part.empty()) parts.push_back(part);
    result["hint"] = fmt::format("{}", fmt::join(parts, "; "));
    return failed("what the script did no longer fits the timeline", "");
  }
  const engine::Result& r = landed->result;
  // From here the landed commands may use the made media, so cleanup must leave it alone.
  done.kept = true;
  if (landed->proposal) {
    const engine::Proposal& p = *landed->proposal;
    if (!ctx.Run.empty()) runs::AgentsOf(s).SetProposal(ctx.Run, p.id);
    // A brief set on the draft is carried over only to a new proposal; an existing one keeps its
    // own.
    if (!runProposal && !after->brief.empty()) (void)e->SetBrief(p.id, after->brief);
    ownMade(s, *done.script, p.id);
    result["proposal"] = {{"id", p.id}, {"batches", p.steps.size()}, {"status", p.status}};
  }
  const engine::Effects* fx = r.effects ? &*r.effects : nullptr;
  result["commands"] = added.size();
  result["changed"] = oprun::ChangedOf(fx, before.get(), r.timeline.get());
  scriptStep(s, ctx,
             fmt::format("{} · {} commands · {}", batch, added.size(),
                         oprun::SummarizeEffects(fx, before.get(), r.timeline.get())));
  return {.Result = std::move(result),
          .Images = std::move(shown),
          .changes = changesOf(s, r, before.get(), false)};
}

errs::Result<server::OpOut> RunAnswer(const ToolOut& out) {
  if (!out.IsErr) {
    server::OpOut op;
    op.Result = out.Result;
    op.Images = out.Images;
    return op;
  }
  std::string text = FailureOf(out);
  if (out.Result.is_object()) {
    // The last 12 lines usually hold the end of a traceback, with the line the hint speaks of.
    if (std::string output = out.Result.value("output", ""); !output.empty())
      text += "\n" + script::LastLines(output, 12);
    if (std::string log = out.Result.value("log", ""); !log.empty())
      text += "\nthe whole output: " + log;
  }
  // A plain message has no record to look in, hence the object test before value.
  const bool timedOut = out.Result.is_object() && out.Result.value("timed_out", false);
  return errs::Hinted(
      errs::Error(text),
      timedOut ? fmt::format("it hit its time limit, so nothing it did was kept; what it drew "
                             "(motion clips, frames) is cached, so the same run again goes "
                             "faster: give it a longer timeout (at most {} s) or split the work "
                             "into smaller runs",
                             kMostTimeout)
               : "nothing it did was kept; fix the line it names and run it again");
}

}  // namespace tulvo::scripts
