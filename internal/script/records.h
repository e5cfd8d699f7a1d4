// The records exchanged with scripts: the answer of the script-facing edit
// routes, a script's request to add engine commands, and one JSON Patch
// operation.
#pragma once

#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/edit/op.h"
#include "internal/jsonform/record.h"

namespace tulvo::script {

struct Envelope {
  std::string status;  // "ok" or "error"; a restore passes the engine's on
  std::string execution_id;
  nlohmann::json changes;
  nlohmann::json verification;
  nlohmann::json result;  // the answer proper, or the error's message
  std::string note;
  static constexpr auto fields() {
    using namespace jsonform;
    using E = Envelope;
    return std::tuple{
        field("status", &E::status),       field("execution_id", &E::execution_id),
        omitEmpty("changes", &E::changes), omitEmpty("verification", &E::verification),
        field("result", &E::result),       omitEmpty("note", &E::note)};
  }
};

struct ScriptReq {
  std::string label;
  std::string by;
  std::string why;
  std::vector<engine::Op> ops;
  bool dry_run = false;
  bool diff = false;  // add the interchange patch to the changes
  static constexpr auto fields() {
    using namespace jsonform;
    using R = ScriptReq;
    return std::tuple{field("label", &R::label),     field("by", &R::by),
                      field("why", &R::why),         field("ops", &R::ops),
                      field("dry_run", &R::dry_run), field("diff", &R::diff)};
  }
};

// One JSON Patch operation: "add", "remove" or "replace" at a JSON Pointer.
struct PatchOp {
  std::string op;
  std::string path;
  nlohmann::json value;
  bool operator==(const PatchOp&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using P = PatchOp;
    return std::tuple{field("op", &P::op), field("path", &P::path), omitEmpty("value", &P::value)};
  }
};

}  // namespace tulvo::script
