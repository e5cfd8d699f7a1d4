/*
 * Answers the agent's questions about the project. toolInspect looks the question up in one table
 * and hands the call to the reader found there. Most readers get the project or the call's view,
 * fail early without it, build a JSON record and note a step; others pass the call on to an op's
 * runner. Activity also keeps state between calls: the revision last read, for each thread and
 * timeline.
 */
#include "internal/server/agent/tools/inspect.h"

#include <functional>
#include <map>

#include <fmt/format.h>

#include "internal/engine/checks/brief.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/ops/plugin.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/setup/skills.h"
#include "internal/server/agent/setup/style.h"
#include "internal/server/agent/tools/activity.h"
#include "internal/server/agent/tools/agent_fonts.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/call_view.h"
#include "internal/server/agent/tools/concise_clip.h"
#include "internal/server/agent/tools/paging.h"
#include "internal/server/agent/tools/record_json.h"
#include "internal/server/agent/tools/summary.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/server/host/project_info.h"
#include "internal/server/oprun/check_runners.h"
#include "internal/server/oprun/deliver_runners.h"
#include "internal/server/oprun/sfx_runners.h"
#include "internal/server/picture/devices.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;
using Answer = errs::Result<server::OpOut>;

constexpr int64_t kSfxPage = 40;
constexpr int64_t kClipsPage = 60;
constexpr int64_t kTimelineClipsPage = 40;
// The clips answer reads to the end unless told.
constexpr int64_t kToTheEnd = 2147483647;

// The error for a missing or unknown what. It repeats the keys of readers() by hand, so a new
// reader needs its name here too.
const char* const kWhats =
    "inspect reads what=project, timeline, clips, sources, transcript, activity, checks, brief, "
    "ops, fonts, sfx, renders, proposals, style, skills, devices or account";

void step(const ToolCall& call, const std::string& text) { CallStepAs(call, "inspect", text, ""); }

// Wraps a record as a successful result. The Note is left to the caller, as sfx sets it
// afterwards.
server::OpOut answer(json result) {
  server::OpOut out;
  out.Result = std::move(result);
  return out;
}

Answer project(const server::Server& s, const ToolCall& call) {
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  json info = server::ProjectInfo(s);
  info.erase("project");
  auto record = e->Project();
  info["settings"] = engine::Settings(*record);
  info["sources"] = record->sources.size();
  info["you_are_in"] = TimelineOf(call);
  step(call, "Read the project");
  return answer(std::move(info));
}

// With detail=full the clips are read a page at a time and the answer carries page and pages;
// otherwise it is one summary without them.
Answer timeline(const server::Server& s, const ToolCall& call) {
  auto view = ViewOf(call);
  if (!view) return view.error();
  const engine::Timeline& t = *view->timeline;
  // Both this pointer and t point into what view holds, so view has to outlive them. It is null
  // when no proposal lies over the timeline.
  const engine::Proposal* proposal = view->proposal.get();
  json out;
  if (OpCallOf(call).Str("detail") == "full") {
    const int64_t page = PageAsked(call.A);
    const Page p = PageOf(int64_t(t.clips.size()), page, kTimelineClipsPage);
    out = readTimeline(s, t, view->revision, proposal, p.from, p.to);
    out["page"] = page;
    out["pages"] = p.pages;
  } else {
    out = Summarize(s, t, view->revision, proposal);
  }
  step(call, "Read the timeline · " + TimecodeOf(t, engine::Length(t)));
  return answer(std::move(out));
}

