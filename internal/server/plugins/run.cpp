/*
 * Runs a plug-in's Python code as a child process under a time limit and gathers what it prints.
 * RunPlugin writes preamble and code to one file in a run folder, enters a script context under a
 * fresh token, has pyCmd build the command and streams the process to its end. The table behind
 * server::Scripts() links the two sides: the child carries the token, and callerScript resolves a
 * caller's token there. The token must be entered before the process starts and is removed on
 * return, while the context lives on in the Ran handed back.
 */
#include "internal/server/plugins/run.h"

#include <chrono>
#include <filesystem>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/osproc/run.h"
#include "internal/safefile/read.h"
#include "internal/safefile/run_folder.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/http/capped.h"
#include "internal/server/scripts/sandbox.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::plugins {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The whole run, waiting in WaitTool included, gets 10 s more than the runner is given, so a run
// that starts at once meets the runner's own limit first.
constexpr std::chrono::seconds kRunLimit{130};
constexpr int64_t kRunnerLimit = 120;
constexpr size_t kOutputCap = 64 << 20;
constexpr size_t kErrorCap = 32 << 10;

}  // namespace

// Going through JSON text spares a translation to Python syntax: {"a":true} becomes
// json.loads("{\"a\":true}"), which yields True on the Python side. The code it lands in must have
// imported json before.
std::string PyLiteral(const json& v) { return "json.loads(" + textfmt::Quote(v.dump()) + ")"; }

std::string ParamsPrelude(const json& params) {
  return kConnect + "PARAMS = " + PyLiteral(params) + "\n";
}

std::shared_ptr<server::ScriptCtx> callerScript(const server::ToolCtx& ctx) {
  if (ctx.Token.empty()) return nullptr;
  return server::Scripts().Find(ctx.Token);
}

std::string callerProposal(const server::Server& s, const server::ToolCtx& ctx) {
  if (!ctx.Draft.empty()) return ctx.Draft;
  if (ctx.Run.empty()) return "";
  return runs::AgentsOf(s).ProposalOf(ctx.Run);
}

std::string lastLine(const std::string& output) {
  std::string_view text = output;
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  // For "working\n{\"a\":1}\r\n" the trailing breaks are gone by now and the text after the
  // remaining one is {"a":1}. Text without a break comes back whole, and output of nothing but
  // breaks gives "".
  const size_t nl = text.rfind('\n');
  return std::string(nl == std::string_view::npos ? text : text.substr(nl + 1));
}

errs::Result<PyCmd> pyCmd(const server::Server& s, const std::string& folder,
                          const std::string& script, int64_t seconds, const std::string& token,
                          const std::string& draft, const std::string& timeline) {
  errs::Result<bool> sandboxed = scripts::Sandboxed();
  if (!sandboxed) return sandboxed.error();
  PyCmd made;
  // An answer of false is no error: the command is then built without an editor socket.
  if (*sandboxed) {
    auto opened = scripts::EditorSocket::Open(s.SelfURL());
    if (!opened) return opened.error();
    // The socket moves into the result because the command names its folder; the caller has to
    // keep PyCmd alive while the process runs.
    made.editor = std::move(*opened);
  }
  // A project may have no engine open; its folder then comes from the project record, or stays
  // empty without one.
  auto e = s.Engine();
  made.cmd = scripts::ScriptCommand(
      {.python = scripts::PythonOf(server::PythonBin(s)),
       .runner = (fs::path(s.host->Client) / "tulvo" / "sandbox.py").string(),
       .client = s.host->Client,
       .folder = folder,
       .script = script,
       .project = e ? e->Dir() : (s.proj ? s.proj->Where : ""),
       .editor = made.editor ? made.editor->Folder() : "",
       .timeout = seconds,
       .url = s.SelfURL(),
       .token = token,
       .draft = draft,
       .timeline = timeline,
       .projectId = s.proj ? s.proj->Id : ""},
      *sandboxed);
  // The runner and all it started go together.
  osproc::KillTree(made.cmd);
  return made;
}

errs::Result<Ran> RunPlugin(const server::Server& s, const ops::Plugin& p,
                            const std::string& timeline, const std::string& preamble,
                            const std::optional<std::string>& input, const server::ToolCtx& ctx,
                            std::optional<engine::Recipe> recipe) {
  if (s.host->Client.empty())
    return errs::Error("plug-in code can't run here: the tulvo client was not found");
  auto file = ops::CodeFile(p);
  if (!file) return file.error();
  auto code = safefile::Read(*file);
  if (!code) return code.error();

  safefile::RunFolder dir;
  // The preamble stands first so that the names it binds, such as PARAMS, exist when the plug-in's
  // own code starts.
  if (auto st = safefile::MakeRunFolder(dir, "tulvo-plugin", "a plug-in", "plugin.py",
                                        preamble + "\n" + *code);
      !st)
    return st.error();
  const std::string script = (fs::path(dir.path) / "plugin.py").string();

  const std::string token = server::NewSecret(16);
  auto live = std::make_shared<server::ScriptCtx>();
  live->Proj = s;
  live->Run = ctx.Run;
  live->Draft = callerProposal(s, ctx);
  live->Timeline = timeline;
  live->Code = *code;
  live->Recipe = std::move(recipe);
  server::Scripts().Enter(token, live);
  // Declared right after Enter, so the early returns below, the failed run and the good one all
  // take the token out of the table.
  struct untoken {
    std::string token;
    ~untoken() { server::Scripts().Remove(token); }
  } gone{token};

  // Set before the wait, so waiting uses up the same 130 s: after 50 s in WaitTool the process has
  // about 80 s left, less than the runner's own 120.
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  if (auto st = server::WaitTool(s, "python", kRunLimit); !st) return st.error();

  auto made = pyCmd(s, dir.path, script, kRunnerLimit, token, live->Draft, timeline);
  if (!made) return errs::Error("plug-in code can't run here: " + made.error().message());
  osproc::Command& cmd = made->cmd;
  std::string out, err;
  server::Capped outCap{[&](std::string_view b) { out.append(b); }, kOutputCap};
  server::Capped errCap{[&](std::string_view b) { err.append(b); }, kErrorCap};
  // A wait that used up the limit leaves zero here, not a negative duration.
  const auto left = std::max(std::chrono::steady_clock::duration::zero(),
                             deadline - std::chrono::steady_clock::now());
  errs::Status ran = osproc::Stream(
      {}, left, cmd, [&](std::string_view b) { outCap.Write(b); },
      [&](std::string_view b) { errCap.Write(b); },
      {.input = input ? std::optional<std::string_view>(*input) : std::nullopt, .endGroup = true});
  if (!ran) {
    if (s.host->Near.DropMade)
      if (auto made = live->Made(); !made.empty()) s.host->Near.DropMade(s, made);
    // A Python traceback ends with the exception itself, as in "ValueError: bad size", so the last
    // line of standard error tells the most. Where that is blank, the process error speaks
    // instead.
    std::string why = textfmt::TrimSpace(lastLine(err));
    if (why.empty()) why = ran.error().message();
    logtail::Logf("plug-in {} failed: {}", p.Name, why);
    return errs::Error(fmt::format("{} failed: {}", p.Name, why));
  }
  return Ran{.output = std::move(out), .script = std::move(live)};
}

}  // namespace tulvo::plugins
