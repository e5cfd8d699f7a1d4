/*
 * Parses the embedded event list once into a Schema and filters property values against its kinds.
 * Events hands out the parsed result, which names the keys an event may carry, and Value decides
 * for one value whether it fits its kind and in what form it is stored. Text that doesn't parse
 * goes to logtail::Fatal rather than giving a partial schema.
 */
#include "internal/telemetry/schema.h"

#include <cstdlib>

#include "internal/logtail/log.h"

namespace tulvo::telemetry {

// Names with a leading underscore are not events; of those, the parser reads _milestones and
// passes over the rest.
const std::string_view kEventsJSON = R"({
  "_": "What each event may carry: s a short word (no paths), n a number, b true or false. Keys keep their place: add new ones at the end.",
  "_milestones": ["first_project", "first_clip", "first_agent_turn", "first_keep", "first_export"],
  "app_started": [["os", "s"], ["arch", "s"], ["mode", "s"]],
  "project_created": [["fps", "n"], ["w", "n"], ["h", "n"], ["open", "n"]],
  "project_opened": [["open", "n"]],
  "window_opened": [["windows", "n"], ["theme", "s"]],
  "import_done": [["files", "n"], ["codec", "s"], ["ok", "b"]],
  "render_done": [["format", "s"], ["length", "s"], ["seconds", "n"], ["gpu", "b"], ["ok", "b"]],
  "export_done": [["kind", "s"]],
  "agent_run": [["agent", "s"], ["ok", "b"]],
  "command_used": [["command", "s"], ["by", "s"]],
  "update_installed": [["from", "s"]],
  "signed_in": [["method", "s"]],
  "signed_out": [["why", "s"]]
}
)";

namespace {

Schema parseSchema() {
  Schema s;
  // With exceptions off, bad text comes back as a discarded value, which the next check catches.
  auto j = nlohmann::json::parse(kEventsJSON, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    logtail::Fatal("telemetry: the event schema does not parse");
  // The text may be valid JSON of the wrong shape; at and get throw then.
  try {
    for (const auto& m : j.at("_milestones")) s.Milestones.push_back(m.get<std::string>());
    for (const auto& [name, keys] : j.items()) {
      if (name.starts_with('_')) continue;
      // Makes the row even when the key list is empty, so such an event would still be allowed.
      auto& row = s.Allowed[name];
      for (const auto& k : keys)
        row.emplace_back(k.at(0).get<std::string>(), k.at(1).get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    logtail::Fatal(std::string("telemetry: the event schema does not parse: ") + e.what());
  }
  // Indexing is enough to add the name with no keys.
  for (const auto& m : s.Milestones) s.Allowed[m];
  return s;
}

}  // namespace

bool Schema::IsMilestone(std::string_view name) const {
  for (const auto& m : Milestones)
    if (m == name) return true;
  return false;
}

nlohmann::json Schema::Listed() const {
  auto out = nlohmann::json::object();
  for (const auto& [name, keys] : Allowed) {
    auto row = nlohmann::json::object();
    for (const auto& [k, kind] : keys) row[k] = kind;
    out[name] = row;
  }
  return out;
}

const Schema& Events() {
  // Parsed at the first call, and only once even if threads race for it.
  static const Schema s = parseSchema();
  return s;
}

std::optional<nlohmann::json> Value(std::string_view kind, const nlohmann::json& value) {
  if (kind == "b") {
    if (value.is_boolean()) return value;
    return std::nullopt;
  }
  if (kind == "n") {
    // A boolean doesn't count as a number here, so true is refused.
    if (value.is_number()) return nlohmann::json(value.get<double>());
    if (value.is_string()) {
      const std::string& t = value.get_ref<const std::string&>();
      // The whole text has to be one JSON number: "24.5" passes, while "24.5x" fails to parse and
      // "true" parses to the wrong type.
      auto j = nlohmann::json::parse(t, nullptr, false);
      if (!j.is_discarded() && j.is_number()) return nlohmann::json(j.get<double>());
    }
    return std::nullopt;
  }
  if (kind == "s" && value.is_string()) {
    const std::string& t = value.get_ref<const std::string&>();
    // The length is in bytes, so 64 ASCII letters pass but 33 letters of two bytes each don't.
    if (t.empty() || t.size() > 64 || t.find_first_of("/\\:@\n") != std::string::npos)
      return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace tulvo::telemetry
