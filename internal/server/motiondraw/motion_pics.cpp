/*
 * Decodes a PNG through libpng's simplified API into 8-bit RGBA and turns that into floats
 * premultiplied by alpha. The dither is a separate step that changes such a float picture in
 * place. Both pixel passes hand out bands of rows to parallel workers, and each writes only inside
 * its own band, so they need no lock.
 */
#include "internal/server/motiondraw/motion_pics.h"

#include <algorithm>
#include <vector>

#include <png.h>

#include <fmt/format.h>

#include "internal/safefile/read.h"
#include "internal/text/parallel.h"

namespace tulvo::motiondraw {

errs::Result<RGBA8> ReadPNG(const std::string& path) {
  auto bytes = safefile::Read(path, std::size_t{1} << 30);
  if (!bytes) return bytes.error();
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes->data(), bytes->size()))
    return errs::Error(fmt::format("{}: {}", path, image.message));
  // Set before the size is taken, since PNG_IMAGE_SIZE follows the format; libpng converts grey or
  // palette files to these four channels.
  image.format = PNG_FORMAT_RGBA;
  RGBA8 out{.W = int(image.width), .H = int(image.height), .P = {}};
  out.P.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.P.data(), 0, nullptr)) {
    png_image_free(&image);
    return errs::Error(fmt::format("{}: {}", path, image.message));
  }
  return out;
}

errs::Result<text::Pic> MotionPicOf(const std::string& path) {
  auto png = ReadPNG(path);
  if (!png) return png.error();
  const std::vector<uint8_t>& rgba = png->P;
  text::Pic pic = text::NewPic(png->W, png->H);
  const int w = pic.W;
  text::Parallel(pic.H, [&](int lo, int hi) {
    for (std::size_t i = std::size_t(lo) * w * 4, end = std::size_t(hi) * w * 4; i < end; i += 4) {
      const float a = float(rgba[i + 3]) / 255.0f;
      for (int k = 0; k < 3; k++) pic.P[i + k] = float(rgba[i + k]) / 255.0f * a;
      pic.P[i + 3] = a;
    }
  });
  return pic;
}

void DitherPic(text::Pic& pic, int64_t frame) {
  const uint32_t f = uint32_t(uint64_t(frame));
  const int w = pic.W;
  text::Parallel(pic.H, [&](int lo, int hi) {
    for (std::size_t i = std::size_t(lo) * w, end = std::size_t(hi) * w; i < end; i++) {
      float* px = &pic.P[i * 4];
      const float a = px[3];
      if (a <= 0) continue;
      // Hashes the index in the whole picture, not in the band, so the split over workers cannot
      // change the noise.
      uint32_t h = (uint32_t(i) * 2654435761u) ^ (f * 40503u);
      h ^= h >> 13;
      h *= 1274126177u;
      // The difference of the hash's two 16-bit halves lies between -1/255 and 1/255, with small
      // values the likeliest.
      const float d = (float(h & 0xFFFF) / 65535.0f - float(h >> 16) / 65535.0f) / 255.0f;
      for (int k = 0; k < 3; k++) px[k] = std::max(0.0f, px[k] + d * a);
    }
  });
}

}  // namespace tulvo::motiondraw
