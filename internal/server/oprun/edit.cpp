/*
 * Turns a batch of named ops into engine commands and lands them on a timeline, in a proposal, or
 * on the live timeline over a proposal. EditRoute reads the body, EditOps checks its list, and
 * RunEdit or RunEditOver does the rest. Both lower the ops one by one through lowerOn, each op
 * seeing the result of those before it, and then hand the engine all commands at once. The live
 * revision is read before lowering and sent along, so a change in between comes back as stale and
 * is tried once more.
 */
#include "internal/server/oprun/edit.h"

#include <algorithm>

#include <fmt/format.h>

#include "internal/engine/checks/brief.h"
#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/describe.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/validate.h"
#include "internal/engine/session/engine.h"
#include "internal/engine/session/proposals.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/mode.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/envelope.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

using json = nlohmann::json;
using server::EditOp;
using server::EditResult;
using server::ToolCtx;

namespace {

std::vector<std::string> keysOf(const registry::Args& args) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : args) keys.push_back(k);
  return keys;
}

// What to use instead of a service-run op put in an edit batch.
std::string notAnEditHint(const registry::OpDef& op) {
  const std::string python = "run Python (tulvo.ops." + op.Name + ")";
  if (op.Domain == "media") return "use the import tool, or " + python;
  if (op.Domain == "motion")
    return op.Permission == "outside"
               ? "it writes a file: ask the artist, or render the timeline with the deliver tool"
               : python;
  if (op.Domain == "deliver") return "use the deliver tool";
  if (op.Domain == "project") return "use the settings or keep tool";
  if (op.Domain == "interchange")
    return op.Name == "interchange.import" ? "use the import tool" : "use the deliver tool";
  return "it measures: " + python + ", or use look or inspect";
}

// Looks the op up, checks it, lowers it to commands and applies those to the working timeline in
// memory. next is written only on success, and nothing reaches the engine's session here.
errs::Result<std::vector<engine::Op>> lowerOne(const server::Server& s,
                                               const engine::Timeline& working,
                                               const engine::Sources& sources, const EditOp& op,
                                               engine::Timeline& next) {
  auto def = registry::ByName(op.Name);
  if (!def) return registry::UnknownOp(op.Name, keysOf(op.Args)).error();
  // An op with a Call is run by a service and has no commands to give, so the batch stops with a
  // hint at the right tool.
  if (def->Call)
    return errs::Hinted(errs::Error(op.Name + " is not an edit of the timeline"),
                        notAnEditHint(*def));
  // A copy, so the caller's batch stays as it was sent: it is lowered again on a second try and
  // written to the audit log.
  registry::Args args = op.Args;
  if (auto bad = def->Validate(args)) return bad->error();
  if (def->Domain == "motion") {
    const json& size = registry::arg(args, "size");
    if (size.is_string() && size.get_ref<const std::string&>() == "4k" && server::Mode(s) == "lite")
      return errs::Error(
          "4K motion clips are part of Pro (Settings → Mode): Lite draws them at 1080p");
  }
  auto cmds = def->Lower(working, sources, args);
  if (!cmds) return cmds.error();
  engine::Applied applied = engine::Apply(sources, working, *cmds);
  if (!applied) {
    const engine::EditError& e = applied.error();
    std::string hint = e.Hint;
    // The op's field names are added after the engine's own hint, or stand alone when it gave
    // none.
    if (std::string fields = def->FieldNames(); !fields.empty())
      hint += (hint.empty() ? "" : "; ") + ("its fields: " + fields);
    return errs::Hinted(errs::Error(e.Msg), std::move(hint));
  }
  next = std::move(applied.timeline());
  return std::move(*cmds);
}

// "label and 2 more": the given label, else the first command described.
std::string labelOf(const std::string& given, const engine::Timeline& working,
                    const engine::Sources& sources, const std::vector<engine::Op>& cmds,
                    std::size_t opCount) {
  // cmds must not be empty, which both callers check first. The count is of ops, not commands:
  // three ops read as the first command and 2 more, while one op that lowers to five commands gets
  // no such ending.
  if (!given.empty()) return given;
  std::string label = engine::Describe(working, sources, cmds.front());
  if (opCount >= 2) label += fmt::format(" and {} more", opCount - 1);
  return label;
}

