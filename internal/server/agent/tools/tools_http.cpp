/*
 * Answers one HTTP call of a reading tool: checks the name, reads the arguments, finds the
 * timeline and draft the call works on, runs the tool and writes its envelope as JSON. A live
 * script's token settles that context; any other call gets the current timeline and the proposal
 * it names.
 */
#include "internal/server/agent/tools/tools_http.h"

#include <optional>
#include <string>

#include "internal/server/agent/tools/dispatch.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/asking.h"
#include "internal/textfmt/base64.h"

namespace tulvo::tools {

namespace {

bool scriptTool(std::string_view name) { return name == "inspect" || name == "look"; }

server::ToolCtx contextOf(const server::Server& s, const server::Request& req,
                          const nlohmann::json& args) {
  const std::string token(req.Header("X-Tulvo-Script"));
  // LiveScripts() can be empty, so it is tested before it is called. An unknown token is not
  // refused: the call goes on as the app's.
  if (!token.empty() && projects::LiveScripts())
    if (std::optional<projects::LiveScript> script = projects::LiveScripts()(token)) {
      return server::ToolCtx{.Run = script->Run,
                             .Timeline = script->Timeline,
                             .Draft = script->Draft,
                             .Token = token,
                             .By = "script"};
    }
  server::ToolCtx ctx{.Timeline = s.CurrentTimeline(), .By = "api"};
  if (auto p = args.find("proposal"); p != args.end() && p->is_string())
    ctx.Draft = p->get<std::string>();
  return ctx;
}

}  // namespace

void CallToolHTTP(const server::Server& s, server::Response& res, server::Request& req) {
  const std::string name(req.PathValue("name"));
  if (!scriptTool(name))
    return server::Fail(res, 404,
                        "a script calls inspect and look; the other tools are the agent's");
  // Malformed JSON counts as no arguments.
  nlohmann::json args = nlohmann::json::object();
  if (auto body = server::ReadBody(req); body && !body->is_null()) args = std::move(*body);
  // Valid JSON of another kind, such as [1], is refused, while null has already become no
  // arguments.
  if (!args.is_object()) return server::Fail(res, 400, "the arguments are one JSON object");

  const server::ToolCtx ctx = contextOf(s, req, args);
  // Only after contextOf has read it: the tool's own arguments do not include proposal.
  args.erase("proposal");
  ToolAnswer answer = RunTool(s, name, args.dump(), ctx);
  if (!answer.Images.empty()) {
    nlohmann::json images = nlohmann::json::array();
    // Picture bytes are not valid JSON text, so they travel as Base64.
    for (const std::string& picture : answer.Images) images.push_back(textfmt::Base64(picture));
    answer.Envelope["images"] = std::move(images);
  }
  server::WriteJSON(res, answer.Envelope);
}

}  // namespace tulvo::tools
