/*
 * Settles where an export goes, makes the folder, then has a plugin's runner or the built-in
 * exporter write the file.
 */
#include "internal/server/oprun/export_runner.h"

#include <filesystem>

#include "internal/engine/session/engine.h"
#include "internal/ops/safe_name.h"
#include "internal/safefile/write.h"
#include "internal/server/exchange/export.h"
#include "internal/server/oprun/host_ops.h"

namespace tulvo::oprun {

errs::Result<server::OpOut> RunExport(server::OpCall& c) {
  const std::string format = c.Str("format"), track = c.Str("track");
  std::string path = c.Str("path");
  const std::string dir = c.Srv.Dir();
  if (path.empty()) {
    auto e = c.Srv.Engine();
    // Without an engine or a live timeline, the name passed to SafeName is empty.
    auto live = e ? e->Get(c.Tl) : std::nullopt;
    path = dir + "/Exports/" + ops::SafeName(live ? live->timeline->name : "") + "." + format;
  } else if (!path.starts_with('/')) {
    path = dir + "/" + path;
  }
  // Failing here, the write says why.
  (void)safefile::MakeDirs(std::filesystem::path(path).parent_path().string(), 0755);
  // A plugin goes first; when it has no runner for this format, the built-in exporter takes over.
  if (const auto& exporter = server::Plugins().Exporter)
    if (server::FileRunner run = exporter(format)) return run(c, path);
  // The last argument is false for agents and scripts, which may replace no file.
  auto written = exchange::ExportTimeline(c.Srv, c.Tl, format, path, track, !agentCall(c));
  if (!written) return written.error();
  server::OpOut out;
  out.Result = {{"path", *written}};
  return out;
}

std::map<std::string, server::OpRunner, std::less<>> exportRunners() {
  return {{"interchange.export", RunExport}};
}

}  // namespace tulvo::oprun
