// Frames packed as 8-bit limited-range BT.709 YUV 4:2:0 by the backend, so
// the encoder's FFmpeg reads them as they are instead of converting RGB on
// its one filter thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tulvo::jobs {

// Bytes of one w × h frame: the Y plane, then Cb and Cr of
// ceil(w / 2) × ceil(h / 2) each.
size_t YUV420Bytes(int w, int h);

// The canvas (w × h × 3 floats, 1.0 full scale) as YUV 4:2:0: each channel
// first rounded to 8 bits as an rgb24 frame holds it, then the BT.709
// matrix into 16..235 and 16..240, a chroma sample that of the mean of its 2 × 2
// pixels. Rows are spread over worker tasks.
void CanvasToYUV420(std::span<const float> canvas, int w, int h, std::span<uint8_t> out);

// The same from 8-bit R, G, B interleaved.
void RGB24ToYUV420(std::span<const uint8_t> rgb, int w, int h, std::span<uint8_t> out);

// The same from 8-bit R, G, B, A interleaved, each pixel opaque, in one
// pass: the bytes RGB24ToYUV420 makes of the colour bytes alone. False,
// with out undefined, when a pixel is not opaque or rgba or out is short.
bool OpaqueYUV420(std::span<const uint8_t> rgba, int w, int h, std::span<uint8_t> out);

}  // namespace tulvo::jobs
