#include "internal/server/exchange/import_runner.h"

#include "internal/server/exchange/import.h"

namespace tulvo::exchange {

namespace {

errs::Result<server::OpOut> runImportTimeline(server::OpCall& c) {
  auto answer = ImportTimelineFile(c.Srv, c.Str("path"));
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
