// Pictures laid side by side and under each other on a dark grey ground,
// for comparing two timelines frame by frame in one picture.
#pragma once

#include <vector>

#include "internal/server/picture/readback/contact_sheet.h"

namespace tulvo::tools {

// The two pictures next to each other, 8 pixels apart, their tops level.
readback::Picture Beside(const readback::Picture& left, const readback::Picture& right);

// The pictures from the top down, 8 pixels apart, their left edges level.
readback::Picture Stack(const std::vector<readback::Picture>& pictures);

}  // namespace tulvo::tools
