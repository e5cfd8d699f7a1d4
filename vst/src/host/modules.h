// Plug-in modules, loaded once for the process, and working instances of
// one audio-effect class: component, processor and edit controller joined
// as the standard prescribes, set up for stereo, their parameters listed.
#pragma once

#include <string>
#include <vector>

#include "vst/src/host/plugin_list.h"
#include "vst/vst3_abi.h"

namespace tulvo::vst {

struct Module {
  vst3::IPluginFactory* factory = nullptr;  // null when loading failed
  std::string error;
};

// The cached outcome for the path, loading it at the first ask. Libraries
// are never unloaded, failures never retried.
const Module& load_module(const std::string& path);

struct Instance {
  vst3::IComponent* component = nullptr;
  vst3::IAudioProcessor* processor = nullptr;
  vst3::IEditController* controller = nullptr;
  bool separate = false;  // the controller is an object of its own
  vst3::IConnectionPoint* componentPoint = nullptr;
  vst3::IConnectionPoint* controllerPoint = nullptr;
};

struct BusLayout {
  std::vector<int> inputs;   // channels of each audio input bus
  std::vector<int> outputs;  // and of each output bus
};

// Fills the instance; the empty text when it can be used. The caller
// closes it with close_instance whatever the answer.
std::string open_instance(const PluginInfo& record, Instance& in);
std::string setup_buses(Instance& in, BusLayout& layout);
// Replaces the record's parameters by the instance's.
void list_params(PluginInfo& record, Instance& in);
void close_instance(Instance& in);

std::string utf16_to_utf8(const vst3::char16* text);
void make_param_keys(std::vector<ParamInfo>& params);

}  // namespace tulvo::vst
