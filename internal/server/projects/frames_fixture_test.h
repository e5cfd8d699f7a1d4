// An open project served on a loopback port with media made by FFmpeg, an
// FFmpeg on PATH that notes each run, and a JPEG reader for the answers.
#pragma once

#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/osproc/look_path.h"
#include "internal/testdir/noted_program.h"
#include "internal/server/projects/imports_fixture_test.h"

namespace tulvo::projects::testing {

// 50 frames of the source on V1 from the frame at, without its sound.
inline engine::Op put(std::string src, int64_t at) {
  engine::Op o;
  o.op = "overwrite";
  o.src = std::move(src);
  o.at = at;
  o.len = 50;
  o.v = "V1";
  o.a = "-";
  return o;
}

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
inline Decoded decodeJPEG(const std::string& bytes) {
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

struct FramesFixture : ServedImports {
  std::string real;  // FFmpeg itself
  std::optional<testdir::NotedProgram> noted;  // the FFmpeg on PATH
  std::shared_ptr<engine::Engine> e;

  void SetUp() override {
    ServedImports::SetUp();
    e = p->Eng.load();
    real = osproc::LookPath("ffmpeg");
    ASSERT_FALSE(real.empty()) << "these tests read media with FFmpeg";
    noted.emplace(tmp.path, "ffmpeg", real);
  }
  void TearDown() override {
    noted.reset();
    e.reset();
    ServedImports::TearDown();
  }

  // The runs of FFmpeg so far, one line each: its arguments.
  std::vector<std::string> ffmpegRuns() const { return noted->Runs(); }

  // Makes Media/<name> in the project with FFmpeg's arguments before it,
  // unnoted.
  std::string media(const std::string& name, const std::string& args) {
    const std::string path = dir() + "/Media/" + name;
    std::filesystem::create_directories(dir() + "/Media");
    const std::string cmd = real + " -v error -y -nostdin " + args + " '" + path + "' </dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << args;
    return path;
  }

  // A source whose plate is the file.
  static engine::Source source(std::string id, std::string name, const std::string& file,
                               int64_t frames, double fps) {
    engine::Source s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.frames = frames;
    s.fps = fps;
    s.media = {engine::Media{.key = "plate", .kind = "video", .label = "Original", .url = file}};
    return s;
  }
  void add(std::vector<engine::Source> sources) {
    e->AddSources(engine::Bin{.id = "media", .name = "Media"}, std::move(sources));
  }

  server::testing::Reply get(const std::string& target) { return served->Get(target); }
  static std::string errorOf(const server::testing::Reply& r) {
    auto j = nlohmann::json::parse(r.body(), nullptr, false);
    return j.is_object() && j.contains("error") ? j["error"].get<std::string>() : r.body();
  }
};

}  // namespace tulvo::projects::testing
