#include "internal/text/jpeg.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <cstring>

namespace tulvo::text {

namespace {

// libjpeg reports errors through error_exit, which must not return: it
// jumps back to the encoder with the message.
struct jpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void jpegFailed(j_common_ptr info) {
  auto* errs = reinterpret_cast<jpegErrors*>(info->err);
  (*info->err->format_message)(info, errs->message);
  std::longjmp(errs->back, 1);
}

// The encoding proper, free of objects with destructors so the jump back
// skips none; the bytes come in a buffer libjpeg allocated.
bool compress(const uint8_t* rgba, int w, int h, int quality, unsigned char** out,
              unsigned long* size, char* message) {
  jpeg_compress_struct info;
  jpegErrors errs;
  info.err = jpeg_std_error(&errs.mgr);
  errs.mgr.error_exit = jpegFailed;
  if (setjmp(errs.back)) {
    jpeg_destroy_compress(&info);
    std::memcpy(message, errs.message, JMSG_LENGTH_MAX);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, size);
  info.image_width = JDIMENSION(w);
  info.image_height = JDIMENSION(h);
  info.input_components = 4;
  info.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgba + size_t(info.next_scanline) * w * 4);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

errs::Result<std::string> RGBA8JPEG(const uint8_t* rgba, int w, int h, int quality) {
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool ok = compress(rgba, w, h, quality, &buf, &size, message);
  std::string out;
  if (ok) out.assign(reinterpret_cast<const char*>(buf), size);
  std::free(buf);
  if (!ok) return errs::Error(std::string("the JPEG could not be made: ") + message);
  return out;
}

}  // namespace tulvo::text
