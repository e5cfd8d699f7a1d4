/*
 * Checks requests that carry a script token before their handler runs. ScriptGuard looks the token
 * up, rewrites the query of a GET so that it names the script's draft, and passes other methods
 * only if ScriptMayWrite accepts the path. ScriptDraft gives the same draft without judging the
 * request. Paths are compared as plain text, so they must be normalized beforehand.
 */
#include "internal/server/host/script_guard.h"

#include "internal/server/host/script_ctx.h"
#include "internal/server/http/reply.h"

namespace tulvo::server {

bool ToolAllowedInScript(std::string_view path) {
  if (path.starts_with("/api/ops/")) return true;
  if (path == "/api/tools/inspect" || path == "/api/tools/look" || path == "/api/stage/look" ||
      path == "/api/stage/record")
    return true;
  return path.starts_with("/api/timelines/") && path.ends_with("/edit");
}

bool ScriptMayWrite(std::string_view path, std::string_view draft) {
  constexpr std::string_view tx = "/api/transactions/";
  // With an empty draft, the bare prefix would otherwise equal "its own" transaction.
  if (path.starts_with(tx) && !draft.empty()) {
    std::string_view rest = path.substr(tx.size());
    if (rest == draft) return true;
    // For draft d1, "d12" also starts with the draft, but its rest "2" is not "/truncate", so it
    // is refused.
    if (rest.starts_with(draft) && rest.substr(draft.size()) == "/truncate") return true;
  }
  return path == "/api/media/generate" || ToolAllowedInScript(path);
}

bool ScriptGuard(const Server&, Response& res, Request& req) {
  std::string_view token = req.Header("X-Tulvo-Script");
  if (token.empty()) return true;
  auto script = Scripts().Find(token);
  if (!script) {
    Fail(res, 403, "this script has ended");
    return false;
  }
  // Only GET takes this branch; HEAD is judged like a write.
  if (req.msg.method() == http::verb::get) {
    auto pairs = ParseQuery(req.query);
    // Every proposal pair goes, not just the first, so no duplicate is left to compete with the
    // draft's.
    std::erase_if(pairs, [](const auto& kv) { return kv.first == "proposal"; });
    pairs.emplace_back("proposal", script->Draft);
    req.query = EncodeQuery(std::move(pairs));
    return true;
  }
  if (ScriptMayWrite(req.path, script->Draft)) return true;
  Fail(res, 403,
       "a script the agent runs changes only its own working copy, which joins its proposal");
  return false;
}

std::string ScriptDraft(const Server&, const Request& req) {
  std::string_view token = req.Header("X-Tulvo-Script");
  if (token.empty()) return {};
  auto script = Scripts().Find(token);
  return script ? script->Draft : std::string();
}

}  // namespace tulvo::server
