/*
 * Checks incoming pictures and records the passes that turn their bytes into the engine's pixel
 * layout. Packed pictures go through UnpackPass, planar ones through UnyuvPass, both by way of the
 * raw and pic slots unless the caller supplies its own buffers. UnyuvPass checks only the
 * picture's size and byte count, so plane offsets and strides rest on YuvFormFits having passed
 * for the same form.
 */
#include "gpu/src/engine/decode.h"

#include <fmt/format.h>

#include <vector>

#include "gpu/src/engine/sizes.h"

namespace tulvo::gpu {

errs::Status PictureFits(const RenderEngine& engine, std::uint32_t w, std::uint32_t h) {
  // Sized for the widest layout, 16 bytes a pixel; a product with no value counts as too large.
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
  // The size must match exactly: a 4×2 picture takes 32 bytes with fmt 0 and 64 with any other.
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

errs::Status HasPixels(std::uint32_t w, std::uint32_t h) {
  if (w == 0 || h == 0) return errs::Error(fmt::format("a {}×{} picture has no pixels", w, h));
  return {};
}

errs::Status YuvFormFits(const Form& f, std::uint32_t w, std::uint32_t h) {
  // Comes first because the end of a plane is worked out from rows - 1, which would wrap round for
  // zero rows.
  if (auto some = HasPixels(w, h); !some) return some;
  if (f.bytes != 1 && f.bytes != 2)
    return errs::Error(fmt::format("a yuv picture of {} bytes a sample, not 1 or 2", f.bytes));
  if (f.sx > 1 || f.sy > 1) {
    return errs::Error(fmt::format(
        "a yuv picture's chroma subsampled {} and {} times, not 0 or 1 each", f.sx, f.sy));
  }
  // Rounds up so an odd edge keeps its chroma sample: w = 5 with sx = 1 gives (5 + 2 - 1) >> 1 =
  // 3. The sum is 64-bit so that a huge w cannot wrap.
  const std::uint64_t cw = (std::uint64_t{w} + (1u << f.sx) - 1) >> f.sx;
  const std::uint64_t ch = (std::uint64_t{h} + (1u << f.sy) - 1) >> f.sy;
  struct Plane {
    int index;
    std::uint64_t rows, rowBytes;
  };
  std::vector<Plane> planes = {{0, h, std::uint64_t{w} * f.bytes}};
  if (f.semi) {
    planes.push_back({1, ch, cw * 2 * f.bytes});
  } else {
    planes.push_back({1, ch, cw * f.bytes});
    planes.push_back({2, ch, cw * f.bytes});
  }
  // Alpha keeps index 3 even when chroma is interleaved and index 2 goes unused.
  if (f.alpha) planes.push_back({3, h, std::uint64_t{w} * f.bytes});
  for (const Plane& p : planes) {
    const std::uint64_t stride = f.stride[p.index];
    // Also where one row reads no stride: no form the backend makes has one shorter.
    if (stride < p.rowBytes) {
      return errs::Error(fmt::format(
          "plane {} of a yuv picture has a stride of {}, less than its rows of {} bytes", p.index,
          stride, p.rowBytes));
    }
    // The last row counts only its own bytes, not a full stride. Four rows of 50 bytes with stride
    // 64 at offset 100 end at 3 × 64 + 100 + 50 = 342, and a size of exactly 342 passes.
    auto end = TimesChecked(p.rows - 1, stride);
    if (end) end = PlusChecked(*end, f.off[p.index]);
    if (end) end = PlusChecked(*end, p.rowBytes);
    if (!end) {
      return errs::Error(
          fmt::format("plane {} of a yuv picture ends past its {} bytes", p.index, f.size));
    }
    if (*end > f.size) {
      return errs::Error(fmt::format("plane {} of a yuv picture ends at byte {}, past its {} bytes",
                                     p.index, *end, f.size));
    }
  }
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

std::uint32_t YuvFeatures(const Yv& yv) {
  // All four entries count, even those of planes the form lacks; zeros pass as aligned.
  bool aligned = true;
  for (int p = 0; p < 4; ++p) aligned = aligned && yv.off[p] % 4 == 0 && yv.stride[p] % 4 == 0;
  std::uint32_t f = 0;
  if (yv.bytes == 2) f |= yuvWide;
  if (yv.high != 0) f |= yuvHigh;
  if (yv.sx != 0) f |= yuvSX;
  if (yv.sy != 0) f |= yuvSY;
  if (yv.semi != 0) f |= yuvSemi;
  if (yv.alpha != 0) f |= yuvAlpha;
  if (yv.unorm != 0) f |= yuvUnorm;
  if (aligned) f |= yuvAligned;
  return f;
}

errs::Result<Bind> UnyuvPass(RenderEngine& engine, Recording& rec, Yv yv,
                             std::span<const std::byte> bytes, std::optional<Bind> inPlace,
                             std::optional<Bind> onto) {
  if (auto fits = PictureFits(engine, yv.w, yv.h); !fits) return fits.error();
  const std::uint64_t texels = (bytes.size() + 15) / 16;
  if (texels > engine.MaxTexels()) {
    return errs::Error(fmt::format(
        "a yuv picture of {} bytes is more than this GPU reads in one texel view", bytes.size()));
  }
  // This one choice sets the buffer's size, the kernel's feature bit and the view returned, which
  // must agree: 8 bytes a pixel for 16-bit channels, 16 for floats. Drawing onto the canvas always
  // takes floats.
  yv.unorm = !onto && engine.ReadsRGBA16() ? 1 : 0;
  const std::uint64_t picBytes = *PlaneBytes(yv.w, yv.h, yv.unorm != 0 ? 8 : 16);
  const Bind pic = onto ? *onto : Bind(engine.Take(Slot::pic, picBytes));
  // The caller's buffer is read directly only if it spans exactly the rounded-up texels; otherwise
  // the bytes are uploaded.
  if (!inPlace || inPlace->size() != texels * 16) {
    const GpuBuffer& raw = engine.Take(Slot::raw, texels * 16);
    // The last texel's spare bytes read as zero samples.
    if (bytes.size() % 16 != 0) rec.Zero(raw, bytes.size() / 16 * 16, 16);
    // Must follow the zeroing, which covers the whole last texel: for 100 bytes it clears 96 to
    // 111, then the upload fills 96 to 99 again.
    rec.Upload(raw, 0, bytes);
    inPlace = Bind(raw, 0, texels * 16);
  }
  // One invocation for each 8×2 block.
  rec.Run(Kernel::unyuv, {*inPlace, pic, Bind::block(yv)}, GroupsOf16((yv.w + 7) / 8),
          GroupsOf16((yv.h + 1) / 2), 1, YuvFeatures(yv) | (onto ? yuvCanvas : 0u));
  if (onto) return *onto;
  return yv.unorm != 0 ? Bind::rgba16(*pic.buffer(), 0, picBytes) : pic;
}

}  // namespace tulvo::gpu
