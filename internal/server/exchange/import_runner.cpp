/*
 * Runs the interchange.import op: a plugin's runner for the file's extension takes the call when
 * there is one, otherwise the built-in import reads the file at the rate given in fps.
 */
#include "internal/server/exchange/import_runner.h"

#include <filesystem>

#include "internal/server/exchange/import.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::exchange {

namespace {

// The text after the last dot of the path's last part, in lower case.
std::string formatOf(const std::string& path) {
  const std::string base = std::filesystem::path(path).filename().string();
  const size_t dot = base.rfind('.');
  // Edit.EDL gives "edl"; a name without a dot gives an empty format.
  return dot == std::string::npos ? "" : textfmt::Lower(base.substr(dot + 1));
}

errs::Result<server::OpOut> runImportTimeline(server::OpCall& c) {
  const std::string path = c.Str("path");
  if (const auto& importer = server::Plugins().Importer)
    if (server::FileRunner run = importer(formatOf(path)); run) return run(c, path);
  const auto given = c.Args.find("fps");
  // An absent fps goes in as JSON null, so ImportRate decides both cases, and its error returns
  // before ImportTimelineFile is called.
  auto fps = ImportRate(given == c.Args.end() ? nlohmann::json() : given->second);
  if (!fps) return fps.error();
  auto answer = ImportTimelineFile(c.Srv, path, *fps);
  if (!answer) return answer.error();
  server::OpOut out;
  out.Result = std::move(*answer);
  return out;
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> importRunners() {
  return {{"interchange.import", runImportTimeline}};
}

}  // namespace tulvo::exchange
