/*
 * Passes requests on proposals to the engine and answers with JSON text. When an engine call
 * fails, its message goes out with 404 for a keep and 409 for a refit or a discard. Milestones and
 * the dropping of generated media come after the engine call, so a failed call sets off neither.
 */
#include "internal/server/routes/proposal_routes.h"

#include "internal/engine/session/engine.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

namespace {

void writeRaw(Response& res, std::string body) {
  res.set(http::field::content_type, "application/json");
  res.set(http::field::cache_control, "no-store");
  body += '\n';
  res.body() = std::move(body);
}

}  // namespace

void proposals(const Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  std::string timeline = req.Query("timeline");
  std::vector<engine::Proposal> list;
  // Drafts come ahead of the other proposals. Any non-empty value switches a flag on, so
  // "drafts=0" does too.
  if (!req.Query("drafts").empty()) list = e->Drafts(timeline);
  for (auto& p : e->Proposals(timeline, !req.Query("all").empty())) list.push_back(std::move(p));
  writeRaw(res, jsonform::toJSON(list));
}

// A kept proposal's milestones: the first keep, and the first clip when
// the timeline now holds one.
void kept(const Server& s, const engine::Result& r) {
  // A keep can come back without an error and still have another outcome than ok, which reaches no
  // milestone.
  if (r.status != engine::Outcome::ok) return;
  const auto& telemetry = s.host->Near.Telemetry;
  telemetry.Reach("first_keep");
  if (r.timeline && !r.timeline->clips.empty()) telemetry.Reach("first_clip");
}

void keepProposal(const Server& s, Response& res, Request& req) {
  std::string id(req.PathValue("id"));
  auto e = s.Engine();
  if (req.Query("fitting").empty()) {
    auto r = e->Keep(id, "you");
    if (!r) return Fail(res, 404, r.error().message());
    kept(s, *r);
    return writeRaw(res, engine::toJSON(*r));
  }
  auto k = e->KeepFitting(id, "you");
  if (!k) return Fail(res, 404, k.error().message());
  kept(s, k->result);
  std::string out = engine::toJSON(k->result);
  // With misfits, {"a":1} becomes {"a":1,"misfits":[...]}; without them the key is left out.
  if (!k->misfits.empty()) {
    out.pop_back();  // the result's closing brace: the misfits follow
    out += ",\"misfits\":" + jsonform::toJSON(k->misfits) + "}";
  }
  writeRaw(res, std::move(out));
}

void refitProposal(const Server& s, Response& res, Request& req) {
  auto m = s.Engine()->Refit(std::string(req.PathValue("id")));
  if (!m) return Fail(res, 409, m.error().message());
  writeRaw(res, "{\"misfits\":" + jsonform::toJSON(*m) + "}");
}

void discardProposal(const Server& s, Response& res, Request& req) {
  const std::string id(req.PathValue("id"));
  // The discard goes first: a refused one returns here and the proposal keeps its media.
  if (auto st = s.Engine()->Discard(id, "you"); !st) return Fail(res, 409, st.error().message());
  // The media made for it go with it.
  if (s.host->Near.DropGenerated) s.host->Near.DropGenerated(s, id);
  writeRaw(res, "{\"ok\":true}");
}

}  // namespace tulvo::server
