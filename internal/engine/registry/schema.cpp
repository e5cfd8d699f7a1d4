/*
 * Turns op definitions into JSON Schema and looks up notes on how kinds of effect carry into
 * interchange formats. A param's schema is built by paramSchema, which calls typed for the part
 * that depends on its type; typed calls back into paramSchema for list items and object fields, so
 * nested params come out nested. OpDef::JSONSchema wraps an op's params in a closed object, and
 * EditSchema gathers those objects as alternatives, adding a required reason. The interchange
 * lookup stands apart and reads only its constant table.
 */
#include "internal/engine/registry/schema.h"

#include <array>

#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The element type of a list: int, list, object and string name
// themselves; anything else is a number.
std::string itemType(const std::string& items) {
  if (items == "int" || items == "list" || items == "object" || items == "string") return items;
  return "number";
}

// Adds the type and the constraints that go with it to s, leaving the description alone. Type any
// adds nothing, so every value fits; a name not listed, such as track, becomes a plain string.
void typed(json& s, const Param& p) {
  const std::string& t = p.Type;
  if (t == "int" || t == "frames" || t == "src_frames") {
    s["type"] = "integer";
  } else if (t == "number") {
    s["type"] = "number";
  } else if (t == "bool") {
    s["type"] = "boolean";
  } else if (t == "enum") {
    s["type"] = "string";
    s["enum"] = p.Enum;
  } else if (t == "color") {
    s["type"] = "string";
    // Anchored at both ends, so #1a2B3c and none pass while the short form #fff does not.
    s["pattern"] = "^(#[0-9a-fA-F]{6}|none)$";
  } else if (t == "clips") {
    s["type"] = "array";
    s["items"] = json{{"type", "string"}};
  } else if (t == "list") {
    // The elements are described by a temporary param holding just a type and the list's fields.
    // Its own Items is not set, so a list of lists ends in numbers.
    Param item;
    item.Type = itemType(p.Items);
    item.Fields = p.Fields;
    json is = paramSchema(item);
    is.erase("description");
    s["type"] = "array";
    s["items"] = std::move(is);
  } else if (t == "object") {
    s["type"] = "object";
    // An object with no declared fields stays open to any key; declaring one closes it to all
    // others.
    if (!p.Fields.empty()) {
      json props = json::object();
      json required = json::array();
      for (const auto& f : p.Fields) {
        props[f.Name] = paramSchema(f);
        if (f.Required) required.push_back(f.Name);
      }
      s["properties"] = std::move(props);
      s["additionalProperties"] = false;
      if (!required.empty()) s["required"] = std::move(required);
    }
  } else if (t != "any") {
    s["type"] = "string";
  }
}

}  // namespace

json paramSchema(const Param& p) {
  json s = json::object();
  s["description"] = p.Unit.empty() ? p.Doc : p.Doc + " (" + p.Unit + ")";
  typed(s, p);
  // Presence is tested, not the value, so a bound of 0 is written too.
  if (p.Min) s["minimum"] = *p.Min;
  if (p.Max) s["maximum"] = *p.Max;
  // Null means no default; false and 0 are real defaults and are kept.
  if (!p.Default.is_null()) s["default"] = p.Default;
  return s;
}

json OpDef::JSONSchema() const {
  json props = json::object();
  // The fixed name keeps the branches of EditSchema apart: a call can fit only the branch of its
  // own op.
  props["op"] = json{{"const", Name}};
  json required = json::array({"op"});
  for (const auto& p : params()) {
    props[p.Name] = paramSchema(p);
    if (p.Required) required.push_back(p.Name);
  }
  return json{{"type", "object"},
              {"description", Summary},
              {"properties", std::move(props)},
              {"required", std::move(required)},
              {"additionalProperties", false}};
}

json EditSchema() {
  json branches = json::array();
  for (const auto& op : All()) {
    if (op->Call) continue;
    json s = op->JSONSchema();
    // The branch refuses undeclared properties, so reason has to be declared as well as required.
    s["properties"]["reason"] =
        json{{"type", "string"}, {"description", "One line: why this change"}};
    s["required"].push_back("reason");
    branches.push_back(std::move(s));
  }
  return json{{"$schema", "https://json-schema.org/draft/2020-12/schema"},
              {"title", "tulvolabs edit op"},
              {"oneOf", std::move(branches)}};
}

std::map<std::string, std::string> interchangeOf(std::string_view kind) {
  struct Notes {
    std::string_view kind, otio, fcpxml, edl, aaf;
  };
  // The size must follow the number of rows: too small does not compile, and too large leaves
  // blank rows at the end.
  static constexpr std::array<Notes, 8> table{{
      {"cut", "yes", "yes", "yes", "yes"},
      {"dissolve", "yes", "yes", "yes", "through OTIO"},
      {"retime", "yes", "yes (time map)", "yes (M2)", "through OTIO"},
      {"transform", "yes", "yes, with keys", "no", "no"},
      {"title", "yes", "yes, with style", "no", "no"},
      {"marker", "yes", "yes", "yes (LOC)", "partly"},
      {"ours", "ours only", "ours only", "no", "ours only (OTIO metadata)"},
      {"file", "writes or reads it", "writes or reads it", "writes or reads it",
       "writes or reads it"},
  }};
  // These dashes remain when no row matches; the comparison is exact, so Cut does not find cut.
  Notes n{kind, "-", "-", "-", "-"};
  for (const auto& row : table)
    if (row.kind == kind) n = row;
  return {{"otio", std::string(n.otio)},
          {"fcpxml", std::string(n.fcpxml)},
          {"edl", std::string(n.edl)},
          {"aaf", std::string(n.aaf)}};
}

}  // namespace tulvo::registry
