// Where plug-ins are found and when they are loaded again, their routes
// (the list and saving a generator), and the start-up that hands their
// runners to the op runner, the checks and the interchange ops.
#pragma once

#include <vector>

#include "internal/ops/plugin.h"
#include "internal/server/host/host.h"
#include "internal/server/http/request.h"

namespace tulvo::plugins {

// The folders scanned, in order: "app" beside the agent script, "user" in
// the data folder, then "project" for each open project, oldest first (the
// server's own project when the registry has not started).
std::vector<ops::PluginDir> pluginDirs(const server::Server& s);

// Scans the folders and puts what they hold in place of the loaded list.
void LoadPlugins(const server::Server& s);

// GET /api/plugins: the list by kind and the folders; reload=1 loads first.
void ListPlugins(const server::Server& s, server::Response& res, server::Request& req);
// POST /api/plugins/generators: writes a generator's folder and loads again.
void SaveGenerator(const server::Server& s, server::Response& res, server::Request& req);

void PluginsModule(const server::Server& s, server::Mux& mux);

// Hands the loader to the host and the runners to the op runner; once at
// start-up, before requests come.
void StartUp(server::Host& h);

}  // namespace tulvo::plugins
