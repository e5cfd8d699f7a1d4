// Why an import failed, beside the sentence the artist sees: an import
// fault is an error whose reason word is its kind ("missing", "denied",
// "drive", "unreadable", "raw", "full", "stopped") and whose message is
// the sentence. Wrapping keeps the reason, so the kind is found however
// deep the fault sits.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

#include "internal/errs/error.h"

namespace tulvo::server {

errs::Error ImportFault(std::string why, std::string said);

// The fault of a drive that did not answer (the first read or the probe).
errs::Error DriveSilent();
// The fault of a file ffprobe cannot read.
errs::Error NotPicture();

// The kind of an import's failure: a fault's own, else "full" for a full
// disk, else "drive" for an FFmpeg run that stalled, else empty.
std::string WhyOf(const errs::Error& err);

// The fault for a failed first read of a file: not found "missing",
// permission "denied", out of space "full", anything else "drive".
errs::Error ReadFault(std::error_code code);

// Whether the path's extension is a camera RAW one.
bool CameraRaw(std::string_view path);
// The "raw" fault for a camera RAW file, else the error unchanged.
errs::Error Unread(std::string_view path, errs::Error err);

}  // namespace tulvo::server
