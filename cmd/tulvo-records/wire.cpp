/*
 * Builds the schema from four root records and turns it into the page's file, with the shell's
 * origin appended. A test compares that text with the committed file, so any change to it needs a
 * new `make records`.
 */
#include "cmd/tulvo-records/wire.h"

#include <nlohmann/json.hpp>

#include "cmd/tulvo-records/typescript.h"

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/session/history.h"
#include "internal/server/host/shell_origin.h"

namespace tulvo::wire {

jsonform::Schema records() {
  using namespace engine;
  return jsonform::schemaOf<Timeline, Project, Op, History>();
}

std::string pageTypes() {
  // dump() adds the quotes and escapes, so the value lands as a string literal.
  auto quoted = [](std::string_view s) { return nlohmann::json(s).dump(); };
  std::string scheme(server::kShellScheme);
  return typescript(records()) +
         "\n// Where the desktop shell serves its own copy of the page: the scheme as\n"
         "// URL.protocol gives it, and the host name it uses over http.\n"
         "export const shellScheme = " +
         quoted(scheme + ":") + ";\nexport const shellHost = " + quoted(server::kShellHost) + ";\n";
}

}  // namespace tulvo::wire
