// The filter chain that tone-maps HDR pictures (PQ, HLG) to Rec.709.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::project {

// The chain for the transfer ("pq", "hlg"; empty gives empty), ending in a
// comma so the caller's filters follow, for the installed FFmpeg: with
// zscale, its Hable tone map; without it, PQ through the tone-mapping
// table written into lutFolder, and nothing for any other transfer (or when
// the table cannot be written), so the picture passes untouched.
std::string ToSDR(std::string_view transfer, const std::string& lutFolder);

// The same for an FFmpeg with or without zscale.
std::string SDRChain(std::string_view transfer, const std::string& lutFolder, bool zscale);

}  // namespace tulvo::project
