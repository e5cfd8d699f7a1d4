/*
 * Gathers the commands, domains, lifecycles, operations, edit schema and tools into one JSON text.
 * Each part but the schema is written by jsonform and parsed back into a nlohmann value. The
 * joined record is then written compactly and laid out with indents.
 */
#include "cmd/tulvo-backend/describe.h"

#include <nlohmann/json.hpp>

#include "internal/account/account.h"
#include "internal/engine/edit/commands.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/schema.h"
#include "internal/jsonform/record.h"
#include "internal/jsonform/writer.h"
#include "internal/lifecycle/machine.h"
#include "internal/motion/render/browser.h"
#include "internal/runtime/state.h"
#include "internal/server/agent/runs/lifecycles.h"
#include "internal/server/agent/tools/tool_table.h"
#include "internal/server/core/lifecycles.h"

namespace tulvo::backend {

namespace {

// Records keep their field order when written; the describe record has
// every key sorted, so each part goes through a JSON value.
template <class T>
nlohmann::json value(const T& v) {
  return nlohmann::json::parse(jsonform::toJSON(v));
}

}  // namespace

std::string Describe() {
  // These calls come before the record is built because lifecycle::All() is read there.
  core::DeclareLifecycles();
  runs::DeclareLifecycles();
  motionrender::BrowserLife();
  account::AccountLife();
  runtime::PartLife();
  nlohmann::json ops = nlohmann::json::array();
  for (const auto& op : registry::All()) ops.push_back(value(*op));
  // Each inner pair starts with a string, so nlohmann reads the outer braces as an object; an
  // entry of another shape would make it an array.
  nlohmann::json record = {
      {"commands", value(engine::Ops())},      {"domains", value(registry::Domains())},
      {"lifecycles", value(lifecycle::All())}, {"ops", ops},
      {"schema", registry::EditSchema()},      {"tools", value(tools::Tools())},
  };
  std::string compact;
  jsonform::Writer(compact).any(record);
  std::string out = jsonform::layOut(compact);
  out += '\n';
  return out;
}

}  // namespace tulvo::backend