// The batch as the audit log keeps it.
json batchJSON(const std::vector<EditOp>& ops) {
  json list = json::array();
  for (const auto& op : ops) {
    json o(op.Args);
    // Set after the arguments, so the op's name holds even if an argument had the same key.
    o["op"] = op.Name;
    if (!op.Reason.empty()) o["reason"] = op.Reason;
    list.push_back(std::move(o));
  }
  return list;
}

json proposalJSON(const engine::Proposal& p) {
  json out{{"id", p.id}, {"name", p.label}, {"batches", p.steps.size()}};
  if (auto brief = engine::BriefSummary(p.brief))
    out["brief"] = json::parse(jsonform::toJSON(*brief));
  return out;
}

// The working view: the live timeline, or the laid-over one of a proposal
// of this timeline.
std::shared_ptr<const engine::Timeline> viewOf(engine::Engine& e, const std::string& timeline,
                                               const std::string& proposal,
                                               std::shared_ptr<const engine::Timeline> live) {
  if (proposal.empty()) return live;
  auto p = e.Proposal(proposal);
  // A proposal that is unknown, belongs to another timeline or has no laid-over result falls back
  // to the live timeline without an error.
  if (!p || p->timeline != timeline || !p->after) return live;
  return std::make_shared<const engine::Timeline>(std::move(*p->after));
}

// Compares only the fields the caller filled in; a clip that is gone counts as moved. With at 10
// expected and the clip now at 12, the whole batch is refused as stale, naming the first such
// clip.
std::optional<errs::Error> unexpected(const engine::Timeline& view, const Expectations& expect) {
  for (const auto& [id, x] : expect) {
    auto c = std::find_if(view.clips.begin(), view.clips.end(),
                          [&](const engine::Clip& c) { return c.id == id; });
    bool moved = c == view.clips.end() || (x.at && *x.at != c->at) || (x.in && *x.in != c->in) ||
                 (x.len && *x.len != c->len) || (!x.track.empty() && x.track != c->track);
    if (moved)
      return errs::Hinted(
          errs::Error(errs::Kind::stale, fmt::format("clip {} is not where you expected it", id)),
          "read the timeline again (inspect what=timeline) and send the batch again");
  }
  return std::nullopt;
}

const std::string kChanged = "the timeline changed while the edit was made: try again";

}  // namespace

// Checks the shape of the list only; whether an op exists is found out in lowerOne. The first bad
// entry ends the reading, and its error carries its index in the batch. A list that is no array is
// answered like an empty one.
errs::Result<std::vector<EditOp>> EditOps(const json& list, bool reasons) {
  std::vector<EditOp> ops;
  if (list.is_array()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const json& o = list[i];
      EditOp op;
      if (o.is_object())
        if (auto name = o.find("op"); name != o.end() && name->is_string())
          op.Name = name->get<std::string>();
      // Also catches an entry that is no object, so the lookups below can rely on one.
      if (op.Name.empty())
        return errs::AtBatchIndex(
            errs::Hinted(
                errs::Error("an op needs its name in op"),
                R"(for example {"op": "clip.trim", "clip": "c4", "edge": "tail", "delta": -6, "reason": "…"})"),
            int64_t(i));
      if (auto r = o.find("reason"); r != o.end() && r->is_string())
        op.Reason = r->get<std::string>();
      if (reasons && textfmt::TrimSpace(op.Reason).empty())
        return errs::AtBatchIndex(
            errs::Hinted(errs::Error(op.Name + " needs a reason: one line on why"),
                         R"(add "reason" to each op)"),
            int64_t(i));
      // Everything except op and reason is an argument, unknown keys included; lowerOne has them
      // validated.
      for (const auto& [k, v] : o.items())
        if (k != "op" && k != "reason") op.Args.emplace(k, v);
      ops.push_back(std::move(op));
    }
  }
  if (ops.empty()) return errs::Error("no ops");
  return ops;
}

