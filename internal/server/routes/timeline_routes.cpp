/*
 * Serves a project's timelines by turning each request into engine calls and their results into
 * JSON. For edits, editor first settles who is recorded, from the caller's token before the body's
 * claim. The engine then makes the change, and its error becomes a status through engineFailed.
 * The results of apply, undo and redo go through writeResult, which leaves the timeline's encoded
 * bytes out of the body and hands them to the request with the place where they belong.
 * getTimeline and checks read through ViewOf, and getTimeline also notes which timeline is
 * current.
 */
#include "internal/server/routes/timeline_routes.h"

#include <charconv>
#include <optional>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/script/otio_patch.h"
#include "internal/server/host/audit.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/project_info.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

namespace {

void notFound(Response& res) { Plain(res, 404, "404 page not found"); }

// Engine errors of the edit routes: no such timeline is the route's 404.
void engineFailed(Response& res, const errs::Error& err) {
  if (err.kind() == errs::Kind::notFound) return notFound(res);
  Fail(res, StatusOf(err.kind()), err.message());
}

// Answers JSON text that the engine wrote itself.
void writeRaw(Response& res, std::string body) {
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  body += '\n';
  res.body() = std::move(body);
}

// A 204 answer carries no content, so whatever body was set is cleared.
void noContent(Response& res) {
  res.result(204);
  res.body().clear();
}

// Who an edit is recorded as: the app names itself or is the artist; a
// script or an agent is what its token says, whatever its body claims.
std::string editor(const Request& req, const std::string& claimed) {
  switch (callerOf(req)) {
    case callerKind::byHost:
      // May be empty; apply records an empty name as "you" in the audit.
      return claimed;
    case callerKind::byScript:
      return "script";
    case callerKind::byThread:
    case callerKind::byShell:
      return "agent";
  }
  // Reached only by a value outside the cases above.
  return claimed;
}

// The answer of an edit: the result's fields, then what follows them. The
// timeline's encoded bytes are sent from where they are kept rather than
// copied in: at, where they go, is set when the result has them.
std::string resultWith(const engine::Result& r, const std::optional<engine::Proposal>& proposal,
                       std::size_t* at, const std::string& exec = "",
                       const script::OtioPatched& patch = {}) {
  std::string out;
  // The place is counted from the start of out, so the code below may only add at the end. Text
  // put in front would send the bytes to the wrong spot.
  engine::appendJSON(out, r, r.timeline_json ? at : nullptr);
  // A patch alone doesn't count here; apply passes its execution id along with the patch.
  if (exec.empty() && !proposal) return out;
  out.pop_back();  // the result's closing brace: the answer carries more
  // Each part brings its own leading comma: {"a":1} becomes
  // {"a":1,"execution_id":"...","proposal":{...}}. This relies on the result having at least one
  // field.
  if (!exec.empty()) {
    out += ",\"execution_id\":";
    jsonform::appendString(out, exec);
  }
  if (!patch.ops.empty()) out += ",\"otio_patch\":" + jsonform::toJSON(patch.ops);
  if (patch.cut) out += ",\"otio_patch_cut\":true";
  if (proposal) out += ",\"proposal\":" + jsonform::toJSON(*proposal);
  out += "}";
  return out;
}

void writeResult(Response& res, Request& req, const engine::Result& r,
                 const std::optional<engine::Proposal>& proposal, const std::string& exec = "",
                 const script::OtioPatched& patch = {}) {
  std::size_t at = 0;
  std::string body = resultWith(r, proposal, &at, exec, patch);
  // The bytes are shared with the result, not copied. The newline that writeRaw adds comes at the
  // end and leaves the place valid.
  if (r.timeline_json) {
    req.Spliced = r.timeline_json;
    req.SplicedAt = at;
  }
  writeRaw(res, std::move(body));
}

// The proposal shown over the timeline, which the page's edits go under,
// and whether a dry run answers its OTIO patch.
struct OverBody {
  std::string over;
  bool diff = false;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("over", &OverBody::over),
                      jsonform::field("diff", &OverBody::diff)};
  }
};

struct ByBody {
  std::string by;
  static constexpr auto fields() { return std::tuple{jsonform::field("by", &ByBody::by)}; }
};

struct BackBody {
  // Kept as raw JSON so that back can judge the type itself and answer with its own message.
  nlohmann::json rev;
  std::string by;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("rev", &BackBody::rev), field("by", &BackBody::by)};
  }
};

// A field left out stays empty or 0 and goes to MakeTimeline like that.
struct NewTimelineBody {
  std::string name, from;
  int64_t w = 0, h = 0;
  double fps = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    using B = NewTimelineBody;
    return std::tuple{field("name", &B::name), field("from", &B::from), field("w", &B::w),
                      field("h", &B::h), field("fps", &B::fps)};
  }
};

struct NameBody {
  std::string name;
  static constexpr auto fields() { return std::tuple{jsonform::field("name", &NameBody::name)}; }
};

