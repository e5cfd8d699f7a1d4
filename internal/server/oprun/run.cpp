#include "internal/server/oprun/run.h"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/schema.h"
#include "internal/engine/registry/validate.h"
#include "internal/jsonform/bounded.h"
#include "internal/jsonform/record.h"
#include "internal/ops/plugin.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/edit.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/projects/asking.h"
#include "internal/server/projects/path_asks.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using json = nlohmann::json;
using server::OpOut;
using server::ToolCtx;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kInstead{{
    {"deliver.render", "deliver what=render"},
    {"interchange.export", "deliver what=export"},
    {"media.import", "import kind=media"},
    {"media.sequence", "import kind=sequence"},
    {"media.font_import", "import kind=font"},
    {"media.lut_import", "import kind=lut"},
    {"media.subtitles", "import kind=subtitles"},
    {"media.relink", "import kind=relink"},
    {"interchange.import", "import kind=timeline"},
    {"project.set", "settings"},
}};

std::vector<std::string> keysOf(const registry::Args& args) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : args) keys.push_back(k);
  return keys;
}

// The text of an argument; empty when absent or not a text.
std::string textOf(const registry::Args& args, std::string_view key) {
  auto it = args.find(std::string(key));
  return it != args.end() && it->second.is_string() ? it->second.get<std::string>() : std::string();
}

// Runs the op in another open project that the arguments name; none when
// the named project is the one the call came in on.
std::optional<errs::Result<OpOut>> elsewhere(const server::Server& s, std::string_view name,
                                             const std::string& key, const registry::Args& args,
                                             bool dryRun, ToolCtx ctx) {
  if (!s.host || !s.host->Reg.Started())
    return errs::Result<OpOut>(
        errs::Error(fmt::format("no open project is {}", textfmt::Quote(key))));
  server::Host& h = *s.host;
  auto p = server::Find(h, key);
  if (!p)
    return errs::Result<OpOut>(errs::Error(
        fmt::format("no open project is {}: project.list lists them", textfmt::Quote(key))));
  if (p.get() == s.proj) return std::nullopt;
  if (!ctx.Run.empty() || !ctx.Token.empty())
    return errs::Result<OpOut>(errs::Error("an agent works only in its own project"));
  if (h.Near.Wake)
    if (auto st = h.Near.Wake(*p); !st) return errs::Result<OpOut>(st.error());
  ctx.Timeline = p->View.CurrentTimeline();
  return runOp(p->View, name, json(args).dump(), dryRun, std::move(ctx));
}

}  // namespace

std::string_view ToolInsteadOf(std::string_view op) {
  for (const auto& [name, tool] : kInstead)
    if (name == op) return tool;
  return {};
}

errs::Result<OpOut> runOp(const server::Server& s, std::string_view name, std::string_view raw,
                          bool dryRun, ToolCtx ctx) {
  auto def = registry::ByName(name);
  registry::Args args;
  if (!raw.empty() && raw != "null") {
    auto j = jsonform::parse(raw);
    if (j && j->is_object()) {
      args = j->get<registry::Args>();
    } else if (def) {
      return errs::Error(fmt::format("bad fields: {}", !j ? "the arguments are not JSON"
                                                          : "the arguments are not a JSON object"));
    }
  }
  if (!def) return registry::UnknownOp(name, keysOf(args)).error();

  if (std::string key = textOf(args, "project"); !key.empty() && !def->Takes("project")) {
    args.erase("project");
    if (auto there = elsewhere(s, name, key, args, dryRun, ctx)) return std::move(*there);
  }

  std::string tl = textOf(args, "timeline");
  for (const char* key : {"timeline", "proposal", "dry_run"}) args.erase(key);
  if (tl.empty()) tl = ctx.Timeline;
  if (auto bad = def->Validate(args)) return bad->error();

  if (def->Call) {
    if (auto absent = projects::NotRunHere(*def)) return *absent;
    server::OpRunner runner = server::RunnerOf(name);
    if (!runner) return errs::Error(fmt::format("{} has nothing to run it here", name));
    if (auto st = projects::AskForPaths(s, name, args, ctx); !st) return st.error();
    server::OpCall call{
        .Srv = s, .Ctx = ctx, .Def = def, .Tl = tl, .Args = args, .Raw = json(args).dump()};
    return runner(call);
  }

  auto landed =
      runEditTry(s, tl, {server::EditOp{.Name = std::string(name), .Args = std::move(args)}}, "",
                 dryRun, ctx, "", {}, 0, true);
  if (!landed) return landed.error();
  OpOut out;
  out.Result = server::toJSON(*landed);
  out.Edit = std::make_shared<const server::EditResult>(std::move(*landed));
  return out;
}

