/*
 * Reads plug-in folders into a list, checks each definition and swaps the ops they define into the
 * registry. LoadPlugins drives it: readFolder decodes and checks one folder, Op turns a usable
 * definition into a registry entry, and a refusal by the registry is written back as that
 * plug-in's Error. Unusable plug-ins stay in the list with their reason. Later, when an op is
 * built, its stored closure fills the definition's placeholders from the call's arguments through
 * FillValue or FillFilter. The list is shared by the whole process under one mutex.
 */
#include "internal/ops/plugin.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/engine/edit/op.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::ops {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::mutex pluginsMu;
std::vector<Plugin> plugins;  // in load order, under pluginsMu

// The error_code overload makes a path that cannot be looked up count as absent instead of
// throwing.
bool hasFile(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

bool isDomain(std::string_view name) {
  const auto& all = registry::Domains();
  return std::any_of(all.begin(), all.end(),
                     [&](const registry::Domain& d) { return d.Name == name; });
}

// A value as a filter chain writes it.
std::string textForm(const json& v) {
  if (v.is_null()) return "<nil>";
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Numbers go through double, so 3 and 3.0 both read "3", and 2.5 reads "2.5".
  if (v.is_number()) return fmt::format("{}", v.get<double>());
  return v.dump();
}

// The search goes on after the inserted text, so a value that contains its own placeholder is not
// replaced again without end.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty text is found at every position, so the loop would never finish.
  if (from.empty()) return;
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// An op without examples of its own gets one with no arguments that says its Doc.
std::vector<registry::Example> examplesOf(const Plugin& p) {
  if (!p.Examples.empty()) return p.Examples;
  return {registry::Example{.Args = {}, .Says = p.Doc}};
}

const std::map<std::string, std::string>& editNotes() {
  static const std::map<std::string, std::string> notes{
      {"otio", "ours only"}, {"fcpxml", "ours only"}, {"edl", "no"}, {"aaf", "ours only"}};
  return notes;
}

// The first command that does not decode ends the lowering with its error, so a caller never gets
// part of the list.
registry::Lowered lowerOp(const std::vector<json::object_t>& lower, const registry::Args& args) {
  std::vector<engine::Op> out;
  for (const auto& command : lower) {
    std::optional<json> filled = FillValue(json(command), args);
    engine::Op op;
    if (auto st = jsonform::fromValue(filled ? *filled : json::object(), op); !st)
      return st.error();
    out.push_back(std::move(op));
  }
  return out;
}

}  // namespace

const std::vector<std::string>& PluginKinds() {
  static const std::vector<std::string> kinds{"op",    "effect",   "generator", "analyser",
                                              "check", "exporter", "importer",  "skill"};
  return kinds;
}

bool PluginName(std::string_view name) {
  // Static, so the pattern is compiled once, on the first call.
  static const RE2 re("^[a-z][a-z0-9_]*$");
  return RE2::FullMatch(name, re);
}

std::string Plugin::Tag() const { return "plugin:" + Kind + ":" + Name; }

errs::Result<std::string> CodeFile(const Plugin& p) {
  const errs::Error missing("its code file is missing");
  if (p.Code.empty() || fs::path(p.Code).is_absolute()) return missing;
  std::error_code ec;
  // Both paths are resolved before they are compared, so links and ".." count by where they lead.
  // Resolving just one side would make a plug-in folder reached through a link look like a
  // different place.
  const fs::path dir = fs::weakly_canonical(fs::path(p.Dir), ec);
  if (ec) return missing;
  const fs::path file = fs::weakly_canonical(fs::path(p.Dir) / p.Code, ec);
  if (ec) return missing;
  const fs::path rel = file.lexically_relative(dir);
  // For "../check.py" the relative path starts with "..", which is outside the folder; "." is the
  // folder itself, not a file in it.
  if (rel.empty() || rel == "." || *rel.begin() == "..") return missing;
  if (!fs::is_regular_file(file, ec)) return missing;
  return file.string();
}

