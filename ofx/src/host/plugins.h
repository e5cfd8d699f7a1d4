// What a scan found: one record per plug-in, usable or with the reason it
// isn't, kept for the whole process with the libraries they came from.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofx/src/host/effects.h"

namespace tulvo::ofx {

struct PluginRecord {
  std::string id;
  std::string file;
  std::string context;
  std::string label;
  std::string group;
  std::string error;
  uint32_t versionMajor = 0;
  uint32_t versionMinor = 0;
  OfxPlugin* plugin = nullptr;
  std::unique_ptr<Effect> pluginDescriptor;
  std::unique_ptr<Effect> descriptor;
  // The live instance the render keeps, and the size it was made for.
  std::unique_ptr<Effect> instance;
  bool sequenceBegun = false;
  int32_t instanceWidth = 0;
  int32_t instanceHeight = 0;
};

extern std::vector<std::unique_ptr<PluginRecord>> plugins;
// Every library path a scan tried, with its loader handle (null: failed).
extern std::map<std::string, void*> modules;

// Sends an action to a plug-in.
OfxStatus send(const PluginRecord& record, const char* action, const void* handle,
               PropSet* in = nullptr, PropSet* out = nullptr);

}  // namespace tulvo::ofx
