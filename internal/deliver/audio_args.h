// A delivery's audio encoder arguments, and the bitrate notation it takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/deliver/settings.h"
#include "internal/errs/error.h"

namespace tulvo::deliver {

// Whether the text is a bitrate as a delivery may give it: digits, an
// optional fraction and an optional k, K, M or G. The text reaches FFmpeg's
// arguments, so nothing else passes.
bool BitrateText(std::string_view text);

// The audio arguments of the settings over base (the preset's, which stays
// as it is): the codec's own list, or base when no codec is named, with the
// bitrate, rate and channel count the settings give. "none" gives no list.
errs::Result<std::vector<std::string>> AudioArgs(const Deliver& d,
                                                 const std::vector<std::string>& base);

}  // namespace tulvo::deliver
