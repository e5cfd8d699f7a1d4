/*
 * Lets a script stage timeline edits over several requests and land them as one revision. A
 * transaction is an engine proposal and its id is the proposal's: begin opens it, ops are proposed
 * onto it or truncated, and commit keeps it or rollback discards it. The handlers hold no state
 * between requests. Those that act build an Answer, fill its envelope and pass it to answer(), so
 * an engine refusal becomes an "error" envelope rather than an HTTP error.
 */
#include "internal/server/scripts/transactions.h"

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/audit.h"
#include "internal/server/http/reply.h"
#include "internal/server/scripts/answer.h"
#include "internal/server/scripts/changes.h"

namespace tulvo::scripts {

namespace {

using nlohmann::json;

void notFound(server::Response& res) { server::Plain(res, 404, "404 page not found"); }

// A body that is missing or does not parse counts as empty.
script::ScriptReq lenientBody(const server::Request& req) {
  script::ScriptReq body;
  // Reset, so that nothing a failed read may have filled in is taken for the caller's.
  if (!server::ReadJSON(req, body)) body = {};
  return body;
}

// What GET /api/transactions/{tx} tells of one.
struct TxState {
  std::string transaction, timeline, status, label;
  int64_t ops = 0;
  std::vector<std::string> steps;
  std::string error, hint;
  static constexpr auto fields() {
    using namespace jsonform;
    using T = TxState;
    return std::tuple{field("transaction", &T::transaction),
                      field("timeline", &T::timeline),
                      field("status", &T::status),
                      field("label", &T::label),
                      field("ops", &T::ops),
                      field("steps", &T::steps),
                      field("error", &T::error),
                      field("hint", &T::hint)};
  }
};

// Leaves status unset: a handler must set it, to "ok" or through failed(), on every path before
// answer().
script::Envelope started() { return {.execution_id = server::ExecID()}; }

// Replaces the whole result, so it can follow one already filled in for success. The result may be
// a bare message or an object.
void failed(script::Envelope& env, json result) {
  env.status = "error";
  env.result = std::move(result);
}

// The answer begun for a route that acts on the whole transaction, as the
// body's `by` (a missing or unreadable body counts as empty).
Answer actedOn(const server::Request& req, const engine::Proposal& p, const char* tool) {
  script::ScriptReq body = lenientBody(req);
  return {.rec = {.by = whoOf(req, body.by, "script"),
                  .tool = tool,
                  .timeline = p.timeline,
                  .proposal = p.id},
          .env = started()};
}

}  // namespace

void BeginTx(const server::Server& s, server::Response& res, server::Request& req) {
  script::ScriptReq body = lenientBody(req);
  const std::string timeline(req.PathValue("id"));
  Answer a{.rec = {.by = whoOf(req, body.by, "script"),
                   .tool = "transaction_begin",
                   .timeline = timeline},
           .env = started()};
  auto p = s.Engine()->Begin(timeline, body.label, a.rec.by, "", {}, false, "");
  if (!p) {
    failed(a.env, p.error().message());
  } else {
    a.rec.proposal = p->id;
    a.env.status = "ok";
    a.env.result = {{"transaction", p->id}, {"label", p->label}};
  }
  answer(s, res, std::move(a));
}

void TxOps(const server::Server& s, server::Response& res, server::Request& req) {
  // Read strictly, unlike the other bodies that carry a `by`: counting a broken one as empty would
  // lose the ops it was sent for.
  auto j = server::ReadBody(req);
  script::ScriptReq body;
  if (!j) return server::Fail(res, 400, "bad request: " + j.error().message());
  if (auto st = jsonform::fromValue(*j, body); !st)
    return server::Fail(res, 400, "bad request: " + st.error().message());
  auto e = s.Engine();
  const std::string tx(req.PathValue("tx"));
  auto p = e->Proposal(tx);
  if (!p) return notFound(res);
  // Written back into the body before it is serialized below, so that the recorded args and the
  // proposal name the same author.
  body.by = whoOf(req, body.by, "script");
  Answer a{.rec = {.by = body.by,
                   .tool = "transaction_ops",
                   .timeline = p->timeline,
                   .args = json::parse(jsonform::toJSON(body)),
                   .proposal = tx},
           .env = started()};
  // A transaction that is no longer live still exists, so this is an error envelope naming its
  // status, not a 404.
  if (!engine::IsLive(p->status)) {
    failed(a.env, "the transaction is " + p->status);
    return answer(s, res, std::move(a));
  }
  // Copied before Propose, so that the changes reported are those of this request, not of the
  // whole transaction.
  std::optional<engine::Timeline> before = p->after;
  auto r = e->Propose(p->timeline, engine::ProposeRequest{.proposal = tx,
                                                          .by = body.by,
                                                          .label = body.label,
                                                          .why = body.why,
                                                          .ops = body.ops,
                                                          .dry_run = body.dry_run});
  if (!r) {
    failed(a.env, r.error().message());
  } else if (r->result.status != engine::Outcome::ok) {
    // op_index is null when the engine blames no single op.
    failed(a.env, {{"error", r->result.error},
                   {"op_index", r->result.op_index ? json(*r->result.op_index) : json()}});
  } else {
    const engine::Result& result = r->result;
    // With no earlier staged state to compare with, the live timeline is the base. If that can't
    // be had either, changesOf gets a null pointer.
    if (!before) {
      if (auto live = e->Get(p->timeline)) before = *live->timeline;
    }
    a.env.status = "ok";
    a.env.changes = changesOf(s, result, before ? &*before : nullptr, body.diff);
    a.env.result = {{"transaction", tx},
                    {"length", result.timeline ? engine::Length(*result.timeline) : 0},
                    {"dry_run", body.dry_run}};
    // A dry run has nothing staged to read back, so it carries no verification.
    if (!body.dry_run) a.env.verification = readBackResult(s, tx, result);
  }
  answer(s, res, std::move(a));
}

// Doesn't look the proposal up first: an id the engine refuses comes back as an error envelope,
// not a 404, and the record names no timeline.
void TruncateTx(const server::Server& s, server::Response& res, server::Request& req) {
  struct Body {
    int64_t to = 0;
    static constexpr auto fields() { return std::tuple{jsonform::field("to", &Body::to)}; }
  } body;
  if (auto st = server::ReadJSON(req, body); !st)
    return server::Fail(res, 400, st.error().message());
  const std::string tx(req.PathValue("tx"));
  Answer a{.rec = {.by = "script", .tool = "transaction_truncate", .proposal = tx},
           .env = started()};
  a.env.status = "ok";
  // Filled in as if it had worked; failed() overwrites both status and result if Truncate refuses.
  // `ops` echoes the count asked for and isn't read back.
  a.env.result = {{"transaction", tx}, {"ops", body.to}};
  if (auto st = s.Engine()->Truncate(tx, body.to); !st) failed(a.env, st.error().message());
  answer(s, res, std::move(a));
}

void CommitTx(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  const std::string tx(req.PathValue("tx"));
  auto p = e->Proposal(tx);
  if (!p) return notFound(res);
  Answer a = actedOn(req, *p, "transaction_commit");
  // With no ops there is no revision to make: the proposal is discarded and the answer is "ok"
  // with a note, whatever Discard returns. The record gets no revision.
  if (p->ops.empty()) {
    (void)e->Discard(tx, a.rec.by);
    a.env.status = "ok";
    a.env.result = {{"transaction", tx}, {"note", "nothing to commit"}};
    return answer(s, res, std::move(a));
  }
  // Fetched before Keep, which moves the live timeline on; the shared pointer keeps the old one
  // alive for changesOf. It stays null if the timeline can't be fetched.
  std::shared_ptr<const engine::Timeline> before;
  if (auto live = e->Get(p->timeline)) before = live->timeline;
  auto r = e->Keep(tx, a.rec.by);
  if (!r) {
    failed(a.env, r.error().message());
  } else if (r->status != engine::Outcome::ok) {
    failed(a.env, r->error);
  } else {
    a.rec.revision = r->new_revision;
    const int64_t want = r->timeline ? engine::Length(*r->timeline) : 0;
    // Fetched again rather than taken from Keep's result, so that verification compares two
    // sources. If Keep reports revision 8 and length 240, `ok` needs the live timeline to show
    // both; an edit landing in between and making it 9 gives false, though the status stays "ok".
    // A failed fetch counts as revision 0 and length 0.
    auto live = e->Get(p->timeline);
    const int64_t rev = live ? live->rev : 0;
    const int64_t length = live ? engine::Length(*live->timeline) : 0;
    a.env.status = "ok";
    a.env.changes = changesOf(s, *r, before.get(), false);
    a.env.verification = {
        {"ok", rev == r->new_revision && length == want}, {"revision", rev}, {"length", length}};
    a.env.result = {{"transaction", tx}, {"revision", r->new_revision}};
  }
  answer(s, res, std::move(a));
}

void RollbackTx(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  const std::string tx(req.PathValue("tx"));
  auto p = e->Proposal(tx);
  if (!p) return notFound(res);
  Answer a = actedOn(req, *p, "transaction_rollback");
  // The media is dropped only once Discard has succeeded, so a refused rollback leaves it in place
  // for the transaction that still uses it.
  if (auto st = e->Discard(tx, a.rec.by); !st) {
    failed(a.env, st.error().message());
  } else {
    a.env.status = "ok";
    a.env.result = {{"transaction", tx}};
    // The media made for it go with it.
    if (s.host->Near.DropGenerated) s.host->Near.DropGenerated(s, tx);
  }
  answer(s, res, std::move(a));
}

// Answers with the bare state, without an envelope or a call to answer(). It doesn't check the
// status, so a finished transaction can be read as long as the engine still finds it; `ops` is a
// count, not the ops themselves.
void GetTx(const server::Server& s, server::Response& res, server::Request& req) {
  auto p = s.Engine()->Proposal(std::string(req.PathValue("tx")));
  if (!p) return notFound(res);
  server::WriteJSON(res, TxState{.transaction = p->id,
                                 .timeline = p->timeline,
                                 .status = p->status,
                                 .label = p->label,
                                 .ops = static_cast<int64_t>(p->ops.size()),
                                 .steps = p->steps,
                                 .error = p->error,
                                 .hint = p->hint});
}

}  // namespace tulvo::scripts