// Returns the first problem found, so the order of the tests decides which message a plug-in with
// several gets.
std::string Plugin::Check() const {
  const auto& kinds = PluginKinds();
  if (std::find(kinds.begin(), kinds.end(), Kind) == kinds.end())
    return fmt::format("kind is one of {}", fmt::join(kinds, ", "));
  if (Kind == "op") {
    // Only the part before the first dot is looked up; a name without a dot, such as "bounce", is
    // looked up whole.
    if (!isDomain(std::string_view(Name).substr(0, Name.find('.'))))
      return "an op's name is domain.verb in one of the registry's domains";
    if (Lower.empty()) return "an op lowers to engine commands (lower)";
    return "";
  }
  if (Kind == "skill") return hasFile(fs::path(Dir) / "SKILL.md") ? "" : "a skill has a SKILL.md";
  if (Kind == "effect")
    return PluginName(Name) && !Filter.empty()
               ? ""
               : "an effect has a lower-case name and a filter chain";
  // The kinds that get this far, generator, analyser, check, exporter and importer, all need a
  // code file.
  if (!CodeFile(*this)) return "its code file is missing";
  if ((Kind == "exporter" || Kind == "importer") && Format.empty())
    return "an exporter or importer names its format";
  if (Kind == "analyser" && !PluginName(Name)) return "an analyser has a lower-case name";
  return "";
}

// Does not call Check itself: LoadPlugins passes over plug-ins with an Error before it asks for
// their op.
std::optional<registry::OpDef> Plugin::Op() const {
  if (Kind != "op" && Kind != "effect" && Kind != "analyser") return std::nullopt;
  registry::OpDef d;
  d.Summary = Doc;
  d.Examples = examplesOf(*this);
  d.Permission = "draft";
  d.Plugin = Tag();
  if (Kind == "op") {
    d.Name = Name;
    if (!Params.empty()) d.Params = Params;
    d.Undo = true;
    d.Interchange = editNotes();
    // The closure owns a copy of Lower, so the op still works when the loaded list is replaced.
    // The effect's closure copies the whole plug-in for the same reason.
    d.Build = [lower = Lower](const engine::Timeline&, const engine::Sources&,
                              const registry::Args& args) { return lowerOp(lower, args); };
    return d;
  }
  std::vector<registry::Param> params;
  if (Kind == "effect") {
    d.Name = "effect." + Name;
    params.push_back(registry::MakeParam("clip", "clip", "The clip's id").Mandatory());
    d.Undo = true;
    d.Interchange = editNotes();
    d.Build = [self = *this](const engine::Timeline&, const engine::Sources&,
                             const registry::Args& args) -> registry::Lowered {
      engine::Op op;
      op.op = "set";
      op.clip = registry::str(registry::arg(args, "clip"));
      op.filter = FillFilter(self, args);
      return std::vector<engine::Op>{std::move(op)};
    };
  } else {
    d.Name = "analyse." + Name;
    params.push_back(registry::MakeParam("src", "src", "A source to measure"));
    // An analyser gets Call and no Build, since it has no engine commands to lower to.
    d.Call = true;
  }
  // The built-in clip or src parameter stays ahead of the plug-in's own.
  params.insert(params.end(), Params.begin(), Params.end());
  d.Params = std::move(params);
  return d;
}

std::optional<json> FillValue(const json& v, const registry::Args& args) {
  if (v.is_object()) {
    json out = json::object();
    for (const auto& [k, member] : v.items())
      if (auto filled = FillValue(member, args)) out[k] = std::move(*filled);
    return out;
  }
  if (v.is_array()) {
    json out = json::array();
    // A list keeps null for a missing argument, so the elements after it hold their positions:
    // ["$none", 3] becomes [null, 3].
    for (const auto& e : v) out.push_back(FillValue(e, args).value_or(json()));
    return out;
  }
  if (v.is_string()) {
    const std::string& text = v.get_ref<const std::string&>();
    if (text.starts_with('$')) {
      auto it = args.find(std::string_view(text).substr(1));
      if (it == args.end()) return std::nullopt;
      // The argument goes in with its own JSON type, not as text, and is not filled again if it
      // starts with "$" itself.
      return it->second;
    }
  }
  return v;
}

