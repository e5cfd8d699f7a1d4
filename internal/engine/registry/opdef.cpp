/*
 * Builds op and param records step by step and answers questions about an op's params by name. A
 * Param builder takes a const receiver, so a shared param can be specialised for one op while the
 * others keep it as it was, but an OpDef method alters the very object it is called on. Lookups by
 * name go through params(), which hides whether the optional list is set.
 */
#include "internal/engine/registry/opdef.h"

#include <utility>

#include "internal/engine/registry/schema.h"

namespace tulvo::registry {

Param Param::Mandatory() const {
  Param p = *this;
  p.Required = true;
  return p;
}
Param Param::InUnit(std::string unit) const {
  Param p = *this;
  p.Unit = std::move(unit);
  return p;
}
Param Param::WithDefault(Value v) const {
  Param p = *this;
  p.Default = std::move(v);
  return p;
}
Param Param::Keyed(std::string key) const {
  Param p = *this;
  p.Key = std::move(key);
  return p;
}
Param Param::To(std::string path) const {
  Param p = *this;
  p.Dest = std::move(path);
  return p;
}
Param Param::Of(std::string items) const {
  Param p = *this;
  p.Items = std::move(items);
  return p;
}
Param Param::WithFields(std::vector<Param> fields) const {
  Param p = *this;
  p.Fields = std::move(fields);
  return p;
}
Param Param::Range(double lo, double hi) const {
  Param p = *this;
  p.Min = lo;
  p.Max = hi;
  return p;
}
// Max stays as it was, so AtLeast(0.5) after Range(0, 1) leaves 0.5 to 1.
Param Param::AtLeast(double lo) const {
  Param p = *this;
  p.Min = lo;
  return p;
}
Param Param::OrEmpty() const {
  Param p = *this;
  p.EmptyUnsets = true;
  return p;
}

std::string OpError::text() const { return Hint.empty() ? Msg : Msg + ". " + Hint; }

errs::Error OpError::error() const { return errs::Hinted(errs::Error(Msg), Hint); }

OpDef& OpDef::asks() {
  Asks = true;
  return *this;
}
// Adds to the examples already there, whereas writes, reads and fixed replace what was set before.
OpDef& OpDef::ex(std::vector<Example> examples) {
  for (auto& e : examples) Examples.push_back(std::move(e));
  return *this;
}
OpDef& OpDef::doc(std::string text) {
  Doc = std::move(text);
  return *this;
}
OpDef& OpDef::ic(std::string_view kind) {
  Interchange = interchangeOf(kind);
  return *this;
}
OpDef& OpDef::writes(std::vector<std::string> words) {
  Writes = std::move(words);
  return *this;
}
OpDef& OpDef::reads(std::vector<std::string> words) {
  Reads = std::move(words);
  return *this;
}
OpDef& OpDef::fixed(std::map<std::string, Value> m) {
  Fixed = std::move(m);
  return *this;
}
OpDef& OpDef::lower(registry::Build f) {
  Build = std::move(f);
  return *this;
}
OpDef& OpDef::keyframable(std::string name) {
  Keyframable.push_back(std::move(name));
  return *this;
}

// The shared empty list is static, so a reference can be returned in both cases.
const std::vector<Param>& OpDef::params() const {
  static const std::vector<Param> none;
  return Params ? *Params : none;
}

// Points into the op's own list, so the result holds only until Params changes; of two params with
// one name the first is found.
const Param* OpDef::param(std::string_view name) const {
  for (const auto& p : params())
    if (p.Name == name) return &p;
  return nullptr;
}

bool OpDef::Takes(std::string_view name) const { return param(name) != nullptr; }

std::vector<std::string> OpDef::paramNames() const {
  std::vector<std::string> out;
  for (const auto& p : params()) out.push_back(p.Name);
  return out;
}

}  // namespace tulvo::registry
