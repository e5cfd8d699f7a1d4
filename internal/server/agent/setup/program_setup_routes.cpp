/*
 * Maps the set-up routes onto the host's one ProgramSetup area and turns what its functions return
 * into JSON or an error status. Each handler passes through route, which looks the area up when a
 * request comes, so nothing here holds state between requests. Installs and sign-ins are started,
 * not awaited: the answer is the state at that moment, and a page reads again for the rest.
 */
#include "internal/server/agent/setup/program_setup_routes.h"

#include "internal/server/agent/runs/harness_spec.h"
#include "internal/server/agent/setup/agent_setups.h"
#include "internal/server/agent/setup/claude_setup.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"

namespace tulvo::setup {

namespace {

using server::Request;
using server::Response;

struct pageURL {
  std::string url;
  static constexpr auto fields() { return std::tuple{jsonform::field("url", &pageURL::url)}; }
};

struct defaultAgent {
  std::string id;
  static constexpr auto fields() {
    return std::tuple{jsonform::field("default", &defaultAgent::id)};
  }
};

using Handler = std::function<void(ProgramSetup&, Response&, Request&)>;

// The app's own route; marked ones also refuse any request a running
// script makes.
server::Handler route(const server::Server& s, bool scriptCheck, Handler h) {
  // The host pointer is copied, not the reference s, so a handler doesn't depend on the Server the
  // module was given staying where it was.
  return server::appRoute([host = s.host, scriptCheck, h](Response& res, Request& req) {
    if (scriptCheck && !req.Header("X-Tulvo-Script").empty())
      return server::Fail(res, 403, "a script the agent runs can't update the app");
    h(AgentSetupOf(*host), res, req);
  });
}

// A card route's agent: one of the three, else 404.
std::optional<std::string> cardID(Response& res, Request& req) {
  std::string id(req.PathValue("id"));
  if (HasCard(id)) return id;
  server::Fail(res, 404, "no agent " + id);
  // The 404 is already written by now, so a caller that gets nullopt must return and leave res
  // alone.
  return std::nullopt;
}

// A refusal is 409, since it comes from the state and not from the address: a sign-in while Claude
// Code is not installed, for one.
template <class T>
void answer(Response& res, const errs::Result<T>& got) {
  if (!got) return server::Fail(res, 409, got.error().message());
  server::WriteJSON(res, *got);
}

void answerPage(Response& res, const errs::Result<std::string>& url) {
  if (!url) return server::Fail(res, 409, url.error().message());
  // The browser opens on the computer the server runs on; the address also goes back in the
  // answer.
  OpenInBrowser(*url);
  server::WriteJSON(res, pageURL{*url});
}

void setDefault(ProgramSetup& area, Response& res, Request& req) {
  const std::string id(req.PathValue("id"));
  auto spec = runs::Spec(area.host, id);
  // A built-in name passes even when Spec fails, as codex does before it is installed. With
  // neither a spec nor a name, spec holds the error that is sent.
  if (!spec && runs::AgentName(id).empty()) return server::Fail(res, 404, spec.error().message());
  // The edit sets one member, so the agents already listed in the file stay.
  if (auto st =
          runs::ChangeAgentsFile(area.host.App, [&](runs::AgentsFile& f) { f.defaultAgent = id; });
      !st)
    return server::Fail(res, 500, st.error().message());
  server::WriteJSON(res, defaultAgent{id});
}

}  // namespace

void ClaudeSetupModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/claude", route(s, false, [](ProgramSetup& a, Response& res, Request&) {
               server::WriteJSON(res, ClaudeStateOf(a));
             }));
  mux.Handle("POST /api/claude/install",
             route(s, true, [](ProgramSetup& a, Response& res, Request&) {
               server::WriteJSON(res, InstallClaude(a));
             }));
  mux.Handle("POST /api/claude/login", route(s, true, [](ProgramSetup& a, Response& res, Request&) {
               answer(res, SignInClaude(a));
             }));
  mux.Handle("POST /api/claude/open-login",
             route(s, true, [](ProgramSetup& a, Response& res, Request&) {
               answerPage(res, ClaudeLoginPage(a));
             }));
}

void ProgramSetupModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/agents/setup", route(s, false, [](ProgramSetup& a, Response& res, Request&) {
               server::WriteJSON(res, Cards(a));
             }));
  mux.Handle("GET /api/agents/{id}/setup",
             route(s, false, [](ProgramSetup& a, Response& res, Request& req) {
               if (auto id = cardID(res, req)) server::WriteJSON(res, CardOf(a, *id));
             }));
  mux.Handle("POST /api/agents/{id}/install",
             route(s, true, [](ProgramSetup& a, Response& res, Request& req) {
               auto id = cardID(res, req);
               if (!id) return;
               // InstallClaude gives a plain state and no Result, so this branch has no 409; a
               // failed install shows in the error of a later read.
               if (*id == "claude") return server::WriteJSON(res, InstallClaude(a));
               answer(res, InstallAgent(a, *id));
             }));
  mux.Handle("POST /api/agents/{id}/login",
             route(s, true, [](ProgramSetup& a, Response& res, Request& req) {
               auto id = cardID(res, req);
               if (!id) return;
               if (*id == "claude") return answer(res, SignInClaude(a));
               answer(res, SignInAgent(a, *id));
             }));
  mux.Handle("POST /api/agents/{id}/open-login",
             route(s, true, [](ProgramSetup& a, Response& res, Request& req) {
               auto id = cardID(res, req);
               if (!id) return;
               answerPage(res, *id == "claude" ? ClaudeLoginPage(a) : AgentLoginPage(a, *id));
             }));
  // Takes no cardID check, because agents from the agents file can be the default too.
  mux.Handle("POST /api/agents/{id}/default", route(s, false, setDefault));
}

}  // namespace tulvo::setup
