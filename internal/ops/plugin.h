// Python plug-ins as the backend knows them: one definition read from a
// folder's plugin.json (or a folder with only a SKILL.md), whether it can be
// used, the op it defines, and the process-wide list of loaded plug-ins
// whose ops live in the op registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/registry/opdef.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::ops {

struct Plugin {
  std::string Kind;
  std::string Name;
  std::string Doc;
  std::vector<registry::Param> Params;
  std::vector<registry::Example> Examples;
  // An op plug-in's engine commands, with "$name" placeholders.
  std::vector<nlohmann::json::object_t> Lower;
  // An effect's filter chain, with "{name}" placeholders.
  std::string Filter;
  std::string Code;  // relative to Dir
  std::string Format;
  std::string Scope;  // "app", "user" or "project"
  std::string Dir;
  std::string Error;  // why it is not in use

  // The registry's tag of the ops it defines: "plugin:" kind ":" name.
  std::string Tag() const;
  // Empty, or why it cannot be used.
  std::string Check() const;
  // The op it defines, or none.
  std::optional<registry::OpDef> Op() const;

  static constexpr auto fields() {
    using namespace jsonform;
    using P = Plugin;
    return std::tuple{
        field("kind", &P::Kind),           field("name", &P::Name),
        field("doc", &P::Doc),             omitEmpty("params", &P::Params),
        omitEmpty("examples", &P::Examples), omitEmpty("lower", &P::Lower),
        omitEmpty("filter", &P::Filter),   omitEmpty("code", &P::Code),
        omitEmpty("format", &P::Format),   field("scope", &P::Scope),
        field("dir", &P::Dir),             omitEmpty("error", &P::Error),
    };
  }
};

// The eight kinds, in their fixed order.
const std::vector<std::string>& PluginKinds();
// "^[a-z][a-z0-9_]*$": an effect's, analyser's or generator's name.
bool PluginName(std::string_view name);

// The code file's full path. A code that leaves the plug-in's folder (an
// absolute path, "..", a link pointing out) names no file of the plug-in.
errs::Result<std::string> CodeFile(const Plugin& p);

// Fills a value of an op plug-in's lowering from a call's arguments; none
// for a "$name" the call lacks.
std::optional<nlohmann::json> FillValue(const nlohmann::json& v, const registry::Args& args);
// An effect's chain with each of its parameters' "{name}" written in.
std::string FillFilter(const Plugin& p, const registry::Args& args);

// A plug-in folder to scan: [scope, folder].
using PluginDir = std::pair<std::string, std::string>;

// Reads the plug-ins of the folders (later ones replace earlier ones of the
// same kind and name, in the earlier one's place) and puts them in place of
// the loaded list, with their ops in place of the last load's in the
// registry.
void LoadPlugins(const std::vector<PluginDir>& dirs);
// A copy of the loaded list, in load order.
std::vector<Plugin> PluginList();
// The loaded, usable plug-ins of the kind, in load order.
std::vector<Plugin> PluginsOf(std::string_view kind);

}  // namespace tulvo::ops
