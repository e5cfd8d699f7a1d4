/*
 * Lists the sound plug-ins and sets, changes or removes one on a clip. SetPlugin does the editing
 * for any kind of plug-in chain: it copies the clip's chain, alters one entry and lands the whole
 * chain as a single edit op. Its caller supplies how to read the chain, how to check parameters
 * and which op to land, as RunSoundPlugin does for sound. Landing comes last, so an error found
 * earlier leaves the timeline as it was.
 */
#include "internal/server/oprun/sound_plugin_runners.h"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/audiofx/sound_plugins.h"
#include "internal/server/oprun/edit.h"
#include "internal/soundplug/soundplug.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

// The clip's source name for the edit's label: its id when it has no
// name, the clip's src when there is no such source.
std::string sourceName(const OpCall& c, const engine::Clip& clip) {
  auto e = c.Srv.Engine();
  if (!e) return clip.src;
  // Held in a local because src points into it.
  const engine::Sources sources = e->Src();
  const engine::Source* src = sources.find(clip.src);
  if (!src) return clip.src;
  return src->name.empty() ? src->id : src->name;
}

}  // namespace

errs::Result<OpOut> SetPlugin(OpCall& c, const ChainOf& chainOf, const PluginCheck& check,
                              std::string_view chainOp, std::string_view words) {
  const std::string clipID = c.Str("clip"), plugin = c.Str("plugin");
  std::map<std::string, json> params;
  // params that is missing or not an object counts as no parameters.
  if (auto it = c.Args.find("params"); it != c.Args.end() && it->second.is_object())
    for (const auto& [name, v] : it->second.items()) params[name] = v;
  // Empty when the key is absent or not a boolean. This keeps a missing off apart from off =
  // false: only the second switches an existing plug-in back on.
  auto flag = [&](const char* key) -> std::optional<bool> {
    auto it = c.Args.find(key);
    if (it == c.Args.end() || !it->second.is_boolean()) return std::nullopt;
    return it->second.get<bool>();
  };
  const std::optional<bool> off = flag("off");

  auto view = c.View();
  if (!view) return view.error();
  // Points into view's timeline and is used again for the edit's label, so view has to stay alive
  // until then.
  const engine::Clip* clip = engine::clip(*view->timeline, clipID);
  if (!clip)
    return errs::Hinted(errs::Error(errs::Kind::notFound, fmt::format("no clip {}", clipID)),
                        "inspect what=clips lists them");
  // A copy to work on; the clip itself changes only through the edit landed below.
  std::vector<engine::PluginFX> chain = chainOf(*clip);
  auto at = std::find_if(chain.begin(), chain.end(),
                         [&](const engine::PluginFX& p) { return p.plugin == plugin; });
  if (flag("remove").value_or(false)) {
    if (at == chain.end())
      return errs::Error(errs::Kind::notFound,
                         fmt::format("{} has no {} {}", clipID, words, plugin));
    chain.erase(at);
  } else {
    // Only adding or changing is checked. A removal skips this, so it does not need the plug-in to
    // be found.
    auto accepted = check(plugin, params);
    if (!accepted) return accepted.error();
    if (at == chain.end()) {
      chain.push_back(
          {.plugin = plugin, .params = std::move(*accepted), .off = off.value_or(false)});
    } else {
      // Merges by name: with gain 1 and mix 2 held, an accepted mix 3 leaves gain at 1.
      for (auto& [name, v] : *accepted) at->params[name] = std::move(v);
      if (off) at->off = *off;
    }
  }

  // Starts as an array, so removing the last plug-in lands an empty chain and not null.
  json entries = json::array();
  for (const engine::PluginFX& p : chain)
    entries.push_back({{"plugin", p.plugin}, {"params", p.params}, {"off", p.off}});
  auto landed = runEditTry(c.Srv, c.Tl,
                           {server::EditOp{.Name = std::string(chainOp),
                                           .Args = {{"clip", clipID}, {"chain", entries}}}},
                           "Plug-ins on " + sourceName(c, *clip), false, c.Ctx, "", {}, 0, true);
  if (!landed) return landed.error();
  OpOut out;
  // Has to come before the next line, which moves landed away.
  out.Result = server::toJSON(*landed);
  out.Edit = std::make_shared<const server::EditResult>(std::move(*landed));
  return out;
}

errs::Result<OpOut> RunSoundPlugins(OpCall& c) {
  auto it = c.Args.find("rescan");
  // A rescan that is missing or not a boolean counts as false.
  const bool rescan = it != c.Args.end() && it->second.is_boolean() && it->second.get<bool>();
  auto list = soundplug::Plugins(rescan);
  if (!list) return list.error();
  json plugins = json::array();
  for (const soundplug::Plugin& p : *list) plugins.push_back(json::parse(jsonform::toJSON(p)));
  OpOut out;
  out.Result = {{"plugins", std::move(plugins)}};
  return out;
}

errs::Result<OpOut> RunSoundPlugin(OpCall& c) {
  auto check =
      [](const std::string& id,
         const std::map<std::string, json>& given) -> errs::Result<std::map<std::string, json>> {
    auto p = soundplug::Find(id);
    // Keeps the lookup's own error and adds where to find valid ids.
    if (!p) return errs::Hinted(p.error(), "audio.plugins lists the plug-ins here");
    return audiofx::soundParams(*p, given);
  };
  return SetPlugin(
      c,
      [](const engine::Clip& clip) -> const std::vector<engine::PluginFX>& {
        return clip.sound_plugins;
      },
      check, "audio.plugin_chain", "sound plug-in");
}

std::map<std::string, server::OpRunner, std::less<>> soundPluginRunners() {
  return {{"audio.plugins", RunSoundPlugins}, {"audio.plugin", RunSoundPlugin}};
}

}  // namespace tulvo::oprun
