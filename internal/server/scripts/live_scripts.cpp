/*
 * Installs two lookups that turn a script's token into its run or its project. Both ask the table
 * of running scripts afresh on every call.
 */
#include "internal/server/scripts/live_scripts.h"

#include "internal/server/host/script_ctx.h"
#include "internal/server/projects/asking.h"

namespace tulvo::scripts {

void StartUp(server::Host& h) {
  projects::LiveScripts() = [](std::string_view token) -> std::optional<projects::LiveScript> {
    auto script = server::Scripts().Find(token);
    if (!script) return std::nullopt;
    return projects::LiveScript{
        .Run = script->Run, .Draft = script->Draft, .Timeline = script->Timeline};
  };
  // Holds h by reference, so the host must outlive this lookup.
  h.Near.ScriptProject = [&h](std::string_view token) -> std::shared_ptr<server::Proj> {
    auto script = server::Scripts().Find(token);
    if (!script || !script->Proj.proj || script->Proj.proj->Id.empty()) return nullptr;
    return h.Reg.Get(script->Proj.proj->Id);
  };
}

}  // namespace tulvo::scripts
