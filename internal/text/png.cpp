/*
 * Turns premultiplied float pixels into straight bytes, then has libpng compress them into a
 * string in memory. PicPNG checks and converts the picture and hands the bytes to RGBA8PNG, which
 * runs encode with a Writer on its stack. The libpng callbacks reach that Writer to append output,
 * or to leave the message that becomes the returned error.
 */
#include "internal/text/png.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

namespace tulvo::text {
namespace {

// libpng reports errors by a jump back into the encoding call, so the call
// holds no object with a destructor and the message lands here.
struct Writer {
  std::string* out;
  char msg[200];
  std::jmp_buf jump;
};

void onError(png_structp png, png_const_charp msg) {
  auto* w = static_cast<Writer*>(png_get_error_ptr(png));
  std::snprintf(w->msg, sizeof w->msg, "%s", msg);
  // libpng does not allow an error handler to return; the jump lands in encode, which frees both
  // structs.
  std::longjmp(w->jump, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, size_t n) {
  static_cast<Writer*>(png_get_io_ptr(png))->out->append(reinterpret_cast<const char*>(data), n);
}

void onFlush(png_structp) {}

bool encode(Writer* w, const uint8_t* rgba, int width, int height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, w, onError, onWarning);
  if (!png) {
    std::snprintf(w->msg, sizeof w->msg, "the PNG encoder could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (setjmp(w->jump)) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  // Raised after setjmp, so this failure takes the same cleanup path as the later ones.
  if (!info) png_error(png, "the PNG encoder could not start");
  png_set_write_fn(png, w, onWrite, onFlush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, rgba + size_t(y) * width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// v held to 0..1 (NaN as 0) as a byte.
uint8_t toByte(float v) { return uint8_t((v > 0 ? std::min(v, 1.0f) : 0.0f) * 255 + 0.5f); }

}  // namespace

errs::Result<std::string> PicPNG(const Pic& pic) {
  size_t n = size_t(std::max(pic.W, 0)) * size_t(std::max(pic.H, 0));
  // The loop below reads P by index up to n * 4, so the sizes must agree first.
  if (pic.P.size() != n * 4)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("a {}×{} picture holds {} values", pic.W, pic.H, pic.P.size()));
  std::vector<uint8_t> rgba(n * 4, 0);
  for (size_t i = 0; i < n; i++) {
    const float* px = &pic.P[i * 4];
    float a = px[3];
    // Also taken for a NaN alpha: the pixel stays four zero bytes and nothing is divided by zero.
    if (!(a > 0)) continue;
    // A colour above its alpha passes 1 here, as 0.8 / 0.5 = 1.6, and toByte holds it to 255.
    for (int c = 0; c < 3; c++) rgba[i * 4 + c] = toByte(px[c] / a);
    rgba[i * 4 + 3] = toByte(a);
  }
  return RGBA8PNG(rgba.data(), pic.W, pic.H);
}

errs::Result<std::string> RGBA8PNG(const uint8_t* rgba, int w, int h) {
  std::string out;
  Writer wr{&out, {}, {}};
  if (!encode(&wr, rgba, w, h)) return errs::Error(wr.msg);
  return out;
}

}  // namespace tulvo::text
