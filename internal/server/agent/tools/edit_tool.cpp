/*
 * Handles an edit call in one of three ways, chosen by toolEdit from the arguments: write down a
 * brief, rename the proposal, or land a batch of ops. Each way settles the variant before it looks
 * up the run's proposal, because the variant decides which proposal that is. A batch lands through
 * runEditTry; a proposal it begins is then tied to the run and given its name and brief. What was
 * done is also written as a step for the run.
 */
#include "internal/server/agent/tools/edit_tool.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <fmt/format.h>

#include "internal/engine/checks/brief.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/script/text.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/variants.h"
#include "internal/server/oprun/edit.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;
using Answer = errs::Result<server::OpOut>;

constexpr const char* kBriefHint =
    "brief is a list of {kind, ...}: kinds length, frame, says, uses, order, note";

// The arguments, read from the call's JSON text.
struct editArgs {
  // Kept as raw JSON: null when not given, which toolEdit uses to choose the way; batch has it
  // parsed by EditOps.
  json ops;
  std::string name;
  std::string variant;
  std::string from_variant;
  oprun::Expectations expect;
  int64_t base_revision = 0;
  bool dry_run = false;
  std::optional<std::vector<engine::BriefItem>> brief;  // present even when empty

  // Pairs each JSON key with its member for fromJSON; a new argument needs an entry here as well
  // as a member.
  static constexpr auto fields() {
    using namespace jsonform;
    using A = editArgs;
    return std::tuple{field("ops", &A::ops),         field("name", &A::name),
                      field("variant", &A::variant), field("from_variant", &A::from_variant),
                      field("expect", &A::expect),   field("base_revision", &A::base_revision),
                      field("dry_run", &A::dry_run), field("brief", &A::brief)};
  }
};

server::OpOut answer(json result) {
  server::OpOut out;
  out.Result = std::move(result);
  return out;
}

void step(const ToolCall& call, const std::string& tool, const std::string& text) {
  CallStepAs(call, tool, text, "");
}

// A proposal that is no longer live counts as none, so a finished one can't be renamed through its
// old id.
std::optional<engine::Proposal> activeProposal(const server::Server& s, const ToolCall& call) {
  auto e = s.Engine();
  const std::string id = Proposal(s, call.Ctx);
  if (!e || id.empty()) return std::nullopt;
  auto p = e->Proposal(id);
  if (!p || !engine::IsLive(p->status)) return std::nullopt;
  return p;
}

// Gives null when there is nothing to sum up, as for an empty brief.
json briefSummary(const std::vector<engine::BriefItem>& items) {
  auto summary = engine::BriefSummary(items);
  return summary ? asJSON(*summary) : json(nullptr);
}

void briefStep(const ToolCall& call, size_t items) {
  step(call, "brief", fmt::format("Wrote down the brief · {} items", items));
}

// openForBrief has to come before SetBrief: a run that hasn't edited yet has no proposal, and
// SetBrief needs the id of one. The answer reads the brief back from the proposal, since the
// argument has been moved away and the stored texts may differ, for example trimmed.
Answer briefOnly(const server::Server& s, const ToolCall& call, editArgs& args) {
  if (auto st = useVariant(s, call, args.variant, args.from_variant); !st) return st.error();
  if (auto st = openForBrief(s, call, args.name); !st) return st.error();
  auto e = s.Engine();
  auto p = e->SetBrief(Proposal(s, call.Ctx), std::move(*args.brief));
  if (!p) return errs::Hinted(p.error(), "send brief with the first batch that edits");
  if (std::string name = textfmt::TrimSpace(args.name); !name.empty()) e->NameProposal(p->id, name);
  briefStep(call, p->brief.size());
  return answer(
      {{"proposal", p->id}, {"brief", asJSON(p->brief)}, {"summary", briefSummary(p->brief)}});
}

// Unlike briefOnly, this never opens a proposal: with no live one it refuses. toolEdit has already
// made sure that the name isn't blank.
Answer renameOnly(const server::Server& s, const ToolCall& call, const editArgs& args) {
  if (auto st = useVariant(s, call, args.variant, args.from_variant); !st) return st.error();
  auto p = activeProposal(s, call);
  if (!p)
    return errs::Hinted(errs::Error("no open proposal to name yet"),
                        "send name with the first batch that edits");
  const std::string name = textfmt::TrimSpace(args.name);
  s.Engine()->NameProposal(p->id, name);
  step(call, "name", "Named the proposal: " + name);
  return answer({{"proposal", p->id}, {"name", name}});
}

// One lock for the whole process, so first batches of different runs wait for each other too;
// later batches don't take it.
std::mutex& firstBatches() {
  static std::mutex mu;
  return mu;
}

