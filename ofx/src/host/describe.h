// A plug-in record written as one JSON object, in the fixed order the
// backend reads.
#pragma once

#include <string>
#include <string_view>

#include "ofx/src/host/plugins.h"

namespace tulvo::ofx {

std::string describePlugin(const PluginRecord& record);
std::string jsonString(std::string_view bytes);
std::string jsonNumbers(const Property* property);

}  // namespace tulvo::ofx
