#include "gpu/src/engine/decode.h"

#include <fmt/format.h>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

errs::Status pictureFits(const RenderEngine& engine, std::uint32_t w, std::uint32_t h) {
  auto bytes = planeBytes(w, h, 16);
  if (!bytes || *bytes > engine.maxBuffer()) {
    return errs::Error(
        fmt::format("a {}×{} picture is more than this GPU holds in one buffer", w, h));
  }
  return {};
}

errs::Status unpackPass(RenderEngine& engine, Recording& rec, const Unpack& un,
                        std::span<const std::byte> bytes) {
  if (auto fits = pictureFits(engine, un.w, un.h); !fits) return fits;
  // Fits: w × h × 16 did, so w × h × 8 does.
  std::uint64_t want = *planeBytes(un.w, un.h, un.fmt == 0 ? 4 : 8);
  if (bytes.size() != want) {
    return errs::Error(
        fmt::format("a {}×{} picture needs {} bytes, not {}", un.w, un.h, want, bytes.size()));
  }
  const GpuBuffer& raw = engine.slot(Slot::raw, want);
  const GpuBuffer& pic = engine.slot(Slot::pic, *planeBytes(un.w, un.h, 16));
  rec.upload(raw, 0, bytes);
  rec.run(Kernel::unpack, {raw, pic, Bind::block(un)}, groupsOf16(un.w), groupsOf16(un.h));
  return {};
}

errs::Status unyuvPass(RenderEngine& engine, Recording& rec, const Yv& yv,
                       std::span<const std::byte> bytes) {
  if (auto fits = pictureFits(engine, yv.w, yv.h); !fits) return fits;
  std::uint64_t words = (bytes.size() + 3) / 4 * 4;
  const GpuBuffer& raw = engine.slot(Slot::raw, words);
  const GpuBuffer& pic = engine.slot(Slot::pic, *planeBytes(yv.w, yv.h, 16));
  // The last word's spare bytes read as zero samples.
  if (bytes.size() % 4 != 0) rec.zero(raw, bytes.size() / 4 * 4, 4);
  rec.upload(raw, 0, bytes);
  rec.run(Kernel::unyuv, {raw, pic, Bind::block(yv)}, groupsOf16(yv.w), groupsOf16(yv.h));
  return {};
}

}  // namespace tulvo::gpu
