// Motion-interpolated copies of stretches of a source, at four times its
// rate, for smooth slow motion; made once and kept in the source's cache
// folder.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"

namespace tulvo::finish {

// The file of the stretch of media from `from` seconds lasting `duration`
// at four times fps: cache/<source id>/smooth_<key>.mp4 in the project
// folder, made when missing. Calls for the same file wait for the one
// making it, so FFmpeg runs once; different stretches are made side by
// side. A source id that would lead outside the project's cache folder is
// refused.
errs::Result<std::string> SmoothStretch(const server::Server& s, std::stop_token stop,
                                        std::string_view sourceID, const std::string& media,
                                        double from, double duration, double fps);

}  // namespace tulvo::finish
