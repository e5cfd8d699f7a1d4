// The agent's eight tools: each one's name, title, description for the
// model, input schema, hints, examples, whether it asks the artist first,
// and its handler. Made once and never changed.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errs/error.h"
#include "internal/jsonform/record.h"
#include "internal/server/host/host.h"
#include "internal/server/host/opcall.h"

namespace tulvo::tools {

// One tool call: where, by whom, with which arguments.
struct ToolCall {
  server::Server S;
  server::ToolCtx Ctx;
  std::string Name;
  nlohmann::json A = nlohmann::json::object();  // the arguments as an object
  std::string Raw;                              // the arguments as they came
  std::string Tl;                               // the timeline it works on
};

using ToolRun = std::function<errs::Result<server::OpOut>(const server::Server&, const ToolCall&)>;

// A call as the artist's card shows it: its arguments as they will be
// used, and whether it is asked about whatever the rules and the level.
struct CardArgs {
  std::string Raw;
  bool Always = false;
};
// Refuses what the call could not then do, before any card; else the
// card's arguments.
using ToolBefore = std::function<errs::Result<CardArgs>(const server::Server&, const ToolCall&)>;
// The op a call of an asking tool leads to, which the artist is asked
// about; empty for none.
using ToolOp = std::function<std::string(const nlohmann::json& args)>;

struct Annotations {
  bool readOnlyHint = false;
  bool destructiveHint = false;
  bool idempotentHint = false;
  bool openWorldHint = false;
  static constexpr auto fields() {
    using namespace jsonform;
    using A = Annotations;
    return std::tuple{
        field("readOnlyHint", &A::readOnlyHint), field("destructiveHint", &A::destructiveHint),
        field("idempotentHint", &A::idempotentHint), field("openWorldHint", &A::openWorldHint)};
  }
};

struct Tool {
  std::string Name;
  std::string Title;
  std::string Description;
  nlohmann::json InputSchema;
  nlohmann::json OutputSchema;
  std::optional<tools::Annotations> Annotations;
  std::vector<nlohmann::json> Examples;
  bool Asks = false;  // asks the artist before it runs
  ToolOp AskedOp;     // with Asks: what it asks about
  ToolBefore Before;  // none: the card shows the arguments as they came
  ToolRun Run;        // empty: the tool is not built here yet
  static constexpr auto fields() {
    using namespace jsonform;
    using T = Tool;
    return std::tuple{field("name", &T::Name),
                      omitEmpty("title", &T::Title),
                      field("description", &T::Description),
                      field("inputSchema", &T::InputSchema),
                      omitEmpty("outputSchema", &T::OutputSchema),
                      omitEmpty("annotations", &T::Annotations),
                      omitEmpty("input_examples", &T::Examples)};
  }
};

// The eight tools in order, made on the first call.
const std::vector<Tool>& Tools();

// The tool of exactly that name (case counts), or null.
const Tool* ToolByName(std::string_view name);

}  // namespace tulvo::tools
