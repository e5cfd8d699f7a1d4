/*
 * Decides whether a clip is decoded to its file's raw planes and with which FFmpeg arguments.
 * Comp::yuvRead first rules out compositors and clips that need another path, then probes the
 * file; YUVReadOf chooses from the probed values and its arguments alone.
 */
#include "internal/server/picture/yuv_read.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/logtail/log.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/server/picture/comp.h"

namespace tulvo::picture {

namespace {

// Read once as the program starts, so a later change to the variable has no effect.
const bool traceReads = [] {
  const char* v = std::getenv("TULVO_GPU_TRACE");
  return v && std::string_view(v) == "1";
}();

// Matching by prefix lets names with a depth suffix through, such as yuv420p10le.
bool is420(std::string_view pix) {
  return pix.starts_with("yuv420p") || pix.starts_with("yuvj420p") || pix == "nv12" ||
         pix == "p010le";
}

}  // namespace

std::string HardwareNode() {
  std::error_code ec;
  // With ec given, a failed lookup counts as no node instead of throwing, and FFmpeg is asked only
  // if the node exists.
  return std::filesystem::exists(kRenderNode, ec) && render::HasVAAPI() ? kRenderNode : "";
}

// The 0.7 bound lets a source be up to about 1.43 times the decode size: for 1920 wide, 2742
// passes (1919.4) and 2743 does not (1920.1).
std::optional<YUVRead> YUVReadOf(const Probed& p, const std::string& matrix, int dw, int dh,
                                 bool hardware, const std::string& renderNode) {
  if (p.pix.empty() || p.turn) return std::nullopt;
  // A source much larger than the decode size is scaled by the decoder.
  if (!(p.w > 0) || 0.7 * p.w > dw || 0.7 * p.h > dh) return std::nullopt;
  YUVRead r{.pix = p.pix};
  const bool hwCodec =
      std::find_if(std::begin(hwDecoders), std::end(hwDecoders),
                   [&](const char* c) { return p.codec == c; }) != std::end(hwDecoders);
  if (hwCodec && is420(p.pix) && hardware && !renderNode.empty()) {
    r.hw = {"-hwaccel", "vaapi", "-hwaccel_device", renderNode};
    // Both yuv420p10le and p010le contain "10" and become p010le.
    r.pix = p.pix.find("10") != std::string::npos ? "p010le" : "nv12";
  }
  // A full-range name stays full range when the hardware writes nv12.
  bool full = p.full || p.pix.starts_with("yuvj");
  // FFmpeg writes the full-range names as they are (asked for the plain
  // name it would squeeze them into video range); their layout is the
  // plain one's.
  std::string layout = r.pix;
  for (auto [j, plain] : {std::pair{"yuvj420p", "yuv420p"}, std::pair{"yuvj422p", "yuv422p"},
                          std::pair{"yuvj444p", "yuv444p"}})
    if (layout == j) {
      // Only the layout's name changes; r.pix keeps the yuvj name for FFmpeg.
      layout = plain;
      full = true;
    }
  auto [form, known] = gpu::FormOf(layout, uint32_t(p.w), uint32_t(p.h), matrix, full);
  if (!known) return std::nullopt;
  r.form = form;
  return r;
}

std::optional<YUVRead> Comp::yuvRead(std::stop_token stop, const engine::Clip& c,
                                     const std::string& path, const std::string& matrix, int dw,
                                     int dh) {
  std::optional<YUVRead> r;
  // The file is probed only once all of these hold.
  if (!O.CPU && !aces_ && O.HDR.empty() && c.filter.empty() && engine::OFXOn(c).empty() &&
      gpu::Get()) {
    // Only "0" turns hardware decoding off; unset or another value leaves it to O.Stream.
    const char* hwdec = std::getenv("TULVO_HWDEC");
    r = YUVReadOf(probeFile(std::move(stop), path), matrix, dw, dh,
                  O.Stream && !(hwdec && std::string_view(hwdec) == "0"), HardwareNode());
  }
  // Refusals are logged too, with an empty format and yuv false.
  if (traceReads)
    logtail::Logf("gpu trace: {} read as \"{}\" [{}] (yuv {})",
                  std::filesystem::path(path).filename().string(), r ? r->pix : "",
                  fmt::join(r ? r->hw : std::vector<std::string>{}, " "), r.has_value());
  return r;
}

}  // namespace tulvo::picture
