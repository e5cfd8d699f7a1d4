// What plug-in code runs for: media.generate (generators), the analyse ops
// that analysers define, the checks of a timeline's review, and the file
// formats of exporters and importers.
#pragma once

#include <string_view>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/records.h"
#include "internal/server/host/opcall.h"

namespace tulvo::plugins {

// media.generate: runs a saved generator at the call's timeline's frame
// and hands what it made to the calling script or proposal.
errs::Result<server::OpOut> runMediaGenerate(server::OpCall& c);

// The runner of "analyse." + an analyser's name; empty for any other op.
server::OpRunner pluginRunner(std::string_view op);

// Every usable check plug-in run over the timeline; a failed run is one
// finding of its own.
std::vector<engine::Finding> pluginChecks(const server::Server& s, const engine::Timeline& t);

// The first usable exporter or importer of exactly that format; empty for
// none.
server::FileRunner pluginExporter(std::string_view format);
server::FileRunner pluginImporter(std::string_view format);

}  // namespace tulvo::plugins
