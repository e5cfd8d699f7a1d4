// Whether a clip's frames go to the GPU helper as the file's own raw YUV
// planes instead of float pictures, and how FFmpeg is told to decode them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "internal/gpu/wire/form.h"
#include "internal/server/picture/probe_file.h"

namespace tulvo::picture {

// The codecs that may be decoded in hardware.
inline constexpr const char* hwDecoders[] = {"h264", "hevc", "av1", "vp9"};

// The render node VA-API decodes on.
inline constexpr const char* kRenderNode = "/dev/dri/renderD128";

// The render node hardware decoding uses: kRenderNode when it exists and
// FFmpeg decodes through VA-API, else empty.
std::string HardwareNode();

// How a clip is read as raw YUV.
struct YUVRead {
  std::string pix;              // the pixel format FFmpeg writes
  std::vector<std::string> hw;  // hardware decoding arguments, right after "-nostdin"
  gpu::Form form;               // the frames' layout, at the file's size
};

// The YUV reading of a stream probed as p for a decode at dw × dh with the
// named matrix, or none when the decoder is to scale and convert it
// instead: no pixel format found, a rotated stream, one much larger than
// the decode size, or a format the helper doesn't read. hardware: the
// compositor streams and hardware decoding is not turned off; renderNode:
// the render node's path when it exists, else empty (then YUV is decoded in
// software).
std::optional<YUVRead> YUVReadOf(const Probed& p, const std::string& matrix, int dw, int dh,
                                 bool hardware, const std::string& renderNode);

}  // namespace tulvo::picture