errs::Result<std::vector<engine::Op>> lowerOn(const server::Server& s,
                                              const engine::Timeline& working,
                                              const std::vector<EditOp>& ops,
                                              const std::optional<engine::Mint>& mint) {
  auto e = s.Engine();
  engine::Sources sources = e ? e->Src() : engine::Sources{};
  std::vector<engine::Op> all;
  engine::Timeline view = working;
  // With a mint, new clips get the ids they will have on landing. Without one, the view numbers
  // them as the working timeline would.
  if (mint) {
    view.next = mint->next;
    view.mint = std::make_shared<engine::Mint>(*mint);
  }
  for (std::size_t i = 0; i < ops.size(); ++i) {
    engine::Timeline next;
    auto cmds = lowerOne(s, view, sources, ops[i], next);
    if (!cmds) return errs::AtBatchIndex(cmds.error(), int64_t(i));
    all.insert(all.end(), cmds->begin(), cmds->end());
    // The next op is lowered against this result, so a batch can add a clip and then trim it. An
    // error carries the index of the op that failed, and none of the commands are returned.
    view = std::move(next);
  }
  return all;
}

bool Proposing(const ToolCtx& ctx) {
  // A script's edits never land live, draft or not: they go into a proposal.
  return !ctx.Draft.empty() || !ctx.Run.empty() || !ctx.Token.empty();
}

// One try at an edit: read the live timeline, check what the caller expected, lower, then propose
// or apply. retry allows a single further try when the timeline changed in the meantime.
errs::Result<EditResult> runEditTry(const server::Server& s, const std::string& timeline,
                                    const std::vector<EditOp>& ops, std::string label, bool dryRun,
                                    const ToolCtx& ctx, const std::string& why,
                                    const Expectations& expect, int64_t base, bool retry) {
  auto e = s.Engine();
  auto live = e ? e->Get(timeline) : std::nullopt;
  if (!live)
    return errs::Hinted(
        errs::Error(errs::Kind::notFound, fmt::format("no timeline {}", textfmt::Quote(timeline))),
        "inspect what=project lists the timelines");
  // A base of 0 means no revision was given. When the caller names the clips it relies on, those
  // decide instead, so a change elsewhere on the timeline does not refuse the batch.
  if (base != 0 && base != live->rev && expect.empty())
    return errs::Hinted(
        errs::Error(errs::Kind::stale, "the timeline changed since it was read: try again"),
        fmt::format(
            "it is at revision {}, not {}: the artist changed it; inspect what=activity says "
            "what changed; read it again and send the batch again",
            live->rev, base));
  auto view = viewOf(*e, timeline, ctx.Draft, live->timeline);
  if (auto moved = unexpected(*view, expect)) return *moved;
  // An op naming a clip an op before it made sees the id the landing gives,
  // past those the timeline's live proposals hold.
  auto cmds = lowerOn(s, *view, ops, e->NextMint(timeline, Proposing(ctx), ctx.Draft));
  if (!cmds) return cmds.error();
  if (cmds->empty()) return errs::Error("no ops");
  engine::Sources sources = e->Src();
  label = labelOf(label, *view, sources, *cmds, ops.size());

  engine::Result r;
  std::optional<engine::Proposal> proposal;
  if (Proposing(ctx)) {
    engine::ProposeRequest pr{
        .proposal = ctx.Draft, .label = label, .why = why, .ops = *cmds, .dry_run = dryRun};
    // A run makes the step the agent's, whatever By says; otherwise By is kept, or script when it
    // is empty.
    if (!ctx.Run.empty()) {
      pr.run = ctx.Run;
      pr.by = "agent";
    } else {
      pr.by = ctx.By.empty() ? "script" : ctx.By;
    }
    auto p = e->Propose(timeline, std::move(pr));
    if (!p) return p.error();
    r = std::move(p->result);
    proposal = std::move(p->proposal);
  } else {
    // The revision is the one the commands were lowered on, so if another edit lands first the
    // engine answers stale instead of applying them to a timeline they were not made for.
    engine::Request req{.base_revision = live->rev,
                        .label = label,
                        .by = ctx.By.empty() ? "script" : ctx.By,
                        .dry_run = dryRun,
                        .ops = *cmds,
                        .exact = true};
    auto applied = e->Apply(timeline, std::move(req));
    if (!applied) return applied.error();
    r = std::move(*applied);
    if (r.status == engine::Outcome::stale) {
      // Starts again from the new live timeline, with the label already worked out. The checks at
      // the top run again: a base that no longer matches is refused there, unless expectations
      // were given. retry is now false, so there is no third try.
      if (retry) return runEditTry(s, timeline, ops, label, dryRun, ctx, why, expect, base, false);
      return errs::Hinted(errs::Error(errs::Kind::stale, kChanged),
                          r.error + "; send the batch again");
    }
  }
  if (r.status != engine::Outcome::ok) return errs::Hinted(errs::Error(r.error), r.hint);

  EditResult out;
  out.revision = r.new_revision != 0 ? r.new_revision : r.revision;
  out.length = r.timeline ? engine::Length(*r.timeline) : 0;
  out.dry_run = dryRun;
  // Measured against the view the ops were lowered on, so inside a draft only what this batch
  // changed is told, not the draft's earlier steps.
  out.changed = ChangedOf(r.effects ? &*r.effects : nullptr, view.get(), r.timeline.get());
  if (r.effects) out.added = r.effects->added;
  if (r.checks) out.checks = *r.checks;
  if (proposal && !dryRun) out.proposal = proposalJSON(*proposal);
  if (dryRun) out.commands = *cmds;

  // Reached only by a batch that succeeded, as every error above returns first.
  server::Audit(s, server::AuditRec{.execution_id = server::ExecID(),
                                    .by = ctx.By.empty() ? "agent" : ctx.By,
                                    .tool = "edit",
                                    .timeline = timeline,
                                    .args = batchJSON(ops),
                                    .status = "ok",
                                    .revision = out.revision});
  return out;
}