std::string FillFilter(const Plugin& p, const registry::Args& args) {
  std::string chain = p.Filter;
  for (const auto& param : p.Params) {
    auto it = args.find(param.Name);
    // A parameter the call leaves out is written as its default, or as "<nil>" when that is null.
    replaceAll(chain, "{" + param.Name + "}", textForm(it != args.end() ? it->second : param.Default));
  }
  return chain;
}

namespace {

// The plug-in a folder holds, or none when it holds none.
std::optional<Plugin> readFolder(const std::string& scope, const fs::path& dir) {
  // The folder's name stands unless plugin.json gives one.
  Plugin p{.Name = dir.filename().string(), .Scope = scope, .Dir = dir.string()};
  // A folder named plugin.json reads as nothing, as a missing file does.
  std::string text;
  bool read = false;
  std::error_code ec;
  if (!fs::is_directory(dir / "plugin.json", ec)) {
    std::ifstream in(dir / "plugin.json", std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      read = !in.bad();
      text = all.str();
    }
  }
  if (!read) {
    // Without a readable plugin.json a folder counts only if it has a SKILL.md; otherwise it is
    // passed over without an error.
    if (!hasFile(dir / "SKILL.md")) return std::nullopt;
    p.Kind = "skill";
  } else if (auto st = jsonform::fromJSON(text, p); !st) {
    p.Error = "plugin.json: " + st.error().message();
  }
  // Scope and Dir are also JSON fields, so decoding may have overwritten them. They are set again
  // to where the folder really is.
  p.Scope = scope;
  p.Dir = dir.string();
  // A decoding error is kept, as Check on a half-read definition would give a less useful reason.
  if (p.Error.empty()) p.Error = p.Check();
  return p;
}

}  // namespace

// Folders are read before the lock is taken, so a slow disk does not hold up PluginList or
// PluginsOf.
void LoadPlugins(const std::vector<PluginDir>& dirs) {
  std::vector<Plugin> found;
  std::map<std::string, size_t> place;
  for (const auto& [scope, folder] : dirs) {
    std::vector<fs::path> entries;
    std::error_code ec;
    // A folder that is missing or cannot be read adds no plug-ins, and the scan goes on to the
    // next scope.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code kind;
      // symlink_status does not follow links, so a link to a folder is not taken as a plug-in.
      if (it->symlink_status(kind).type() == fs::file_type::directory)
        entries.push_back(it->path());
    }
    // Directory iteration has no set order; sorting makes the load order the same each time.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    for (const auto& dir : entries) {
      auto p = readFolder(scope, dir);
      if (!p) continue;
      const std::string key = p->Kind + ":" + p->Name;
      if (auto at = place.find(key); at != place.end()) {
        found[at->second] = std::move(*p);
      } else {
        place.emplace(key, found.size());
        found.push_back(std::move(*p));
      }
    }
  }

  // Held across both the registry swap and the list's, so two loads cannot mix and the tags in old
  // match what the last load registered.
  std::lock_guard lock(pluginsMu);
  std::vector<std::string> old;
  for (const auto& p : plugins) old.push_back(p.Tag());
  std::vector<registry::OpDef> defs;
  // Maps a place in defs back to found, as plug-ins without an op are skipped. With an effect, a
  // skill and an analyser, of is {0, 2}, and done[1] belongs to found[2].
  std::vector<size_t> of;
  for (size_t i = 0; i < found.size(); ++i) {
    if (!found[i].Error.empty()) continue;
    if (auto d = found[i].Op()) {
      defs.push_back(std::move(*d));
      of.push_back(i);
    }
  }
  // Old ops leave and new ones enter in one call, so a plug-in loaded again is not refused for its
  // own earlier name.
  std::vector<errs::Status> done = registry::Replace(old, std::move(defs));
  for (size_t i = 0; i < done.size(); ++i)
    if (!done[i]) found[of[i]].Error = done[i].error().message();
  plugins = std::move(found);
}

std::vector<Plugin> PluginList() {
  std::lock_guard lock(pluginsMu);
  return plugins;
}

std::vector<Plugin> PluginsOf(std::string_view kind) {
  std::lock_guard lock(pluginsMu);
  std::vector<Plugin> out;
  for (const auto& p : plugins)
    if (p.Kind == kind && p.Error.empty()) out.push_back(p);
  return out;
}

}  // namespace tulvo::ops
