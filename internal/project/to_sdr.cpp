/*
 * Builds the start of an FFmpeg filter string that turns an HDR picture into Rec.709 yuv420p. One
 * function asks whether FFmpeg has zscale and hands the answer to the other, which picks the chain
 * from that answer and the transfer.
 */
#include "internal/project/to_sdr.h"

#include <string_view>

#include "internal/project/ff_stream.h"
#include "internal/render/ffmpeg_probes.h"
#include "internal/render/tonemap_lut.h"

namespace tulvo::project {

std::string ToSDR(std::string_view transfer, const std::string& lutFolder) {
  // Returning here spares the zscale probe for material without a transfer.
  if (transfer.empty()) return "";
  return SDRChain(transfer, lutFolder, render::HasZscale());
}

std::string SDRChain(std::string_view transfer, const std::string& lutFolder, bool zscale) {
  if (transfer.empty()) return "";
  if (zscale) {
    if (transfer == "pq")
      return "setparams=color_primaries=bt2020:color_trc=smpte2084:colorspace=bt2020nc:range=tv,"
             "zscale=t=linear:npl=260,format=gbrpf32le,zscale=p=bt709,tonemap=hable:desat=0,"
             "zscale=t=bt709:m=bt709:r=tv,format=yuv420p,";
    // Any other non-empty transfer lands here, not only "hlg".
    return "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
           "zscale=t=bt709:m=bt709:r=tv,format=yuv420p,";
  }
  if (transfer != "pq") return "";
  auto lut = render::TonemapLUT(lutFolder);
  if (!lut) return "";
  // The table maps RGB to RGB, so the YUV picture becomes full-range 16-bit RGB before it and
  // limited-range YUV after it.
  return "scale=in_color_matrix=bt2020:in_range=tv:out_range=pc,format=gbrp16le,lut3d=file=" +
         FilterValue(*lut) +
         ":interp=tetrahedral,scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format="
         "yuv420p,";
}

}  // namespace tulvo::project
