// The op catalogue's records: what one op is (its params, examples, reach
// and lowering), and the error an op call's arguments or name give.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/edit/op.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {

// An op call's arguments, name to JSON value, as the JSON decoder gives them.
using Args = nlohmann::json::object_t;

// A JSON value of a param's default or an op's fixed field; null when unset.
using Value = nlohmann::json;

struct Param {
  std::string Name;
  std::string Type;
  std::string Unit;
  std::optional<double> Min;
  std::optional<double> Max;
  std::vector<std::string> Enum;
  std::string Items;
  std::vector<Param> Fields;
  bool Required = false;
  Value Default;  // null: none
  bool Kept = false;
  bool EmptyUnsets = false;  // an enum's empty text clears what it names
  std::string Doc;
  std::string Key;
  std::string Dest;

  // Builders: each returns a changed copy and leaves the receiver as it is.
  Param Mandatory() const;
  Param InUnit(std::string unit) const;
  Param WithDefault(Value v) const;
  Param Keyed(std::string key) const;
  Param To(std::string path) const;
  Param Of(std::string items) const;
  Param WithFields(std::vector<Param> fields) const;
  Param Range(double lo, double hi) const;
  Param AtLeast(double lo) const;
  Param OrEmpty() const;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{
        field("name", &Param::Name),
        field("type", &Param::Type),
        omitEmpty("unit", &Param::Unit),
        omitEmpty("min", &Param::Min),
        omitEmpty("max", &Param::Max),
        omitEmpty("enum", &Param::Enum),
        omitEmpty("items", &Param::Items),
        omitEmpty("fields", &Param::Fields),
        omitEmpty("required", &Param::Required),
        omitEmpty("default", &Param::Default),
        field("doc", &Param::Doc),
        omitEmpty("key", &Param::Key),
    };
  }
};

struct Example {
  registry::Args Args;
  std::string Says;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("args", &Example::Args), field("says", &Example::Says)};
  }
};

struct Domain {
  std::string Name;
  std::string Doc;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("name", &Domain::Name), field("doc", &Domain::Doc)};
  }
};

// An argument or name error of an op call.
struct OpError {
  std::string Op;
  std::string Field;
  std::string Msg;
  std::string Hint;

  // Msg, or Msg + ". " + Hint.
  std::string text() const;
  // As a plain error value: Msg, with Hint reachable through HintOf.
  errs::Error error() const;

  bool operator==(const OpError&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("op", &OpError::Op), omitEmpty("field", &OpError::Field),
                      field("error", &OpError::Msg), omitEmpty("hint", &OpError::Hint)};
  }
};

// An op's own lowering: the engine commands for one call, or why none.
using Lowered = errs::Result<std::vector<engine::Op>>;
using Build = std::function<Lowered(const engine::Timeline&, const engine::Sources&, const Args&)>;

struct OpDef {
  std::string Name;
  std::string Domain;
  std::string Summary;
  std::vector<std::string> Keywords;
  std::string Doc;
  // Absent (written null) for an op without params; edit and call leave an
  // empty list absent.
  std::optional<std::vector<Param>> Params;
  // Always written, [] when empty.
  std::vector<Example> Examples;
  std::vector<std::string> Reads;
  std::vector<std::string> Writes;
  std::string Permission;
  bool Asks = false;
  bool Undo = false;
  std::vector<std::string> Keyframable;
  // Format ("otio", "fcpxml", "edl", "aaf") to note; register fills the
  // notes of "none" when empty.
  std::map<std::string, std::string> Interchange;
  bool Call = false;
  std::string Plugin;
  std::string Engine;                  // not written
  std::map<std::string, Value> Fixed;  // not written
  registry::Build Build;               // not written

  // Chain methods: change this op in place and return it.
  OpDef& asks();
  OpDef& ex(std::vector<Example> examples);
  OpDef& doc(std::string text);
  OpDef& ic(std::string_view kind);
  OpDef& writes(std::vector<std::string> words);
  OpDef& reads(std::vector<std::string> words);
  OpDef& fixed(std::map<std::string, Value> m);
  OpDef& lower(registry::Build f);
  OpDef& keyframable(std::string name);

  // The params in order; empty for an op without params.
  const std::vector<Param>& params() const;
  bool Takes(std::string_view name) const;
  const Param* param(std::string_view name) const;
  std::vector<std::string> paramNames() const;

  // Defined with validation and lowering.
  std::string FieldNames() const;
  std::optional<OpError> Validate(Args& args, const std::vector<std::string>& extra = {}) const;
  Lowered Lower(const engine::Timeline& t, const engine::Sources& sources, const Args& args) const;
  bool lowersTo(std::string_view field) const;
  // The JSON Schema of one call of the op.
  nlohmann::json JSONSchema() const;

  static constexpr auto fields() {
    using namespace jsonform;
    using O = OpDef;
    return std::tuple{
        field("name", &O::Name),
        field("domain", &O::Domain),
        field("summary", &O::Summary),
        omitEmpty("keywords", &O::Keywords),
        omitEmpty("doc", &O::Doc),
        field("params", &O::Params),
        field("examples", &O::Examples),
        field("reads", &O::Reads),
        field("writes", &O::Writes),
        field("permission", &O::Permission),
        omitEmpty("asks", &O::Asks),
        field("undo", &O::Undo),
        omitEmpty("keyframable", &O::Keyframable),
        field("interchange", &O::Interchange),
        field("call", &O::Call),
        omitEmpty("plugin", &O::Plugin),
    };
  }
};

}  // namespace tulvo::registry
