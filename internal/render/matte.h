// The plane a track matte takes from the picture of its source.
#pragma once

#include <string_view>
#include <vector>

#include "internal/text/pic.h"

namespace tulvo::render {

// Per pixel the luma (kinds "luma…") or the alpha of the picture, times
// opacity, or one minus that for the kinds "…inverted"; w × h values.
std::vector<float> MatteOf(const text::Pic& pic, std::string_view kind, int w, int h,
                           float opacity);

}  // namespace tulvo::render
