/*
 * Turns float RGB canvases into packed RGBA pixels and those into image bytes. The 8-bit path goes
 * from CanvasRGBA8, through ScaleTo when a crop or another size is wanted, to EncodeJPEG; the
 * 16-bit path goes from CanvasRGBA16 straight to EncodePNG16. Rows have no padding, so each buffer
 * needs w * h * 4 samples.
 */
#include "internal/server/projects/frame_encode.h"

#include <png.h>
#include <stb_image_resize.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/text/jpeg.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace {

// Rounds to nearest and clamps: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 reaches 255.5 and gives
// 255. Clamping comes before the cast because converting an out-of-range float is undefined.
uint8_t byteOf(float v) {
  const float scaled = v * 255 + 0.5f;
  if (!(scaled > 0)) return 0;  // NaN too
  return scaled >= 255 ? 255 : uint8_t(scaled);
}

uint16_t wordOf(float v) {
  const float scaled = v * 65535 + 0.5f;
  if (!(scaled > 0)) return 0;
  return scaled >= 65535 ? 65535 : uint16_t(scaled);
}

void pngWrite(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
}

// libpng requires an error handler not to return, so this jumps back to the setjmp in pngOf.
void pngFailed(png_structp png, png_const_charp message) {
  auto* out = static_cast<char*>(png_get_error_ptr(png));
  std::snprintf(out, 256, "%s", message);
  png_longjmp(png, 1);
}

// As compress: nothing with a destructor lives between the jump's ends.
bool pngOf(const std::vector<uint16_t>& rgba, int w, int h, std::string* out, char* message) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, message, pngFailed, nullptr);
  if (!png) {
    std::snprintf(message, 256, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A libpng failure further down comes back here as a second, nonzero return of setjmp, so one
  // branch frees the structs for both cases.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    if (!info) std::snprintf(message, 256, "out of memory");
    return false;
  }
  png_set_write_fn(png, out, pngWrite, nullptr);
  // Trades a larger file for faster encoding; the pixels are unaffected, as PNG is lossless.
  png_set_compression_level(png, Z_BEST_SPEED);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 16, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // PNG holds its samples big-endian.
  png_set_swap(png);
  for (int y = 0; y < h; ++y) {
    // The offset counts 16-bit samples, four to a pixel, and is widened to size_t before
    // multiplying.
    auto row = reinterpret_cast<png_const_bytep>(rgba.data() + size_t(y) * w * 4);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

RGBA8 CanvasRGBA8(const float* rgb, int w, int h) {
  RGBA8 out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
    for (int c = 0; c < 3; ++c) out.P[i * 4 + c] = byteOf(rgb[i * 3 + c]);
    out.P[i * 4 + 3] = 255;
  }
  return out;
}

std::vector<uint16_t> CanvasRGBA16(const float* rgb, int w, int h) {
  std::vector<uint16_t> out(size_t(w) * h * 4);
  for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
    for (int c = 0; c < 3; ++c) out[i * 4 + c] = wordOf(rgb[i * 3 + c]);
    out[i * 4 + 3] = 65535;
  }
  return out;
}

errs::Result<RGBA8> ScaleTo(const RGBA8& pic, int width, const std::optional<server::Crop>& crop) {
  int x0 = 0, y0 = 0, x1 = pic.W, y1 = pic.H;
  if (crop) {
    // The crop is in fractions of the picture. Its size is raised to at least 0.01, then cut to
    // what is left right of x; height works likewise.
    const double cw = std::min(std::max(crop->w, 0.01), 1 - crop->x);
    const double ch = std::min(std::max(crop->h, 0.01), 1 - crop->y);
    x0 = int(std::trunc(crop->x * pic.W));
    x1 = int(std::trunc((crop->x + cw) * pic.W));
    y0 = int(std::trunc(crop->y * pic.H));
    y1 = int(std::trunc((crop->y + ch) * pic.H));
  }
  const int rw = std::max(x1 - x0, 1), rh = std::max(y1 - y0, 1);
  RGBA8 rect{rw, rh, std::vector<uint8_t>(size_t(rw) * rh * 4)};
  for (int y = 0; y < rh; ++y) {
    const int sy = y0 + y;
    if (sy < 0 || sy >= pic.H) continue;
    // Copies only the columns that overlap the picture; the rest of rect stays zero. For a width
    // of 100, x = -0.25 and w = 0.5 give x0 = -25 and rw = 50, so picture columns 0 to 24 land in
    // 25 to 49.
    const int from = std::max(0, -x0), to = std::min(rw, pic.W - x0);
    if (from >= to) continue;
    std::memcpy(rect.P.data() + (size_t(y) * rw + from) * 4,
                pic.P.data() + (size_t(sy) * pic.W + x0 + from) * 4, size_t(to - from) * 4);
  }
  // Keeps the crop's proportions: 1920 by 1080 at width 320 gives 180. Very flat crops still get 2
  // rows.
  const int height = int(std::max<int64_t>(textfmt::Round(double(width) * rh / rw), 2));
  RGBA8 out{width, height, std::vector<uint8_t>(size_t(width) * height * 4)};
  if (!stbir_resize_uint8_generic(rect.P.data(), rw, rh, rw * 4, out.P.data(), width, height,
                                  width * 4, 4, STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP,
                                  STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr))
    return errs::Error("the frame could not be scaled");
  return out;
}

errs::Result<std::string> EncodeJPEG(const RGBA8& pic, int quality) {
  return text::RGBA8JPEG(pic.P.data(), pic.W, pic.H, quality);
}

errs::Result<std::string> EncodePNG16(const std::vector<uint16_t>& rgba, int w, int h) {
  // The string lives here, outside pngOf, so that the error jump does not skip its destructor.
  std::string out;
  char message[256] = {};
  if (!pngOf(rgba, w, h, &out, message))
    return errs::Error(std::string("the PNG could not be made: ") + message);
  return out;
}

}  // namespace tulvo::projects
