// An open project served on a loopback port with media made by FFmpeg, an
// FFmpeg on PATH that notes each run, and a JPEG reader for the answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/osproc/look_path.h"
#include "internal/server/projects/imports_fixture_test.h"
#include "internal/testdir/jpeg.h"
#include "internal/testdir/noted_program.h"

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

using testdir::Decoded;
inline constexpr auto& decodeJPEG = testdir::DecodeJPEG;

struct FramesFixture : ServedImports {
  std::string real;                            // FFmpeg itself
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
