// The sound plug-in ops: audio.plugins lists those on this machine, and
// audio.plugin adds, changes or takes off one of a clip's, landing the
// whole chain as one audio.plugin_chain edit.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// A clip's plug-in chain of one kind.
using ChainOf = std::function<const std::vector<engine::PluginFX>&(const engine::Clip&)>;
// The given values of a plug-in accepted, or why not (with its hint).
using PluginCheck = std::function<errs::Result<std::map<std::string, nlohmann::json>>(
    const std::string& plugin, const std::map<std::string, nlohmann::json>& params)>;

// The runner the plug-in chain ops share: reads clip, plugin, params,
// remove and off, changes a copy of the clip's chain and lands it whole
// through chainOp; words name the kind of plug-in in messages.
errs::Result<server::OpOut> SetPlugin(server::OpCall& c, const ChainOf& chain,
                                      const PluginCheck& check, std::string_view chainOp,
                                      std::string_view words);

errs::Result<server::OpOut> RunSoundPlugins(server::OpCall& c);
errs::Result<server::OpOut> RunSoundPlugin(server::OpCall& c);

// audio.plugins and audio.plugin.
std::map<std::string, server::OpRunner, std::less<>> soundPluginRunners();

}  // namespace tulvo::oprun
