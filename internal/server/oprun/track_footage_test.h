// A project over footage made with FFmpeg in a temp folder, for the tests
// of the point tracker and the stabiliser.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/host.h"
#include "internal/testdir/testdir.h"

namespace tulvo::oprun::testing {

struct Footage {
  Footage() = default;
  ~Footage() {
    if (eng) eng->Close();
  }
  Footage(const Footage&) = delete;
  Footage& operator=(const Footage&) = delete;

  // Opens the project over the sources.
  void Open(std::vector<engine::Source> sources) {
    engine::Project p;
    p.id = "p1";
    p.name = "Track";
    p.fps = 25;
    p.w = 640;
    p.h = 360;
    p.sources = std::move(sources);
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  server::Server Srv() { return {&host, proj.get()}; }

  // Runs ffmpeg with the arguments writing dir/name; fails the test when it
  // fails. Gives the file's path.
  std::string Make(const std::string& name, const std::vector<std::string>& args) {
    const std::string path = (std::filesystem::path(dir.path) / name).string();
    std::vector<std::string> all = {"-v", "error", "-y", "-nostdin"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(path);
    osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "ffmpeg", all);
    EXPECT_TRUE(ran.status) << ran.status.error().message() << ": " << ran.output;
    return path;
  }

  // One still of ffmpeg's test picture at the size, as PNG.
  std::string Still(const std::string& name, const std::string& size) {
    return Make(name, {"-f", "lavfi", "-i", "testsrc2=s=" + size, "-frames:v", "1"});
  }

  // frames of the still at 25 a second through the filter, kept losslessly.
  std::string Moved(const std::string& name, const std::string& still, const std::string& filter,
                    int frames) {
    return Make(name, {"-loop", "1", "-framerate", "25", "-i", still, "-vf", filter, "-frames:v",
                       std::to_string(frames), "-c:v", "ffv1", "-pix_fmt", "yuv420p"});
  }

  // A source of w × h pixels at 25 frames a second over the file.
  static engine::Source Source(const std::string& id, const std::string& file, int64_t w, int64_t h,
                               int64_t frames) {
    engine::Source s;
    s.id = id;
    s.name = id;
    s.frames = frames;
    s.fps = 25;
    s.w = w;
    s.h = h;
    s.media = {{"plate", "video", "", 0, file}};
    return s;
  }

  testdir::TempDir dir{"tulvo-track"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
};

}  // namespace tulvo::oprun::testing
