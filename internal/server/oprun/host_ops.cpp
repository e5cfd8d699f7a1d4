/*
 * Runs the ops that act on the host: projects, agent runs, status and restart. Each runner takes
 * an OpCall and answers with JSON or a plain error. Those that open, close, start, stop, answer or
 * restart something first refuse agents and scripts, before reading any argument; listing and
 * status are open to them. target and runOf then decide which project a call means.
 */
#include "internal/server/oprun/host_ops.h"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/status.h"
#include "internal/server/oprun/run_rows.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;
using server::Proj;

// One mark is enough: a run id, a token, or By set to agent or script. A call with By "api" and
// neither id nor token counts as the artist's.
bool agentCall(const OpCall& c) {
  return !c.Ctx.Run.empty() || !c.Ctx.Token.empty() || c.Ctx.By == "agent" || c.Ctx.By == "script";
}

namespace {

const char* const errOwnProject = "an agent works only in its own project";

template <class R>
json asJSON(const R& record) {
  // Goes through the record's own JSON text, so an answer has the same fields as the record
  // written elsewhere by jsonform.
  return json::parse(jsonform::toJSON(record));
}

OpOut answer(json result) {
  OpOut out;
  out.Result = std::move(result);
  return out;
}

errs::Result<OpOut> runProjectList(OpCall& c) {
  return answer({{"open", asJSON(server::Summary(*c.Srv.host))}});
}

errs::Result<OpOut> runProjectOpen(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  std::string path = c.Str("path");
  // A relative path is refused, as it would depend on the folder the backend happens to run in.
  if (path.empty() || !std::filesystem::path(path).is_absolute())
    return errs::Error("name the project's folder by its full path");
  auto p = server::openProjectForce(*c.Srv.host, path, c.Flag("force"));
  if (!p) return p.error();
  return answer(asJSON(server::Brief(**p)));
}

errs::Result<OpOut> runProjectClose(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  auto p = target(c);
  if (!p) return p.error();
  server::Working w = server::projWorking(**p);
  // Any turn, render or import blocks the close: 0 turns, 2 renders and 1 import make 3, and
  // stop=true is needed.
  if (w.turns + w.renders + w.imports > 0 && !c.Flag("stop"))
    return errs::Error(
        fmt::format("{} is still working ({} turns, {} renders, {} imports): close it with "
                    "stop=true to stop that work",
                    server::Name(**p), w.turns, w.renders, w.imports));
  server::closeOpen(*c.Srv.host, *p);
  // p still holds the project here, so its id can be read after the close.
  return answer({{"closed", (*p)->Id}});
}

errs::Result<OpOut> runAgentAsk(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  auto p = target(c);
  if (!p) return p.error();
  // The wake hook is optional. When it is set and fails, no run is started and its error is the
  // answer.
  if (c.Srv.host && c.Srv.host->Near.Wake)
    if (auto st = c.Srv.host->Near.Wake(**p); !st) return st.error();
  // The call's timeline is one of the caller's project: another project's
  // turn starts on the timeline that project shows.
  runs::StartReq req{.prompt = c.Str("prompt"),
                     .timeline = p->get() == c.Srv.proj ? c.Tl : "",
                     .thread = c.Str("thread"),
                     .agent = c.Str("agent"),
                     .effort = c.Str("effort"),
                     .plan = c.Flag("plan")};
  if (textfmt::TrimSpace(req.prompt).empty()) return errs::Error("ask something");
  auto run = runs::AgentsOf((*p)->View).Begin(req);
  if (!run) return run.error();
  return answer(
      {{"run", run->id}, {"thread", run->thread}, {"project", (*p)->Id}, {"status", run->status}});
}

errs::Result<OpOut> runAgentRuns(OpCall& c) {
  return answer({{"runs", asJSON(RunRowsIn(*c.Srv.host, c.Str("project"), c.Str("state")))}});
}

// The project that holds the run: the one named, else the open project
// whose area has it.
errs::Result<std::shared_ptr<Proj>> runOf(const OpCall& c, const std::string& run) {
  // A named project is returned without checking that it has the run; Stop or Answer reports that
  // afterwards.
  if (!c.Str("project").empty()) return target(c);
  for (const auto& p : server::ListProjects(*c.Srv.host)) {
    runs::Agents& a = runs::AgentsOf(p->View);
    // Find needs the area's lock. It is held for one project at a time and released on return, so
    // the run can change before the caller acts on it.
    std::lock_guard lock(a.Mu);
    if (a.Find(run)) return p;
  }
  return errs::Error(
      fmt::format("no open project has a run {}: agent.runs lists them", textfmt::Quote(run)));
}

errs::Result<OpOut> runAgentCancel(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  std::string run = c.Str("run");
  auto p = runOf(c, run);
  if (!p) return p.error();
  // This covers a named project without the run, and a run that went away after the lookup.
  if (!runs::AgentsOf((*p)->View).Stop(run))
    return errs::Error(fmt::format("no run {} in {}", textfmt::Quote(run), server::Name(**p)));
  return answer({{"stopped", run}});
}

// An answer's value as the artist's text: a number in its shortest form.
std::string answerText(const json& v) {
  // Strings go first because dump() would put quotes around them. Whole numbers, booleans and
  // other values fall through to dump().
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_float()) return fmt::format("{}", v.get<double>());
  return v.dump();
}

errs::Result<OpOut> runAgentAnswer(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  std::string run = c.Str("run");
  auto p = runOf(c, run);
  if (!p) return p.error();
  runs::AskAnswer a{.option = c.Str("option"), .note = c.Str("note")};
  // The answers argument is optional, and anything but an object is passed over, leaving just the
  // option and the note.
  if (auto it = c.Args.find("answers"); it != c.Args.end() && it->second.is_object())
    for (const auto& [question, value] : it->second.items())
      a.answers[question] = answerText(value);
  if (auto st = runs::AgentsOf((*p)->View).Answer(run, c.Str("ask"), a); !st) return st.error();
  return answer({{"answered", run}});
}

errs::Result<OpOut> runHostStatus(OpCall& c) { return answer(asJSON(server::Status(*c.Srv.host))); }

errs::Result<OpOut> runHostRestart(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  return answer(asJSON(server::restart(*c.Srv.host, c.Str("when"))));
}

}  // namespace

// A key that finds nothing is an error and does not fall back to the caller's own project, so a
// mistyped name cannot close the wrong one.
errs::Result<std::shared_ptr<Proj>> target(const OpCall& c) {
  server::Host& h = *c.Srv.host;
  if (std::string key = c.Str("project"); !key.empty()) {
    if (auto p = server::Find(h, key)) return p;
    return errs::Error(
        fmt::format("no open project is {}: project.list lists them", textfmt::Quote(key)));
  }
  // A call from outside any project has no project or one with an empty id. The lookup by id also
  // catches a project that is no longer open.
  if (c.Srv.proj && !c.Srv.proj->Id.empty())
    if (auto p = server::ByID(h, c.Srv.proj->Id)) return p;
  return errs::Error("no project is open: name one");
}

// The names here must match the op registry. std::less<> lets the table be searched with a
// string_view without building a string.
std::map<std::string, server::OpRunner, std::less<>> appRunners() {
  return {
      {"project.list", runProjectList},   {"project.open", runProjectOpen},
      {"project.close", runProjectClose}, {"agent.ask", runAgentAsk},
      {"agent.runs", runAgentRuns},       {"agent.cancel", runAgentCancel},
      {"agent.answer", runAgentAnswer},   {"host.status", runHostStatus},
      {"host.restart", runHostRestart},
  };
}

}  // namespace tulvo::oprun
