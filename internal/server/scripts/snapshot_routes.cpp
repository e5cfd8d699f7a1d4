/*
 * Lists a timeline's snapshots as plain JSON and restores one through the engine. An unknown
 * timeline ends in a bare 404, while a restore the engine refuses still goes through answer(),
 * with its outcome word and error in the envelope.
 */
#include "internal/server/scripts/snapshot_routes.h"

#include <charconv>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/http/reply.h"
#include "internal/server/scripts/answer.h"

namespace tulvo::scripts {

void Snapshots(const server::Server& s, server::Response& res, server::Request& req) {
  auto list = s.Engine()->Snapshots(std::string(req.PathValue("id")));
  if (!list) return server::Plain(res, 404, "404 page not found");
  server::WriteJSON(res, *list);
}

void RestoreSnapshot(const server::Server& s, server::Response& res, server::Request& req) {
  struct Body {
    std::string by;
    static constexpr auto fields() { return std::tuple{jsonform::field("by", &Body::by)}; }
  } body;
  // A restore needs no body: one that can't be read leaves `by` empty for whoOf, given "you" as
  // its last argument.
  if (!server::ReadJSON(req, body)) body = {};
  const std::string id(req.PathValue("id"));
  const std::string_view text = req.PathValue("rev");
  int64_t rev = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rev);
  // The whole segment must be a number: "12" passes, "12x" stops early at the x, and a value past
  // int64 sets ec. "-3" does parse, so the sign is left to Restore.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return server::Fail(res, 400, "bad revision");
  Answer a{.rec = {.by = whoOf(req, body.by, "you"), .tool = "snapshot_restore", .timeline = id},
           .env = {.execution_id = server::ExecID()}};
  auto r = s.Engine()->Restore(id, rev, a.rec.by);
  if (!r) return server::Plain(res, 404, "404 page not found");
  a.env.status = std::string(engine::OutcomeWord(r->status));
  if (r->status == engine::Outcome::ok) {
    // Set on success alone, so a refused restore carries no new revision in its record.
    a.rec.revision = r->new_revision;
    a.env.result = {{"revision", r->new_revision}};
    a.env.changes = {{"summary", fmt::format("restored to revision {}", rev)},
                     {"length", r->timeline ? engine::Length(*r->timeline) : 0}};
  } else {
    a.env.result = r->error;
  }
  answer(s, res, std::move(a));
}

}  // namespace tulvo::scripts
