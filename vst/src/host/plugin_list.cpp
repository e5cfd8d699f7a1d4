/*
 * Keeps the found plug-ins in one process-wide vector and turns their records into JSON by joining
 * strings. list_json calls record_json for each record, and that calls param_json for each
 * parameter. Names and other texts go through json_string and parameter values through
 * number_text, so escaping and number form are settled in those two functions.
 */
#include "vst/src/host/plugin_list.h"

#include <cmath>
#include <cstdio>

namespace tulvo::vst {

// Each record has its own heap allocation, so a pointer from find_plugin stays good when a later
// append makes the vector grow.
std::vector<std::unique_ptr<PluginInfo>>& plugin_list() {
  static std::vector<std::unique_ptr<PluginInfo>> list;
  return list;
}

PluginInfo* find_plugin(const std::string& id) {
  for (auto& p : plugin_list())
    if (p->id == id) return p.get();
  return nullptr;
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that the bytes of a UTF-8 sequence, 0x80 and up, are not taken for control
  // characters below 0x20; they are copied as they are.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string number_text(double v) {
  // JSON has no form for NaN or infinity, so they become 0 and the huge finite values ±1e308.
  if (std::isnan(v)) return "0";
  if (std::isinf(v)) return v > 0 ? "1e308" : "-1e308";
  char buf[32];
  // Ten significant digits: 1/6 becomes 0.1666666667, and 48000 stays 48000 without a decimal
  // point.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

namespace {

std::string param_json(const ParamInfo& p) {
  std::string out = "{\"name\":" + json_string(p.name) + ",\"label\":" + json_string(p.label) +
                    ",\"kind\":" + json_string(p.kind);
  if (!p.units.empty()) out += ",\"units\":" + json_string(p.units);
  out += ",\"default\":";
  if (p.kind == "bool")
    out += p.def >= 0.5 ? "true" : "false";
  else
    out += number_text(p.def);
  if (p.kind == "int" || p.kind == "number")
    out += ",\"min\":" + number_text(p.min) + ",\"max\":" + number_text(p.max);
  if (!p.choices.empty()) {
    out += ",\"choices\":[";
    for (std::size_t k = 0; k < p.choices.size(); ++k)
      out += (k ? "," : "") + json_string(p.choices[k]);
    out += "]";
  }
  return out + "}";
}

}  // namespace

std::string record_json(const PluginInfo& p) {
  std::string out = "{\"id\":" + json_string(p.id) + ",\"name\":" + json_string(p.name) +
                    ",\"format\":" + json_string(p.format) + ",\"file\":" + json_string(p.file);
  if (!p.vendor.empty()) out += ",\"vendor\":" + json_string(p.vendor);
  if (!p.group.empty()) out += ",\"group\":" + json_string(p.group);
  if (!p.version.empty()) out += ",\"version\":" + json_string(p.version);
  // A record with an error ends here, without latency or params, even if those fields were filled.
  if (!p.error.empty()) return out + ",\"error\":" + json_string(p.error) + "}";
  if (p.latency != 0) out += ",\"latency\":" + std::to_string(p.latency);
  out += ",\"params\":[";
  for (std::size_t k = 0; k < p.params.size(); ++k) out += (k ? "," : "") + param_json(p.params[k]);
  return out + "]}";
}

std::string list_json() {
  std::string out = "[";
  bool first = true;
  for (const auto& p : plugin_list()) {
    if (!first) out += ",";
    first = false;
    out += record_json(*p);
  }
  return out + "]";
}

}  // namespace tulvo::vst
