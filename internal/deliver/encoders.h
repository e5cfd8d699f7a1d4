// The small decisions the delivery plan and the render run share: hardware
// encoders in place of software ones, how many compositors draw a render,
// where an image sequence goes, and what a pixel format's name tells.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::deliver {

// Where an image sequence written to a path goes: the path without its
// extension is the folder, its last element without the extension the
// frames' stem. Paths split at "/" only.
struct SeqPlace {
  std::string folder, stem;
};
SeqPlace SeqOut(const std::string& path);

// Whether a pixel format carries more than 8 bits a channel, by its name.
bool DeepPix(std::string_view pix);
// Whether a pixel format carries alpha, by its name.
bool AlphaPix(std::string_view pix);

}  // namespace tulvo::deliver
