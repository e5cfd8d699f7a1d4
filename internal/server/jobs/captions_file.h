// The words heard on a stretch of a timeline written as an SRT or WebVTT
// captions file, its times counted from the stretch's first frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/errs/error.h"

namespace tulvo::jobs {

// The captions file's text for the words heard in [first, end): WebVTT
// when kind is "vtt", SRT otherwise. Fails with a hinted error when
// nothing is heard there.
errs::Result<std::string> CaptionsText(const engine::Timeline& t, const engine::Sources& sources,
                                       int64_t first, int64_t end, std::string_view kind);

// Writes CaptionsText to path whole (mode 0644), replacing a file there;
// on any failure path is as it was.
errs::Status WriteCaptions(const engine::Timeline& t, const engine::Sources& sources, int64_t first,
                           int64_t end, std::string_view kind, const std::string& path);

// Where a render's captions go: its output without the extension (for an
// image sequence, its folder), then "." and the kind.
std::string CaptionsPath(const std::string& output, std::string_view kind);

}  // namespace tulvo::jobs
