// The golden titles (testdata/titles.json and a PNG of each) and the
// comparison of pictures against them, for the tests of the titles and of
// the frames that draw them. TULVO_GOLDEN_DIR names the testdata folder.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/model/look.h"
#include "internal/jsonform/record.h"

namespace tulvo::text::testing {

constexpr int goldenW = 480, goldenH = 270;

struct GoldenTitle {
  std::string name;
  engine::Title title;
  nlohmann::json fields;  // the title as written in the file
  int64_t frame = 0, frames = 0;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string GoldenPath(const std::string& name) {
  return std::string(TULVO_GOLDEN_DIR) + "/titles/" + name + ".png";
}

inline std::vector<GoldenTitle> GoldenTitles() {
  std::vector<GoldenTitle> out;
  const auto all = nlohmann::json::parse(Slurp(std::string(TULVO_GOLDEN_DIR) + "/titles.json"));
  for (const auto& [name, g] : all.items()) {
    GoldenTitle t{.name = name, .fields = g["title"], .frame = g["frame"], .frames = g["frames"]};
    auto read = jsonform::fromJSON(g["title"].dump(), t.title);
    EXPECT_TRUE(read) << name << ": " << read.error().message();
    out.push_back(std::move(t));
  }
  return out;
}

// A PNG's pixels as straight 8-bit RGBA, rows from the top; empty (and a
// failure) when the bytes are no PNG.
inline std::vector<uint8_t> ReadPNG(const std::string& bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "the PNG does not decode: " << image.message;
    return {};
  }
  return rgba;
}

struct PixelDiff {
  double within2 = 0;  // share of pixels no channel of which is off by more than 2/255
  int most = 0;        // the largest difference of any channel, in 1/255
};

// Two straight RGBA pictures of one size compared premultiplied, where a
// faint pixel's colour counts as little as it shows.
inline PixelDiff Compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  PixelDiff d;
  const size_t n = std::min(a.size(), b.size()) / 4;
  size_t close = 0;
  for (size_t i = 0; i < n; i++) {
    int worst = std::abs(int(a[i * 4 + 3]) - int(b[i * 4 + 3]));
    for (int c = 0; c < 3; c++) {
      const int pa = (a[i * 4 + c] * a[i * 4 + 3] + 127) / 255;
      const int pb = (b[i * 4 + c] * b[i * 4 + 3] + 127) / 255;
      worst = std::max(worst, std::abs(pa - pb));
    }
    close += worst <= 2;
    d.most = std::max(d.most, worst);
  }
  d.within2 = n ? double(close) / double(n) : 0;
  return d;
}

}  // namespace tulvo::text::testing