namespace {

// The four control keys the route reads; a key of the wrong kind is left
// unread.
struct Control {
  std::string timeline, proposal, by;
  bool dryRun = false;
};

Control controlOf(const json& body) {
  Control c;
  if (!body.is_object()) return c;
  auto text = [&](const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  c.timeline = text("timeline");
  c.proposal = text("proposal");
  c.by = text("by");
  if (auto it = body.find("dry_run"); it != body.end() && it->is_boolean())
    c.dryRun = it->get<bool>();
  return c;
}

// What a script may do beyond its proposal: nothing that does not ask the
// artist first. Answers and returns false when the op may not go on.
bool scriptMayRun(const server::Server& s, server::Response& res, const registry::OpDef& def,
                  const std::string& raw, const ToolCtx& ctx) {
  if (def.Permission == "draft") return true;
  if (!def.Asks) {
    std::string_view tool = ToolInsteadOf(def.Name);
    std::string why =
        tool.empty() ? "no tool of yours does it; say what it would take and the artist can do it"
                     : fmt::format("use the {} tool instead of a script", tool);
    server::Fail(res, 403, def.Name + " reaches beyond the proposal: " + why);
    return false;
  }
  // Answered as the call itself would be, before the artist is asked for it.
  if (auto absent = projects::NotRunHere(def)) {
    WriteEnvelope(res, OpEnvelope(&*absent, RevisionOf(s, ctx.Timeline), true, OpOut{}), OpOut{});
    return false;
  }
  const auto& checks = server::OpBeforeAsking();
  if (auto it = checks.find(def.Name); it != checks.end()) {
    if (auto st = it->second(s, ctx, raw); !st) {
      WriteEnvelope(res, OpEnvelope(&st.error(), RevisionOf(s, ctx.Timeline), true, OpOut{}),
                    OpOut{});
      return false;
    }
  }
  if (auto st = projects::AskForOp(s, def, raw, ctx); !st) {
    server::Fail(res, 403, st.error().message());
    return false;
  }
  return true;
}

}  // namespace

void CallOpHTTP(const server::Server& s, server::Response& res, server::Request& req) {
  std::string name(req.PathValue("name"));
  // No body asks with no arguments; one that does not parse must not run
  // the op as if it had none.
  json raw;
  if (req.msg.body().find_first_not_of(" \t\r\n") != std::string::npos) {
    auto body = server::ReadBody(req);
    if (!body) return server::Fail(res, 400, body.error().message());
    raw = std::move(*body);
  }
  Control c = controlOf(raw);

  ToolCtx ctx;
  ctx.Timeline = c.timeline.empty() ? s.CurrentTimeline() : c.timeline;
  ctx.Draft = c.proposal;
  ctx.By = EditorOf(req, c.by, "api");

  // Keyed on the token's kind, not on a draft: a script without one must
  // not reach past the proposal its edits go into.
  if (server::callerOf(req) == server::callerKind::byScript) {
    ctx.Token = ScriptToken(req);
    // A live script's work goes into its draft, whatever its body names.
    if (std::string draft = server::ScriptDraft(s, req); !draft.empty()) ctx.Draft = draft;
    std::string asked = raw.is_null() ? std::string() : raw.dump();
    if (auto def = registry::ByName(name); def && !scriptMayRun(s, res, *def, asked, ctx)) return;
  }

  if (raw.is_object()) raw.erase("by");
  std::string args = raw.is_null() ? std::string() : raw.dump();
  auto out = runOp(s, name, args, c.dryRun, ctx);
  int64_t rev = RevisionOf(s, ctx.Timeline);
  if (out)
    WriteEnvelope(res, OpEnvelope(nullptr, rev, true, *out), *out);
  else
    WriteEnvelope(res, OpEnvelope(&out.error(), rev, true, OpOut{}), OpOut{});
}

void ListOps(const server::Server&, server::Response& res, server::Request&) {
  json out = json::parse(registry::CatalogueJSON());
  out["plugins"] = json::parse(jsonform::toJSON(ops::PluginList()));
  // An edit op always lands; a service-run one runs only when a runner
  // (the table's or a plug-in's) takes it, and otherwise answers that
  // nothing runs it here.
  for (json& op : out["ops"])
    op["runs"] = !op.value("call", false) || bool(server::RunnerOf(op.value("name", "")));
  server::WriteJSON(res, out);
}

void OpsSchema(const server::Server&, server::Response& res, server::Request&) {
  server::WriteJSON(res, registry::EditSchema());
}

}  // namespace tulvo::oprun
