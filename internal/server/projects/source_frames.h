// JPEG frames of a source's media, read with FFmpeg and kept in the
// project's frame cache.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::projects {

// Asked widths are held within these.
inline constexpr int64_t kNarrowestFrame = 64;
inline constexpr int64_t kWidestFrame = 4096;

// The seek of a single-frame read: a quarter frame before the frame, at
// least 0, with six decimals; 0 for a rate not above 0.
std::string SeekTime(int64_t frame, double fps);

// The FFmpeg filter that cuts the crop (held within the picture, at least a
// hundredth each way) and scales it to the width.
std::string CropFilter(int64_t width, const server::Crop& crop);

// The frame of the source's media (key "plate" when empty) at the width,
// the crop cut out when one is given; from the cache when it holds it.
errs::Result<server::SourceJPEG> FrameJPEG(const server::Server& s, std::stop_token stop,
                                           const std::string& src, const std::string& key,
                                           int64_t frame, int64_t width,
                                           const std::optional<server::Crop>& crop);

}  // namespace tulvo::projects