errs::Result<EditResult> RunEdit(const server::Server& s, const ToolCtx& ctx,
                                 const std::string& timeline, const std::vector<EditOp>& ops,
                                 std::string label, const std::string& why, bool dryRun,
                                 const Expectations& expect, int64_t base) {
  return runEditTry(s, timeline, ops, std::move(label), dryRun, ctx, why, expect, base, true);
}

// Lands an edit on the live timeline that was made while looking at it with a proposal laid over.
// The ops are lowered on that laid-over view, and ApplyOver gets the proposal's id along with the
// commands, answering with the proposal as well as the result.
errs::Result<EditResult> RunEditOver(const server::Server& s, const std::string& timeline,
                                     const std::vector<EditOp>& ops, std::string label,
                                     int64_t base, const ToolCtx& ctx, const std::string& proposal,
                                     bool retry) {
  auto e = s.Engine();
  auto live = e ? e->Get(timeline) : std::nullopt;
  if (!live)
    return errs::Error(errs::Kind::notFound,
                       fmt::format("no timeline {}", textfmt::Quote(timeline)));
  auto view = viewOf(*e, timeline, proposal, live->timeline);
  auto cmds = lowerOn(s, *view, ops);
  if (!cmds) return cmds.error();
  if (cmds->empty()) return errs::Error("no ops");
  label = labelOf(label, *view, e->Src(), *cmds, ops.size());
  engine::Request req{.base_revision = base != 0 ? base : live->rev,
                      .label = label,
                      .by = ctx.By.empty() ? "you" : ctx.By,
                      .ops = *cmds,
                      .exact = true};
  auto over = e->ApplyOver(timeline, proposal, std::move(req));
  if (!over) return over.error();
  const engine::Result& r = over->result;
  if (r.status == engine::Outcome::stale) {
    if (retry) return RunEditOver(s, timeline, ops, label, 0, ctx, proposal, false);
    return errs::Hinted(errs::Error(errs::Kind::stale, kChanged), r.error);
  }
  // Comes before the general status check so that the reason is kept; EditRoute puts it into the
  // answer as refused.
  if (!r.refused.empty())
    return errs::WithReason(errs::Error(errs::Kind::refused, r.error), r.refused);
  if (r.status != engine::Outcome::ok) return errs::Hinted(errs::Error(r.error), r.hint);
  EditResult out;
  out.revision = r.new_revision;
  if (r.checks) out.checks = *r.checks;
  out.into = r.into;
  out.over = over->proposal;
  if (r.timeline) {
    out.length = engine::Length(*r.timeline);
    out.changed = ChangedOf(r.effects ? &*r.effects : nullptr, view.get(), r.timeline.get());
  }
  return out;
}

