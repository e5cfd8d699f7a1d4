// What an edit did to a timeline, as the JSON Patch between the OTIO
// documents of the timeline before and after it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "internal/script/records.h"

namespace tulvo::script {

// The most operations a patch carries; the rest are left out.
inline constexpr std::size_t kPatchOps = 400;

struct OtioPatched {
  std::vector<PatchOp> ops;
  bool cut = false;  // more than kPatchOps were left out
};

// The patch that turns the document before into the one after; none when
// either is not JSON.
OtioPatched OtioPatch(std::string_view before, std::string_view after);

}  // namespace tulvo::script