// Filters first and pages afterwards, so count and pages speak of the clips that matched, not of
// the whole timeline.
Answer clips(const server::Server& s, const ToolCall& call) {
  const server::OpCall op = OpCallOf(call);
  auto view = op.View();
  if (!view) return view.error();
  const std::string track = op.Str("track");
  const std::string q = textfmt::Lower(op.Str("q"));
  const int64_t from = op.Int("from", 0), to = op.Int("to", kToTheEnd);
  const bool full = op.Str("detail") == "full";
  // Rows are made for the clips the page shows, and for every candidate
  // only when the words are looked for in them.
  const ClipRows rows(s, *view->timeline);
  std::vector<const engine::Clip*> kept;
  // Filled only when q is given, and then in step with kept, so that index i means the same clip
  // in both. Without q it stays empty and must not be indexed.
  std::vector<json> matched;
  for (const engine::Clip* c : rows.Order()) {
    if (!track.empty() && c->track != track) continue;
    // Both ranges leave out their end. A clip at 100 with length 50 covers 100 to 149: from=149
    // keeps it, from=150 drops it, and so does to=100.
    if (from >= c->at + c->len || c->at >= to) continue;
    if (!q.empty()) {
      json row = rows.Row(*c);
      // The words are looked for in the whole row as JSON text, so q matches field names as well
      // as values.
      if (textfmt::Lower(row.dump()).find(q) == std::string::npos) continue;
      matched.push_back(std::move(row));
    }
    kept.push_back(c);
  }
  const int64_t page = PageAsked(call.A);
  const Page p = PageOf(int64_t(kept.size()), page, kClipsPage);
  json list = json::array();
  for (int64_t i = p.from; i < p.to; ++i) {
    // Moving the row out is fine because each index is visited once.
    json row = q.empty() ? rows.Row(*kept[i]) : std::move(matched[i]);
    list.push_back(full ? std::move(row) : ConciseClip(row));
  }
  json out;
  out["clips"] = std::move(list);
  out["page"] = page;
  out["pages"] = p.pages;
  out["count"] = kept.size();
  step(call, fmt::format("Read {} clips", kept.size()));
  return answer(std::move(out));
}

// Reads what changed since this thread last looked at this timeline. The key joins the two, so a
// later run in the same thread carries on from there, while another timeline has its own mark.
Answer activity(const server::Server& s, const ToolCall& call) {
  const std::string timeline = TimelineOf(call);
  const std::string run = call.Ctx.Run;
  const std::string key = runs::AgentsOf(s).ThreadOf(run) + "|" + timeline;
  const std::string proposal = run.empty() ? "" : runs::AgentsOf(s).ProposalOf(run);
  auto read = Activity(s, timeline, SeenRev().Get(key), proposal);
  if (!read) return read.error();
  // Stored only once the read has succeeded, so a failed read doesn't count as seen and the next
  // call starts from the same revision.
  SeenRev().Put(key, read->revision);
  json out = std::move(read->record);
  // If the timeline can't be found, notes_for_you is left out; if it has no notes for the agent,
  // the list is there but empty.
  if (auto live = s.Engine()->Get(timeline)) {
    const engine::Timeline& t = *live->timeline;
    json notes = json::array();
    for (const engine::Marker& m : t.markers)
      if (m.agent)
        notes.push_back({{"marker", m.id},
                         {"at", m.at},
                         {"timecode", TimecodeOf(t, t.start + m.at)},
                         {"name", m.name},
                         {"note", m.note},
                         {"len", m.len}});
    out["notes_for_you"] = std::move(notes);
  }
  step(call, "Caught up with what you did");
  return answer(std::move(out));
}

Answer checks(const server::Server& s, const ToolCall& call) {
  const server::OpCall op = OpCallOf(call);
  auto view = op.View();
  if (!view) return view.error();
  auto found = oprun::ChecksOf(s, view->timeline, op.Flag("sound"), op.Num("brief_shot", 0));
  step(call, fmt::format("Ran the checks · {} found", found.size()));
  return answer({{"findings", asJSON(found)}});
}

Answer brief(const server::Server& s, const ToolCall& call) {
  const std::string id = Proposal(s, call.Ctx);
  auto e = s.Engine();
  std::optional<engine::Proposal> p;
  if (e && !id.empty()) p = e->Proposal(id);
  // No open project, no proposal for the call and an id the engine doesn't know all end here. That
  // is an ordinary answer with an empty brief, not an error, and it notes no step.
  if (!p)
    return answer(
        {{"brief", json::array()}, {"note", "no proposal yet: send brief with your first edit"}});
  // summary starts as null so the key is there even when the brief gives no summary.
  json out = {{"proposal", p->id}, {"brief", asJSON(p->brief)}, {"summary", nullptr}};
  if (auto summary = engine::BriefSummary(p->brief)) out["summary"] = asJSON(*summary);
  step(call, "Read the brief");
  return answer(std::move(out));
}

// Lists the open proposals on the call's timeline. Only a call that belongs to a run also gets
// yours and variants, and variants is an empty object when the run has none.
Answer proposals(const server::Server& s, const ToolCall& call) {
  auto e = s.Engine();
  if (!e) return errs::Error("no project is open");
  json open = json::array();
  for (const engine::Proposal& p : e->Proposals(TimelineOf(call), false)) {
    json record = asJSON(p);
    // The rest of the record is kept; erasing a key that isn't there does nothing.
    record.erase("after");
    open.push_back(std::move(record));
  }
  json out = {{"open", std::move(open)}};
  if (const std::string& run = call.Ctx.Run; !run.empty()) {
    auto& area = runs::AgentsOf(s);
    out["yours"] = area.ProposalOf(run);
    out["variants"] = json::object();
    if (auto variants = area.Variants(run)) out["variants"] = *variants;
  }
  return answer(std::move(out));
}