// 0 stands for no open project and for an unknown timeline alike.
int64_t RevisionOf(const server::Server& s, const std::string& timeline) {
  auto e = s.Engine();
  if (!e) return 0;
  auto live = e->Get(timeline);
  return live ? live->rev : 0;
}

// The name claimed in a request counts only when the host itself calls. A script that claims to be
// you is still written down as script, and a thread or a shell as agent.
std::string EditorOf(const server::Request& req, const std::string& claimed,
                     const std::string& def) {
  switch (server::callerOf(req)) {
    case server::callerKind::byScript:
      return "script";
    case server::callerKind::byThread:
    case server::callerKind::byShell:
      return "agent";
    case server::callerKind::byHost:
      break;
  }
  return claimed.empty() ? def : claimed;
}

// The script header wins over Authorization. The seven characters taken off are the word Bearer
// and its space, so Bearer abc gives abc; a value without them is returned whole.
std::string ScriptToken(const server::Request& req) {
  if (std::string_view t = req.Header("X-Tulvo-Script"); !t.empty()) return std::string(t);
  std::string_view bearer = req.Header("Authorization");
  if (bearer.starts_with("Bearer ")) bearer.remove_prefix(7);
  return std::string(bearer);
}

namespace {

// The body of an edit request. The defaults carry meaning: a base_revision of 0 and an empty
// expect ask for no check, and empty over and proposal mean the plain live timeline.
struct EditBody {
  json ops;
  std::string over, proposal, label, why, by;
  bool dry_run = false;
  Expectations expect;
  int64_t base_revision = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    using B = EditBody;
    return std::tuple{field("ops", &B::ops),
                      field("over", &B::over),
                      field("proposal", &B::proposal),
                      field("label", &B::label),
                      field("why", &B::why),
                      field("by", &B::by),
                      field("dry_run", &B::dry_run),
                      field("expect", &B::expect),
                      field("base_revision", &B::base_revision)};
  }
};

}  // namespace

void EditRoute(const server::Server& s, server::Response& res, server::Request& req) {
  EditBody body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  std::string id(req.PathValue("id"));
  ToolCtx ctx;
  ctx.Timeline = id;
  ctx.Draft = body.proposal;
  ctx.By = EditorOf(req, body.by, "script");
  // The token is what makes Proposing true for a script, so its edit goes into a proposal. The
  // draft tied to the script replaces the one named in the body, if it has one.
  if (server::callerOf(req) == server::callerKind::byScript) {
    ctx.Token = ScriptToken(req);
    if (std::string draft = server::ScriptDraft(s, req); !draft.empty()) ctx.Draft = draft;
  }

  errs::Result<EditResult> r = errs::Error("no ops");
  if (auto ops = EditOps(body.ops, false); !ops) {
    r = ops.error();
  } else if (body.over.empty() || !ctx.Draft.empty() || !ctx.Token.empty() || body.dry_run) {
    r = RunEdit(s, ctx, id, *ops, body.label, body.why, body.dry_run, body.expect,
                body.base_revision);
  } else {
    // Only a plain landing over a proposal gets here. With a draft, a script's token or a dry run,
    // over is left aside and RunEdit takes the batch.
    r = RunEditOver(s, id, *ops, body.label, body.base_revision, ctx, body.over, true);
  }
  // Read after the edit, so the envelope carries the revision as it is now, also when the batch
  // failed.
  int64_t rev = RevisionOf(s, id);
  server::OpOut out;
  json env;
  if (r) {
    out.Edit = std::make_shared<const EditResult>(*r);
    out.Result = server::toJSON(*r);
    env = OpEnvelope(nullptr, rev, true, out);
  } else {
    env = OpEnvelope(&r.error(), rev, true, out);
    if (r.error().kind() == errs::Kind::refused) env["refused"] = r.error().reason();
  }
  WriteEnvelope(res, env, out);
}

}  // namespace tulvo::oprun
