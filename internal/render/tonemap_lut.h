// The tone-mapping table for an FFmpeg without zscale: PQ BT.2020 pictures
// to BT.709 through Hable's curve, as a 3D LUT file for FFmpeg's lut3d.
#pragma once

#include <string>
#include <string_view>

#include "internal/errs/error.h"

namespace tulvo::render {

// The table's file name in the folder TonemapLUT writes it to.
inline constexpr std::string_view tonemapFile = "pq2020-709-hable.cube";

// The path of the table in folder: a file already there is taken unread;
// otherwise the folder is made and the table written to it whole (it takes
// its name only by a rename, so a reader sees no table or all of it).
errs::Result<std::string> TonemapLUT(const std::string& folder);

// The table's text as the program carries it.
std::string_view TonemapTable();

}  // namespace tulvo::render