// Undo and redo differ only in the engine call. With "over" in the query the step is taken over
// that proposal, and the answer carries the proposal as well.
void travel(const Server& s, Response& res, Request& req, bool forward) {
  ByBody body;
  // A bad body is refused before the engine is asked, so nothing has moved yet.
  if (auto st = ReadOptionalJSON(req, body); !st) return Fail(res, 400, st.error().message());
  std::string id(req.PathValue("id"));
  const std::string by = editor(req, body.by);
  auto e = s.Engine();
  if (const std::string over = req.Query("over"); !over.empty()) {
    auto p = forward ? e->RedoOver(id, over, by) : e->UndoOver(id, over, by);
    if (!p) return engineFailed(res, p.error());
    return writeResult(res, req, p->result, p->proposal);
  }
  auto r = forward ? e->Redo(id, by) : e->Undo(id, by);
  if (!r) return engineFailed(res, r.error());
  writeResult(res, req, *r, std::nullopt);
}

}  // namespace

void projectRoute(const Server& s, Response& res, Request&) { WriteJSON(res, ProjectInfo(s)); }

void timelines(const Server& s, Response& res, Request&) {
  // toJSON gives text. It is parsed back into a value, as the text itself would go out as one
  // quoted string.
  WriteJSON(res, nlohmann::json{{"timelines", nlohmann::json::parse(jsonform::toJSON(
                                                  TimelinesInBrief(*s.Engine())))}});
}

void newTimeline(const Server& s, Response& res, Request& req) {
  NewTimelineBody body;
  // A new timeline needs no body at all; one that is there must be readable.
  if (!req.msg.body().empty())
    if (auto st = ReadJSON(req, body); !st) return Fail(res, 400, st.error().message());
  // Checked ahead of MakeTimeline, so that an unknown timeline to start from is a 404.
  if (!body.from.empty() && !s.Engine()->Get(body.from)) return Fail(res, 404, "no such timeline");
  auto t = MakeTimeline(s, body.name, body.from, body.w, body.h, body.fps);
  if (!t) return FailFor(res, t.error(), 400);
  WriteJSON(res, **t);
}

void getTimeline(const Server& s, Response& res, Request& req) {
  std::string id(req.PathValue("id"));
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, id);
  if (!live) return notFound(res);
  // Looking at a proposal doesn't change which timeline is current. The store comes after the
  // check of live, so an unknown id never becomes the current one.
  if (req.Query("proposal").empty()) s.proj->Cur.store(std::make_shared<const std::string>(id));
  auto src = e->Src();
  std::map<std::string, std::string> names;
  // Gives the page a label for each source in use: its name, its id when the name is empty, or the
  // clip's own src when the source isn't found. Clips without a source are skipped.
  for (const engine::Clip& c : live->timeline->clips) {
    if (c.src.empty()) continue;
    const engine::Source* found = src.find(c.src);
    names[c.src] = found ? (found->name.empty() ? found->id : found->name) : c.src;
  }
  std::string out = "{\"timeline\":" + jsonform::toJSON(*live->timeline) +
                    ",\"revision\":" + std::to_string(live->rev) +
                    ",\"names\":" + jsonform::toJSON(names) + "}";
  writeRaw(res, std::move(out));
}

void patchTimeline(const Server& s, Response& res, Request& req) {
  NameBody body;
  (void)ReadJSON(req, body);
  // The status of the read is dropped because a body without a usable name ends at the check
  // below: a missing name and one of only blanks get the same 400.
  const std::string name = textfmt::TrimSpace(body.name);
  if (name.empty()) return Fail(res, 400, "a timeline needs a name");
  if (auto st = s.Engine()->Rename(std::string(req.PathValue("id")), name); !st)
    return Fail(res, 404, st.error().message());
  noContent(res);
}

void deleteTimeline(const Server& s, Response& res, Request& req) {
  // restoreTimeline can ask the engine for the timeline back, though the engine may refuse.
  if (auto st = s.Engine()->Delete(std::string(req.PathValue("id"))); !st)
    return Fail(res, 404, st.error().message());
  noContent(res);
}

void restoreTimeline(const Server& s, Response& res, Request& req) {
  if (!s.Engine()->Undelete(std::string(req.PathValue("id"))))
    return Fail(res, 404, "that timeline can't be brought back");
  noContent(res);
}

