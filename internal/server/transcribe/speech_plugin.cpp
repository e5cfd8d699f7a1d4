/*
 * Hears a prepared WAV through an analyser plug-in. The plug-in is looked up by its exact name and
 * run with the WAV's path and the call's language and source, and the last line of its output is
 * parsed as the transcript. A missing plug-in, a failed run and output that doesn't parse each
 * come back as an error.
 */
#include <fmt/format.h>

#include "internal/ops/plugin.h"
#include "internal/server/plugins/run.h"
#include "internal/server/transcribe/transcribe.h"

namespace tulvo::transcribe {

using nlohmann::json;

std::optional<ops::Plugin> speechPluginNamed(const std::string& name) {
  for (auto& p : ops::PluginsOf("analyser"))
    if (p.Name == name) return std::move(p);
  return std::nullopt;
}

errs::Error noPlugin(const std::string& name) {
  return errs::Hinted(errs::Error(errs::Kind::notFound, "no speech plug-in " + name),
                      "inspect what=plugins lists them");
}

errs::Result<speech::Heard> speechPlugin(server::OpCall& c, const std::string& name,
                                         const std::string& wav) {
  std::optional<ops::Plugin> found = speechPluginNamed(name);
  if (!found) return noPlugin(name);
  const json params{{"wav", wav}, {"language", c.Str("language")}, {"src", c.Str("src")}};
  auto ran =
      plugins::RunPlugin(c.Srv, *found, c.Tl, plugins::ParamsPrelude(params), std::nullopt, c.Ctx);
  if (!ran) return ran.error();
  auto heard = speech::Parse(plugins::lastLine(ran->output));
  // The plug-in's name leads the message, so the reader can tell whose output didn't parse.
  if (!heard) return errs::Error(fmt::format("{}: {}", found->Name, heard.error().message()));
  // Replaces any engine the transcript names itself: a plug-in called vox is recorded as
  // plugin:vox, the same form the engine argument takes.
  heard->engine = "plugin:" + found->Name;
  return heard;
}

}  // namespace tulvo::transcribe
