// Whether a media file's pictures are already a 4:2:0 delivery's: its
// decoded planes can then go out as they are, with no conversion.
#pragma once

#include <stop_token>
#include <string>

namespace tulvo::picture {

// Whether the file's first video stream is 8-bit YUV 4:2:0 ("yuv420p") of
// limited range, or of no range told (which FFmpeg reads as limited), at
// w × h. ffprobe is asked once per file as it stands on the disk (its size
// and change time); a probe that fails or is stopped answers false and is
// not kept.
bool PlainYUV420(std::stop_token stop, const std::string& file, int w, int h);

}  // namespace tulvo::picture
