/*
 * Serves the plug-in routes and keeps the loaded plug-in list in step with the folders on disk.
 * One function works out the folders for both the loader and the listing, so a client is shown the
 * places a load would scan. Saving a generator writes its files below one of those places and
 * loads again before answering. The loaded list itself is held by ops, while StartUp only fills
 * the tables through which the host and the op runner reach the loader and the runners.
 */
#include "internal/server/plugins/plugins.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <tuple>

#include <nlohmann/json.hpp>

#include "internal/jsonform/record.h"
#include "internal/safefile/write.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/opcall.h"
#include "internal/server/host/script_guard.h"
#include "internal/server/http/reply.h"
#include "internal/server/plugins/runners.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::plugins {

namespace fs = std::filesystem;

namespace {

// Each entry of folders is a two-string array, the scope and then the path, such as ["user",
// ".../plugins"].
struct Listing {
  std::vector<std::vector<std::string>> folders;
  std::vector<ops::Plugin> plugins;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("folders", &Listing::folders), field("plugins", &Listing::plugins)};
  }
};

struct GeneratorAsk {
  std::string name;
  std::string code;
  std::string doc;
  // Left out is kept apart from empty: without params plugin.json gets null, with an empty list it
  // gets [].
  std::optional<std::vector<registry::Param>> params;
  // Only "user" picks the data folder; any other value, the empty one included, means the
  // project's.
  std::string scope;
  static constexpr auto fields() {
    using namespace jsonform;
    using G = GeneratorAsk;
    return std::tuple{field("name", &G::name), field("code", &G::code), field("doc", &G::doc),
                      field("params", &G::params), field("scope", &G::scope)};
  }
};

struct Saved {
  std::string generator;
  std::string dir;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("dir", &Saved::dir), field("generator", &Saved::generator)};
  }
};

}  // namespace

std::vector<ops::PluginDir> pluginDirs(const server::Server& s) {
  std::vector<ops::PluginDir> out;
  server::Host& h = *s.host;
  // Empty paths are skipped here and below, since joined with "plugins" they would name a folder
  // relative to the working directory.
  if (!h.AgentScript.empty())
    out.emplace_back("app", (fs::path(h.AgentScript).parent_path() / "plugins").string());
  if (!h.App.empty()) out.emplace_back("user", (fs::path(h.App) / "plugins").string());
  if (h.Reg.Started()) {
    for (const auto& p : server::ListProjects(h))
      if (!p->Where.empty()) out.emplace_back("project", (fs::path(p->Where) / "plugins").string());
  } else if (s.proj && !s.proj->Where.empty()) {
    out.emplace_back("project", (fs::path(s.proj->Where) / "plugins").string());
  }
  return out;
}

void LoadPlugins(const server::Server& s) { ops::LoadPlugins(pluginDirs(s)); }

void ListPlugins(const server::Server& s, server::Response& res, server::Request& req) {
  // Any non-empty value loads again, reload=0 included.
  if (!req.Query("reload").empty()) LoadPlugins(s);
  Listing out;
  out.plugins = ops::PluginList();
  // Sorts the answer's own copy; being stable, it leaves plug-ins of one kind in the order the
  // list gave them.
  std::stable_sort(out.plugins.begin(), out.plugins.end(),
                   [](const ops::Plugin& a, const ops::Plugin& b) { return a.Kind < b.Kind; });
  for (auto& [scope, folder] : pluginDirs(s)) out.folders.push_back({scope, folder});
  server::WriteJSON(res, out);
}

void SaveGenerator(const server::Server& s, server::Response& res, server::Request& req) {
  GeneratorAsk ask;
  // The name has to pass before a path is built from it: "../up" would climb out of the plugins
  // folder.
  if (auto st = server::ReadJSON(req, ask);
      !st || !ops::PluginName(ask.name) || textfmt::TrimSpace(ask.code).empty())
    return server::Fail(res, 400, "a generator has a lower-case name and code");
  // Asked before the folder is made, so a refused script leaves nothing on disk.
  if (!server::ScriptDraft(s, req).empty())
    return server::Fail(res, 403, "a script the agent runs can't save plug-ins");

  const std::string base = ask.scope == "user" ? s.host->App : s.Dir();
  // The name is one lower-case word, so the folder stays inside plugins.
  const std::string dir = (fs::path(base) / "plugins" / ask.name).string();
  if (auto st = safefile::MakeDirs(dir, 0755); !st)
    return server::Fail(res, 500, st.error().message());

  // ordered_json writes keys in the order they are set, so the order of these lines is the order
  // in the file.
  nlohmann::ordered_json def;
  def["code"] = "generator.py";
  def["doc"] = ask.doc;
  def["kind"] = "generator";
  def["name"] = ask.name;
  def["params"] = ask.params ? nlohmann::ordered_json::parse(jsonform::toJSON(*ask.params))
                             : nlohmann::ordered_json();
  // A failed write returns before the reload, so the loaded list stays as it was.
  for (const auto& [file, bytes] : {std::pair{"plugin.json", def.dump(2)},
                                    std::pair{"generator.py", ask.code}})
    if (auto st = safefile::Write((fs::path(dir) / file).string(), bytes, 0644); !st)
      return server::Fail(res, 500, st.error().message());

  LoadPlugins(s);
  server::WriteJSON(res, Saved{.generator = ask.name, .dir = dir});
}

void PluginsModule(const server::Server& s, server::Mux& mux) {
  // The handlers outlive this call and so copy s; the host and project it points to must outlive
  // the mux.
  mux.Handle("GET /api/plugins", server::need(s, [s](server::Response& res, server::Request& req) {
               ListPlugins(s, res, req);
             }));
  mux.Handle("POST /api/plugins/generators",
             server::need(s, [s](server::Response& res, server::Request& req) {
               SaveGenerator(s, res, req);
             }));
}

void StartUp(server::Host& h) {
  h.Near.LoadPlugins = LoadPlugins;
  // These are plain assignments, so running StartUp again, as each test's SetUp does, leaves the
  // same entries.
  server::OpRunners()["media.generate"] = runMediaGenerate;
  server::PluginRunners& runners = server::Plugins();
  runners.Runner = pluginRunner;
  runners.Checks = pluginChecks;
  runners.Exporter = pluginExporter;
  runners.Importer = pluginImporter;
}

}  // namespace tulvo::plugins
