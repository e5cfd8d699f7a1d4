// The events that may ever leave the machine, each with the property keys
// it may carry and their kinds, and the property filter.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tulvo::telemetry {

// The schema as compiled in: event name to key to kind ("s" a short word,
// "n" a number, "b" a boolean). A key's place in its list is its column in
// the service's rows, so keys are only ever added at the end.
extern const std::string_view kEventsJSON;

struct Schema {
  // Every event name with its keys in order (milestones with none).
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> Allowed;
  std::vector<std::string> Milestones;
  bool IsMilestone(std::string_view name) const;
  // Allowed as the page reads it: name to {key: kind}.
  nlohmann::json Listed() const;
};

// The parsed schema; a schema that does not parse ends the program at its
// first use, which start-up makes.
const Schema& Events();

// The value to store for a property of the kind, or none when it may not
// be sent: "b" a boolean; "n" a number (or a JSON number text), as a float;
// "s" a text of 1 to 64 bytes without "/", "\", ":", "@" or a line feed.
std::optional<nlohmann::json> Value(std::string_view kind, const nlohmann::json& value);

}  // namespace tulvo::telemetry
