// The agent's session/request_permission: a tool permission, or, through
// _meta.editor, questions for the artist or a plan to approve. Answered at
// once by rule, or by the artist on a card of the run.
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"

namespace tulvo::runs {

namespace {

using nlohmann::json;

// The request's fields; what is missing or fails to decode stays empty.
struct permissionAsk {
  std::string session;
  std::string title, kind, raw;  // of toolCall; raw is its rawInput as JSON text
  std::vector<AskOption> options;
  std::string editorKind, source, plan;  // of _meta.editor
  std::vector<Question> questions;
};

std::string textOf(const json& j, const char* key) {
  if (!j.is_object()) return "";
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : "";
}

permissionAsk decode(const json& p) {
  permissionAsk a;
  a.session = textOf(p, "sessionId");
  if (!p.is_object()) return a;
  if (auto tc = p.find("toolCall"); tc != p.end() && tc->is_object()) {
    a.title = textOf(*tc, "title");
    a.kind = textOf(*tc, "kind");
    if (auto in = tc->find("rawInput"); in != tc->end() && !in->is_null())
      a.raw = in->dump(-1, ' ', false, json::error_handler_t::replace);
  }
  if (auto opts = p.find("options"); opts != p.end() && opts->is_array())
    for (const json& o : *opts) {
      AskOption opt{textOf(o, "optionId"), textOf(o, "name"), textOf(o, "kind")};
      if (opt.name.empty()) opt.name = opt.id;
      a.options.push_back(std::move(opt));
    }
  const json* editor = nullptr;
  if (auto m = p.find("_meta"); m != p.end() && m->is_object())
    if (auto e = m->find("editor"); e != m->end() && e->is_object()) editor = &*e;
  if (editor) {
    a.editorKind = textOf(*editor, "kind");
    a.source = textOf(*editor, "source");
    a.plan = textOf(*editor, "plan");
    if (auto q = editor->find("questions"); q != editor->end() && q->is_array())
      for (const json& one : *q) {
        Question question;
        if (jsonform::fromValue(one, question)) a.questions.push_back(std::move(question));
      }
  }
  return a;
}

json selected(const std::string& option) {
  return {{"outcome", {{"outcome", "selected"}, {"optionId", option}}}};
}

json cancelled() { return {{"outcome", {{"outcome", "cancelled"}}}}; }

// The first option of the first kind, else of the second; else nothing.
json choose(const std::vector<AskOption>& options, std::string_view first,
            std::string_view second) {
  for (std::string_view kind : {first, second})
    for (const AskOption& o : options)
      if (o.kind == kind) return selected(o.id);
  return cancelled();
}

json allowNow(const permissionAsk& a) { return choose(a.options, "allow_once", "allow_always"); }
json refuseNow(const permissionAsk& a) { return choose(a.options, "reject_once", "reject_always"); }

}  // namespace

json Agents::Permission(acp::AcpConn& conn, const json& params) {
  // Counted as a task, so the area outlives the card it waits on.
  {
    std::shared_lock lock(life_->mu);
    if (!life_->alive) return cancelled();
    std::lock_guard tasks(tasksMu_);
    ++tasks_;
  }
  json answer = permission(conn, params);
  endTask();
  return answer;
}

json Agents::permission(acp::AcpConn& conn, const json& params) {
  const permissionAsk a = decode(params);
  const std::string agent = conn.spec().id;

  if (a.editorKind == "question" || a.editorKind == "plan") {
    const std::string run = running(agent, a.session);
    if (run.empty()) return cancelled();
    if (a.editorKind == "question" && !a.questions.empty()) {
      auto got = AskQuestions(run, a.questions, a.source);
      if (!got) return cancelled();
      json out = selected("answer");
      out["_meta"]["editor"] = {{"answers", got->answers}, {"annotations", got->annotations}};
      return out;
    }
    AskAnswer got = reviewPlan(run, a.plan);
    if (got.option.empty()) return cancelled();
    json out = selected(got.option);
    out["_meta"]["editor"] = {{"note", got.note}};
    return out;
  }

  if (a.kind == "read" || a.kind == "think" || a.kind == "search") return allowNow(a);
  const std::optional<AskedTool> tool =
      Slots.ToolAsked ? Slots.ToolAsked(a.title, a.kind) : std::nullopt;
  if (tool && !tool->Asks) return allowNow(a);
  if (auto e = S.Engine())
    if (auto p = e->Project(); p && engine::Level(*p) == "all") return allowNow(a);
  const std::string run = running(agent, a.session);
  if (run.empty()) return refuseNow(a);

  // One of the editor's tools reads by its own title, not by the name and
  // arguments the agent program wrote.
  const std::string title =
      a.title.empty() ? "The agent asks to use one of its own tools" : a.title;
  const std::string text = tool && !tool->Title.empty() ? tool->Title : WithInput(title, a.raw);
  const std::string chosen = ParkStep(run, Step{.kind = "ask", .text = text, .options = a.options});
  if (chosen == "timeout") return refuseNow(a);
  if (chosen.empty()) return cancelled();
  if (tool)
    for (const AskOption& o : a.options)
      if (o.id == chosen) Allow(run, tool->Name, a.raw, o.kind);
  return selected(chosen);
}

}  // namespace tulvo::runs
