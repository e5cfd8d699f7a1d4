#include "internal/server/oprun/host_ops.h"

#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/registry/registry.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/activity.h"
#include "internal/server/host/host_actions.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/status.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;
using server::Proj;

namespace {

const char* const errOwnProject = "an agent works only in its own project";

// An agent run or a script is confined to its own project.
bool agentCall(const OpCall& c) {
  return !c.Ctx.Run.empty() || !c.Ctx.Token.empty() || c.Ctx.By == "agent" || c.Ctx.By == "script";
}

template <class R>
json asJSON(const R& record) {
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
  if (w.turns + w.renders + w.imports > 0 && !c.Flag("stop"))
    return errs::Error(
        fmt::format("{} is still working ({} turns, {} renders, {} imports): close it with "
                    "stop=true to stop that work",
                    server::Name(**p), w.turns, w.renders, w.imports));
  server::closeOpen(*c.Srv.host, *p);
  return answer({{"closed", (*p)->Id}});
}

// No agent runner is built into this backend: no project holds a run, and
// none can begin.
errs::Result<OpOut> runAgentAsk(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  auto p = target(c);
  if (!p) return p.error();
  return errs::Error("no agent can run here yet");
}

errs::Result<OpOut> runAgentRuns(OpCall&) { return answer({{"runs", json::array()}}); }

// The project that holds the run; with no runner there is one only when the
// call names it.
errs::Result<std::shared_ptr<Proj>> runOf(const OpCall& c, const std::string& run) {
  if (!c.Str("project").empty()) return target(c);
  return errs::Error(
      fmt::format("no open project has a run {}: agent.runs lists them", textfmt::Quote(run)));
}

// Stopping and answering both need the run first, and no project holds one.
errs::Result<OpOut> noSuchRun(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  std::string run = c.Str("run");
  auto p = runOf(c, run);
  if (!p) return p.error();
  return errs::Error(fmt::format("no run {} in {}", textfmt::Quote(run), server::Name(**p)));
}

errs::Result<OpOut> runAgentCancel(OpCall& c) { return noSuchRun(c); }
errs::Result<OpOut> runAgentAnswer(OpCall& c) { return noSuchRun(c); }

errs::Result<OpOut> runHostStatus(OpCall& c) { return answer(asJSON(server::Status(*c.Srv.host))); }

errs::Result<OpOut> runHostRestart(OpCall& c) {
  if (agentCall(c)) return errs::Error(errOwnProject);
  return answer(asJSON(server::restart(*c.Srv.host, c.Str("when"))));
}

}  // namespace

errs::Result<std::shared_ptr<Proj>> target(const OpCall& c) {
  server::Host& h = *c.Srv.host;
  if (std::string key = c.Str("project"); !key.empty()) {
    if (auto p = server::Find(h, key)) return p;
    return errs::Error(
        fmt::format("no open project is {}: project.list lists them", textfmt::Quote(key)));
  }
  if (c.Srv.proj && !c.Srv.proj->Id.empty())
    if (auto p = server::ByID(h, c.Srv.proj->Id)) return p;
  return errs::Error("no project is open: name one");
}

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
