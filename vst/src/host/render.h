// One stretch of planar stereo through a fresh instance of a listed
// plug-in: offline 32-bit processing in blocks of at most 512 samples,
// after 8192 samples of silence, the output lined up against the latency.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "vst/src/host/modules.h"
#include "vst/src/host/plugin_list.h"

namespace tulvo::vst {

struct RenderArgs {
  const float* inL = nullptr;
  const float* inR = nullptr;
  float* outL = nullptr;
  float* outR = nullptr;
  std::int32_t frames = 0;
  double rate = 48000;
  std::map<std::string, double> params;
};

// The empty text on success, else why the render failed.
std::string render_plugin(PluginInfo& record, const RenderArgs& args);

double to_normalized(Instance& in, const ParamInfo& p, double value);

}  // namespace tulvo::vst
