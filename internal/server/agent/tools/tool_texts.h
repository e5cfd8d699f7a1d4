// The descriptions of the inspect, look and run tools, which the model
// reads.
#pragma once

#include <string>

namespace tulvo::tools {

// The values of inspect's and look's what, in their order, with their
// glosses (empty for none).
struct WhatValue {
  const char* value;
  const char* gloss;
};
extern const WhatValue kInspectWhats[17];
extern const WhatValue kLookWhats[9];

std::string InspectDescription();
std::string LookDescription();
std::string RunDescription();

}  // namespace tulvo::tools
