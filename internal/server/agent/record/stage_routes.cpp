/*
 * Answers screen looks and recordings on the stage through one shared handler. The body is read
 * into arguments, a tool context is filled from them and from the script token when it names a
 * live script, and the given perform function does the work. Its result or its error goes out in
 * the operation envelope, together with the timeline's revision.
 */
#include <optional>

#include "internal/engine/session/engine.h"
#include "internal/server/agent/record/recorder.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/server/oprun/envelope.h"
#include "internal/server/projects/asking.h"

namespace tulvo::record {

namespace {

using Perform = errs::Result<server::OpOut> (*)(const server::Server&, const server::ToolCtx&,
                                                const RecArgs&);

void stageRoute(const server::Server& s, server::Response& res, server::Request& req,
                Perform perform) {
  RecArgs a;
  if (auto st = server::ReadJSON(req, a); !st) return server::Fail(res, 400, st.error().message());
  server::ToolCtx ctx{.Timeline = a.timeline.empty() ? s.CurrentTimeline() : a.timeline,
                      .By = "script"};
  // A token that names no live script is not refused: the call goes on without a draft, run or
  // token.
  const std::string token(req.Header("X-Tulvo-Script"));
  if (!token.empty() && projects::LiveScripts())
    if (std::optional<projects::LiveScript> script = projects::LiveScripts()(token)) {
      ctx.Draft = script->Draft;
      ctx.Run = script->Run;
      ctx.Token = token;
    }
  auto out = perform(s, ctx, a);
  const auto e = s.Engine();
  // Read after perform, so the number covers a change it made; 0 without an engine.
  const int64_t rev = e ? e->Rev(ctx.Timeline) : 0;
  const server::OpOut answer = out ? *out : server::OpOut{};
  oprun::WriteEnvelope(res, oprun::OpEnvelope(out ? nullptr : &out.error(), rev, true, answer),
                       answer);
}

}  // namespace

void StageModule(const server::Server& s, server::Mux& mux) {
  auto bind = [s](Perform perform) -> server::Handler {
    return server::need(s, [s, perform](server::Response& res, server::Request& req) {
      stageRoute(s, res, req, perform);
    });
  };
  mux.Handle("POST /api/stage/look", bind(lookScreen));
  mux.Handle("POST /api/stage/record", bind(recordScreen));
}

}  // namespace tulvo::record
