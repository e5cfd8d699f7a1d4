// Reading a JPEG back in a test, to look at the pixels a routine drew.
// The test program links libjpeg.
#pragma once

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <string>
#include <vector>

namespace tulvo::testdir {

// A decoded JPEG: RGB rows from the top.
struct Decoded {
  int w = 0, h = 0;
  std::vector<unsigned char> rgb;
  // The mean of the three channels over the picture.
  double mean() const {
    double sum = 0;
    for (unsigned char v : rgb) sum += v;
    return rgb.empty() ? 0 : sum / double(rgb.size());
  }
  const unsigned char* at(int x, int y) const { return &rgb[(size_t(y) * w + x) * 3]; }
};

// Fails the test (and answers an empty picture) for bytes that are not a
// JPEG.
inline Decoded DecodeJPEG(const std::string& bytes) {
  Decoded out;
  if (bytes.size() < 4 || bytes.compare(0, 3, "\xff\xd8\xff") != 0) {
    ADD_FAILURE() << "not a JPEG: " << bytes.substr(0, 200);
    return out;
  }
  jpeg_decompress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out.w = int(info.output_width);
  out.h = int(info.output_height);
  out.rgb.resize(size_t(out.w) * out.h * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.rgb.data() + size_t(info.output_scanline) * out.w * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace tulvo::testdir