Answer batch(const server::Server& s, const ToolCall& call, editArgs& args) {
  // The ops are parsed before the variant is touched, so a malformed op or a missing reason leaves
  // the run's variants as they were.
  auto ops = oprun::EditOps(args.ops, true);
  if (!ops) return ops.error();
  if (auto st = useVariant(s, call, args.variant, args.from_variant); !st) return st.error();
  const std::string why = fmt::format("{}", fmt::join(saidOnce(*ops), "; "));
  // A step is written only for a timeline there is; knowing that needs no
  // copy of the proposal laid over it.
  auto engine = s.Engine();
  const bool viewed = engine && engine->Get(TimelineOf(call)).has_value();

  server::ToolCtx ctx = call.Ctx;
  // Two first batches of a run at once would each begin a proposal and the
  // run would keep only one of them: a first batch lands alone.
  std::unique_lock<std::mutex> first;
  if (!call.Ctx.Run.empty() && call.Ctx.Draft.empty() && Proposal(s, call.Ctx).empty())
    first = std::unique_lock(firstBatches());
  // Looked up again under the lock, because the batch that held it before may have begun the
  // proposal meanwhile. The lock is kept until the function returns, past SetProposal, so the next
  // batch finds that proposal and joins it.
  ctx.Draft = Proposal(s, call.Ctx);
  auto landed = oprun::runEditTry(s, TimelineOf(call), *ops, "", args.dry_run, ctx, why,
                                  args.expect, args.base_revision, true);
  if (!landed) {
    // The step shows the error's first line only; the agent gets all of it.
    step(call, "edit", "An edit didn't fit: " + script::FirstLine(landed.error().message(), ""));
    return landed.error();
  }
  server::EditResult& r = *landed;

  if (r.proposal.is_object()) {
    const std::string id = r.proposal["id"].get<std::string>();
    auto e = s.Engine();
    // A caller that brought its own draft doesn't change which proposal the run builds.
    const std::string& run = call.Ctx.Run;
    // A first batch begins the proposal: the run builds it from now on.
    if (!run.empty() && call.Ctx.Draft.empty() && ctx.Draft != id)
      runs::AgentsOf(s).SetProposal(run, id);
    if (!args.name.empty()) {
      e->NameProposal(id, args.name);
      r.proposal["name"] = args.name;
    }
    if (args.brief) {
      auto p = e->SetBrief(id, std::move(*args.brief));
      if (!p) return p.error();
      r.proposal["brief"] = briefSummary(p->brief);
      briefStep(call, p->brief.size());
    }
    // A run that never named a variant gets no variant key.
    if (!run.empty())
      if (std::string variant = runs::AgentsOf(s).VariantOf(run, id); !variant.empty())
        r.proposal["variant"] = variant;
  }

  const std::string summary = r.changed.is_object() && r.changed.contains("summary")
                                  ? r.changed["summary"].get<std::string>()
                                  : "";
  if (args.dry_run)
    step(call, "edit", "Tried an edit: " + summary);
  else if (viewed)
    step(call, "edit", why + " · " + summary);

  server::OpOut out;
  // The JSON has to be made first, since the next line moves the result away.
  out.Result = server::toJSON(r);
  out.Edit = std::make_shared<const server::EditResult>(std::move(r));
  return out;
}

}  // namespace

// Compares a lowercased copy without its trailing full stops and keeps the original: "Done.." and
// "done" share the key "done", and "Done.." stays. Blank reasons are dropped.
std::vector<std::string> saidOnce(const std::vector<server::EditOp>& ops) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (const server::EditOp& op : ops) {
    std::string reason = textfmt::TrimSpace(op.Reason);
    if (reason.empty()) continue;
    std::string key = textfmt::Lower(reason);
    while (key.ends_with('.')) key.pop_back();
    if (seen.insert(std::move(key)).second) out.push_back(std::move(reason));
  }
  return out;
}

errs::Result<server::OpOut> toolEdit(const server::Server& s, const ToolCall& call) {
  editArgs args;
  // The text as it came is preferred; a call built without it is read from its parsed arguments.
  const std::string raw = call.Raw.empty() ? call.A.dump() : call.Raw;
  if (auto st = jsonform::fromJSON(raw, args); !st)
    return errs::Hinted(errs::Error("bad arguments: " + st.error().message()),
                        "ops is a list of {op, reason, ...fields}");
  // Checked before a way is chosen, so a bad brief is refused before anything has changed.
  if (args.brief)
    if (auto st = engine::ValidBrief(*args.brief); !st) return errs::Hinted(st.error(), kBriefHint);

  // A brief without ops goes first and takes any name along. A dry run without ops, or a blank
  // name alone, falls through to batch, which refuses it with "no ops".
  const bool noOps = args.ops.is_null() || (args.ops.is_array() && args.ops.empty());
  if (noOps && args.brief && !args.dry_run) return briefOnly(s, call, args);
  if (noOps && !args.brief && !textfmt::TrimSpace(args.name).empty() && !args.dry_run)
    return renameOnly(s, call, args);
  return batch(s, call, args);
}

}  // namespace tulvo::tools