Answer skills(const server::Server& s, const ToolCall& call) {
  // Has to come before the loop, which sees only the plug-ins registered by then.
  if (s.host && s.host->Near.LoadPlugins) s.host->Near.LoadPlugins(s);
  std::vector<std::string> folders;
  for (const auto& p : ops::PluginsOf("skill")) folders.push_back(p.Dir);
  return setup::InspectSkills(s, OpCallOf(call).Str("q"), folders);
}

Answer devices(const server::Server&, const ToolCall& call) {
  server::OpCall op = OpCallOf(call);
  return picture::RunDevices(op);
}

// The library entries matching q, as media.sfx lists them at the view's rate.
Answer sfx(const server::Server&, const ToolCall& call) {
  server::OpCall op = OpCallOf(call);
  auto listed = oprun::RunSfx(op);
  if (!listed) return listed.error();
  json out = json::object();
  // The runner's whole list goes in, and the page is cut from it here.
  PutPage(out, "sfx", listed->Result, PageAsked(call.A), kSfxPage);
  server::OpOut o = answer(std::move(out));
  o.Note = "Bring them in with import kind=sfx ids=[...]";
  return o;
}

// Whether the artist is signed in, and as whom; nothing of the device,
// the tokens or a sign-in under way reaches the agent.
Answer account(const server::Server& s, const ToolCall&) {
  // The answer for every early return below: no host, no account service, or nobody signed in.
  json out{{"signed_in", false}};
  if (!s.host || !s.host->Acct) return answer(std::move(out));
  const json status = s.host->Acct->Status();
  if (!status.value("signed_in", false)) return answer(std::move(out));
  out["signed_in"] = true;
  const json user = status.value("user", json::object());
  // Fields are copied one by one instead of passing user on, so anything added to the status stays
  // out of the answer until it is named here. A missing name or email reads as an empty string.
  out["name"] = user.value("name", "");
  out["email"] = user.value("email", "");
  return answer(std::move(out));
}

Answer renders(const server::Server&, const ToolCall& call) {
  server::OpCall op = OpCallOf(call);
  return oprun::RunRenderStatus(op);
}

using Reader = std::function<Answer(const server::Server&, const ToolCall&)>;

// The table is built on the first call and shared after that. Readers with the common signature
// are entered directly; the lambdas pull the query, detail and page out of the call for functions
// that take them as arguments.
const std::map<std::string, Reader, std::less<>>& readers() {
  static const std::map<std::string, Reader, std::less<>> table = {
      {"project", project},
      {"timeline", timeline},
      {"clips", clips},
      {"sources", inspectSources},
      {"transcript", inspectTranscript},
      {"activity", activity},
      {"checks", checks},
      {"brief", brief},
      {"ops",
       [](const server::Server& s, const ToolCall& call) {
         const server::OpCall op = OpCallOf(call);
         return inspectOps(s, call, op.Str("q"), op.Str("detail") == "full", PageAsked(call.A));
       }},
      {"fonts",
       [](const server::Server&, const ToolCall& call) {
         return Answer(AgentFonts(OpCallOf(call).Str("q"), PageAsked(call.A)));
       }},
      {"sfx", sfx},
      {"renders", renders},
      {"proposals", proposals},
      {"style", [](const server::Server& s,
                   const ToolCall&) { return Answer(answer(setup::StyleNotes(s))); }},
      {"skills", skills},
      {"devices", devices},
      {"account", account},
  };
  return table;
}

}  // namespace

errs::Result<server::OpOut> toolInspect(const server::Server& s, const ToolCall& call) {
  // The type is checked before get, which would throw on a number. The lookup is exact, so "Clips"
  // is unknown and gets the list of names just as a missing what does.
  auto what = call.A.find("what");
  if (what == call.A.end() || !what->is_string()) return errs::Error(kWhats);
  const auto& table = readers();
  auto reader = table.find(what->get<std::string>());
  if (reader == table.end()) return errs::Error(kWhats);
  return reader->second(s, call);
}

}  // namespace tulvo::tools
