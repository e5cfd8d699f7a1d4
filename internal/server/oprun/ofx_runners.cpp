/*
 * Answers two ops about picture plug-ins. The first turns the plug-in listing into JSON, with each
 * usable plug-in's settable parameters and their limits. The second keeps no edit logic of its
 * own: it hands SetPlugin the clip's chain, a check on the given parameters and the names to land
 * the edit under.
 */
#include "internal/server/oprun/ofx_runners.h"

#include <nlohmann/json.hpp>

#include "internal/ofxplug/ofx_params.h"
#include "internal/ofxplug/ofxplug.h"
#include "internal/server/oprun/sound_plugin_runners.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

errs::Result<OpOut> RunPlugins(OpCall& c) {
  auto it = c.Args.find("rescan");
  // A value that isn't a boolean, such as 1 or "true", counts as no rescan and isn't refused.
  const bool rescan = it != c.Args.end() && it->second.is_boolean() && it->second.get<bool>();
  auto list = ofxplug::Plugins(rescan);
  if (!list) return list.error();
  json plugins = json::array();
  for (const ofxplug::Plugin& p : *list) {
    json one = {{"id", p.id},
                {"name", p.label},
                {"group", p.group},
                {"version", p.version},
                {"file", p.file}};
    // A plug-in with an error is still listed, but without "params" or "unconnected", so readers
    // of the list must expect those keys to be absent.
    if (!p.error.empty()) {
      one["error"] = p.error;
      plugins.push_back(std::move(one));
      continue;
    }
    json params = json::array();
    for (const ofxplug::Param& q : p.params) {
      const std::string kind = ofxplug::Kind(q);
      if (q.secret || kind.empty()) continue;
      json field = {
          {"name", q.name}, {"label", q.label}, {"kind", kind}, {"default", ofxplug::defaultOf(q)}};
      if (!q.hint.empty()) field["hint"] = q.hint;
      if (!q.min.empty()) field["min"] = q.min;
      if (!q.max.empty()) field["max"] = q.max;
      if (!q.hard_min.empty()) field["hard_min"] = q.hard_min;
      if (!q.hard_max.empty()) field["hard_max"] = q.hard_max;
      if (!q.options.empty()) field["choices"] = q.options;
      params.push_back(std::move(field));
    }
    one["params"] = std::move(params);
    if (!p.unconnected.empty()) one["unconnected"] = p.unconnected;
    plugins.push_back(std::move(one));
  }
  OpOut out;
  out.Result = {{"plugins", std::move(plugins)}};
  return out;
}

errs::Result<OpOut> RunOFX(OpCall& c) {
  auto check =
      [](const std::string& id,
         const std::map<std::string, json>& given) -> errs::Result<std::map<std::string, json>> {
    // A failed lookup keeps its own message and gains the hint; what ofxParams refuses is passed
    // on unchanged.
    auto p = ofxplug::Find(id);
    if (!p) return errs::Hinted(p.error(), "effect.plugins lists the plug-ins here");
    return ofxplug::ofxParams(*p, given);
  };
  // The lambda spells out its return type because a deduced one would drop the reference and copy
  // the chain.
  return SetPlugin(
      c, [](const engine::Clip& clip) -> const std::vector<engine::PluginFX>& { return clip.ofx; },
      check, "effect.ofx_chain", "OFX effect");
}

std::map<std::string, server::OpRunner, std::less<>> ofxRunners() {
  return {{"effect.plugins", RunPlugins}, {"effect.ofx", RunOFX}};
}

}  // namespace tulvo::oprun
