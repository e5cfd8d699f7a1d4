#include "gpu/src/engine/decode.h"

#include <fmt/format.h>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

errs::Status PictureFits(const RenderEngine& engine, std::uint32_t w, std::uint32_t h) {
  auto bytes = PlaneBytes(w, h, 16);
  if (!bytes || *bytes > engine.MaxBuffer()) {
    return errs::Error(
        fmt::format("a {}×{} picture is more than this GPU holds in one buffer", w, h));
  }
  return {};
}

errs::Status UnpackPass(RenderEngine& engine, Recording& rec, const Unpack& un,
                        std::span<const std::byte> bytes) {
  if (auto fits = PictureFits(engine, un.w, un.h); !fits) return fits;
  // Fits: w × h × 16 did, so w × h × 8 does.
  std::uint64_t want = *PlaneBytes(un.w, un.h, un.fmt == 0 ? 4 : 8);
  if (bytes.size() != want) {
    return errs::Error(
        fmt::format("a {}×{} picture needs {} bytes, not {}", un.w, un.h, want, bytes.size()));
  }
  const GpuBuffer& raw = engine.Take(Slot::raw, want);
  const GpuBuffer& pic = engine.Take(Slot::pic, *PlaneBytes(un.w, un.h, 16));
  rec.Upload(raw, 0, bytes);
  rec.Run(Kernel::unpack, {raw, pic, Bind::block(un)}, GroupsOf16(un.w), GroupsOf16(un.h));
  return {};
}

Yv YvOf(const Form& f, std::uint32_t w, std::uint32_t h) {
  return Yv{.w = w,
            .h = h,
            .bytes = f.bytes,
            .depth = f.depth,
            .high = f.high,
            .sx = f.sx,
            .sy = f.sy,
            .semi = f.semi,
            .alpha = f.alpha,
            .full = f.full,
            .kr = Narrow(f.kr),
            .kb = Narrow(f.kb),
            .off = f.off,
            .stride = f.stride};
}

errs::Status UnyuvPass(RenderEngine& engine, Recording& rec, const Yv& yv,
                       std::span<const std::byte> bytes) {
  if (auto fits = PictureFits(engine, yv.w, yv.h); !fits) return fits;
  std::uint64_t words = (bytes.size() + 3) / 4 * 4;
  const GpuBuffer& raw = engine.Take(Slot::raw, words);
  const GpuBuffer& pic = engine.Take(Slot::pic, *PlaneBytes(yv.w, yv.h, 16));
  // The last word's spare bytes read as zero samples.
  if (bytes.size() % 4 != 0) rec.Zero(raw, bytes.size() / 4 * 4, 4);
  rec.Upload(raw, 0, bytes);
  // One invocation for each 2×2 block.
  rec.Run(Kernel::unyuv, {raw, pic, Bind::block(yv)}, GroupsOf16((yv.w + 1) / 2),
          GroupsOf16((yv.h + 1) / 2));
  return {};
}

}  // namespace tulvo::gpu