// Runs a list of edit operations, or only tries them when dry_run is set. Once the engine has
// answered, the steps are the audit record, telemetry for real edits that succeeded, the OTIO
// patch for a dry run that asked for it, and the answer.
void apply(const Server& s, Response& res, Request& req) {
  // The body is read once and decoded twice: into the engine's request and into the page's own
  // fields beside it.
  auto j = ReadBody(req);
  engine::Request er;
  OverBody over;
  if (!j) return Fail(res, 400, "bad request: " + j.error().message());
  if (auto st = jsonform::fromValue(*j, er); !st)
    return Fail(res, 400, "bad request: " + st.error().message());
  if (auto st = jsonform::fromValue(*j, over); !st)
    return Fail(res, 400, "bad request: " + st.error().message());
  // Replaced before the engine, the audit and the telemetry see it, so they agree on who made the
  // edit.
  er.by = editor(req, er.by);
  std::string id(req.PathValue("id"));
  auto e = s.Engine();
  // Taken before the edit as the left side of the patch. An unknown id isn't refused here; the
  // engine's own error below answers it.
  auto before = e->Get(id);
  // A dry run tries the edit on the timeline alone.
  auto landed = [&]() -> errs::Result<engine::Proposed> {
    if (!over.over.empty() && !er.dry_run) return e->ApplyOver(id, over.over, er);
    auto r = e->Apply(id, er);
    if (!r) return r.error();
    // Wrapped without a proposal, so that both ways continue with the same type.
    return engine::Proposed{std::move(*r), std::nullopt};
  }();
  // An engine error ends here and leaves no audit record. A result with another status than ok
  // goes on and is recorded.
  if (!landed) return engineFailed(res, landed.error());
  const engine::Result& r = landed->result;
  // The same id goes into the audit record and the answer, which ties the two together.
  std::string exec = ExecID();
  Audit(s, AuditRec{.execution_id = exec,
                    .by = er.by.empty() ? "you" : er.by,
                    .tool = er.dry_run ? "apply_dry_run" : "apply",
                    .timeline = id,
                    .args = nlohmann::json::parse(jsonform::toJSON(er)),
                    .status = std::string(engine::OutcomeWord(r.status)),
                    .error = r.error,
                    .revision = r.new_revision});
  if (!er.dry_run && r.status == engine::Outcome::ok) {
    const auto& telemetry = s.host->Near.Telemetry;
    // Telemetry knows two kinds of editor: an empty name or "you" is "you", and all others,
    // "script" included, are sent as "agent".
    const std::string by = er.by.empty() || er.by == "you" ? "you" : "agent";
    for (const auto& op : er.ops) telemetry.Send("command_used", {{"command", op.op}, {"by", by}});
    if (r.timeline && !r.timeline->clips.empty()) telemetry.Reach("first_clip");
  }
  script::OtioPatched patch;
  // The patch needs the host's OTIO writer, diff in the body, a dry run that came out ok, and the
  // timeline both before and after. If one is missing it stays empty and the answer leaves its
  // keys out.
  if (const auto& otio = s.host->Near.Exchange.OtioBytes;
      otio && over.diff && er.dry_run && r.status == engine::Outcome::ok && before && r.timeline)
    patch = script::OtioPatch(otio(s, *before->timeline), otio(s, *r.timeline));
  writeResult(res, req, r, landed->proposal, exec, patch);
}

void undo(const Server& s, Response& res, Request& req) { travel(s, res, req, false); }
void redo(const Server& s, Response& res, Request& req) { travel(s, res, req, true); }

void back(const Server& s, Response& res, Request& req) {
  BackBody body;
  (void)ReadJSON(req, body);
  const nlohmann::json& rev = body.rev;
  // 3 and 3.0 are both taken as revision 3. 3.5 becomes 3 when cut, which differs from 3.5, so it
  // is refused; so are strings and a missing rev, which leave n at 0.
  bool whole = rev.is_number_integer() ||
               (rev.is_number_float() && rev.get<double>() == double(int64_t(rev.get<double>())));
  int64_t n = whole ? int64_t(rev.get<double>()) : 0;
  if (n <= 0) return Fail(res, 400, "bad request: give the revision to go back to");
  auto r = s.Engine()->BackTo(std::string(req.PathValue("id")), n, editor(req, body.by));
  if (!r) return engineFailed(res, r.error());
  writeRaw(res, engine::toJSON(*r));
}

void history(const Server& s, Response& res, Request& req) {
  int64_t since = 0;
  std::string q = req.Query("since");
  // The whole text must be a number: "12" gives 12, while "12x", an empty value or one too large
  // for int64_t gives 0.
  if (auto [p, ec] = std::from_chars(q.data(), q.data() + q.size(), since);
      ec != std::errc() || p != q.data() + q.size())
    since = 0;
  auto h = s.Engine()->History(std::string(req.PathValue("id")), since);
  if (!h) return notFound(res);
  WriteJSON(res, *h);
}

void checks(const Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  // Reads the same view as getTimeline, so the findings fit what the page shows for the same
  // query.
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return notFound(res);
  auto findings = engine::Check(e->Src(), *live->timeline);
  // Names the checks in FastChecks whether or not they found anything.
  std::vector<std::string> ran(engine::FastChecks.begin(), engine::FastChecks.end());
  std::string out =
      "{\"findings\":" + jsonform::toJSON(findings) + ",\"ran\":" + jsonform::toJSON(ran) + "}";
  writeRaw(res, std::move(out));
}

}  // namespace tulvo::server
