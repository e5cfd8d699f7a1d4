/*
 * Maps the agent-run HTTP routes onto the Agents object of the server they were registered with.
 * AgentRunsModule binds each plain route function into a handler wrapped by server::need. A route
 * reads its request, calls Agents, and turns a failure into a status code, so run state and
 * locking stay out of this layer.
 */
#include "internal/server/agent/runs/run_routes.h"

#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/runs/estimates.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::runs {

using server::Request;
using server::Response;

namespace {

void list(const server::Server& s, Response& res, Request&) {
  server::WriteJSON(res, AgentsOf(s).List());
}

void start(const server::Server& s, Response& res, Request& req) {
  StartReq ask;
  // A body that can't be read and a prompt of nothing but spaces get the same 400, before any run
  // is begun.
  if (auto st = server::ReadJSON(req, ask); !st || textfmt::TrimSpace(ask.prompt).empty())
    return server::Fail(res, 400, "ask something");
  Refused refused;
  auto run = AgentsOf(s).Begin(ask, &refused);
  // Begin may put its own HTTP status in refused; one left at 0 is answered as 500.
  if (!run) return server::Fail(res, refused.status ? refused.status : 500, run.error().message());
  server::WriteJSON(res, *run);
}

void cancel(const server::Server& s, Response& res, Request& req) {
  // Stop returns false only for an unknown id, so cancelling a run that has already ended still
  // answers ok.
  if (!AgentsOf(s).Stop(std::string(req.PathValue("id"))))
    return server::Plain(res, 404, "404 page not found");
  res.set(server::http::field::content_type, "application/json");
  res.body() = "{\"ok\":true}\n";
}

// The body of an answer to a card.
struct askReply {
  std::string ask;
  std::string option;
  std::map<std::string, std::string> answers;
  std::map<std::string, nlohmann::json> annotations;
  std::string note;

  // Ties each JSON key to its member for jsonform::fromValue; a member not listed here would not
  // be filled from the body.
  static constexpr auto fields() {
    using namespace jsonform;
    using R = askReply;
    return std::tuple{field("ask", &R::ask), field("option", &R::option),
                      field("answers", &R::answers), field("annotations", &R::annotations),
                      field("note", &R::note)};
  }
};

void answerAsk(const server::Server& s, Response& res, Request& req) {
  askReply body;
  if (auto j = server::ReadBody(req); !j || !j->is_object() || !jsonform::fromValue(*j, body))
    return server::Fail(res, 400, "bad request");
  AskAnswer a{.option = body.option,
              .answers = std::move(body.answers),
              .annotations = std::move(body.annotations),
              .note = body.note};
  // Whatever reason Answer gives for failing is reported as 404 with its message, while a
  // malformed body has already been answered with 400.
  if (auto st = AgentsOf(s).Answer(std::string(req.PathValue("id")), body.ask, a); !st)
    return server::Fail(res, 404, st.error().message());
  res.set(server::http::field::content_type, "application/json");
  res.body() = "{\"ok\":true}\n";
}

}  // namespace

void AgentRunsModule(const server::Server& s, server::Mux& mux) {
  // The server is captured by value, since the handlers are called after this function and its
  // reference parameter are gone.
  auto bind = [s](void (*route)(const server::Server&, Response&, Request&)) -> server::Handler {
    return server::need(s, [s, route](Response& res, Request& req) { route(s, res, req); });
  };
  mux.Handle("GET /api/agent/runs", bind(list));
  mux.Handle("GET /api/agent/estimate", bind(Estimate));
  mux.Handle("POST /api/agent/runs", bind(start));
  mux.Handle("POST /api/agent/runs/{id}/cancel", bind(cancel));
  mux.Handle("POST /api/agent/runs/{id}/ask", bind(answerAsk));
}

}  // namespace tulvo::runs
