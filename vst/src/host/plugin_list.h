// The plug-ins the scans have found, for the life of the process, and
// their JSON text, which the backend reads as its plug-in records.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vst/vst3_abi.h"

namespace tulvo::vst {

struct ParamInfo {
  std::string name;  // the key, unique within the plug-in
  std::string label;
  std::string units;
  std::string kind;  // "bool", "choice", "int" or "number"
  std::uint32_t id = 0;
  double min = 0;
  double max = 1;
  double def = 0;  // "default"
  std::int32_t stepCount = 0;
  std::vector<std::string> choices;
};

struct PluginInfo {
  std::string id;
  std::string name;
  std::string vendor;
  std::string group;
  std::string version;
  std::string file;
  std::string format = "vst3";
  std::string error;
  std::vector<ParamInfo> params;
  std::int32_t latency = 0;
  vst3::Uid cid{};
};

// The process-wide list: records are appended and never removed.
std::vector<std::unique_ptr<PluginInfo>>& plugin_list();
// The first record with the id, or null.
PluginInfo* find_plugin(const std::string& id);

std::string json_string(const std::string& text);
std::string number_text(double v);
std::string record_json(const PluginInfo& p);
// The whole list as a JSON array.
std::string list_json();

}  // namespace tulvo::vst
