/*
 * Gathers the JSON object for one prompt from the open project's engine, the run record and the
 * two STYLE.md files, read anew at each call so that a change shows in the next prompt.
 */
#include "internal/server/agent/setup/settings.h"

#include "internal/agent/style.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/setup/style.h"
#include "internal/server/host/mode.h"

namespace tulvo::setup {

nlohmann::json AgentSettings(const server::Server& s, const runs::Run& run) {
  std::string askMe = "unsure";
  // "unsure" stays both when no engine is open and when the project leaves ask_me empty.
  if (auto e = s.Engine(); e && !e->Project()->ask_me.empty()) askMe = e->Project()->ask_me;
  auto paths = StylePaths(s);
  return {{"ask_me", askMe},
          {"plan", run.plan},
          {"mode", server::Mode(s)},
          {"turn", run.id},
          {"style",
           {{"user", agent::ReadText(paths.artist)}, {"project", agent::ReadText(paths.project)}}}};
}

}  // namespace tulvo::setup
