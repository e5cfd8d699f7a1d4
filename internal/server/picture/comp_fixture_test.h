// Tiny media made with FFmpeg, a project engine over them and timelines
// built in the test, for the compositor's tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/host.h"
#include "internal/server/picture/comp.h"
#include "internal/testdir/testdir.h"
#include "internal/testdir/children.h"
#include "internal/testdir/fresh_process.h"

namespace tulvo::picture::testing {

inline constexpr int kW = 64, kH = 36;

// Runs ffmpeg with the arguments; fails the test when it fails.
void MakeMedia(const std::vector<std::string>& args);

// The media every test shares, made once: "red" (10 s of pure red), "src2"
// (a 2 s testsrc2 clip), "still" (a PNG, white on its left half, black on
// its right), "flash" (21 s of black whose frame 439 is pure red and 440
// pure green), "greens.mkv" (2 s of a green screen on its left half, pure
// blue on its right, not a source of the project), "broken" (a file that
// holds no picture); the project's source "narrow" shows "red" as a picture
// half as wide as it is high.
const std::string& MediaDir();

engine::Source SourceOf(const std::string& id, const std::string& file, int64_t frames,
                        bool still = false);

engine::Clip ClipOf(std::string id, std::string track, std::string src, int64_t at, int64_t len,
                    int64_t in = 0);

// The clip with its layer changed by set.
engine::Clip WithLayer(engine::Clip c, const std::function<void(engine::Layer&)>& set);

// A project over the shared media and any more sources, with the given
// working space and picture engine.
class Project {
 public:
  explicit Project(std::string working = "", std::string pictureEngine = "",
                   std::vector<engine::Source> more = {});
  ~Project();

  std::shared_ptr<const engine::Timeline> Timeline(std::vector<engine::Clip> clips) const;
  std::unique_ptr<Comp> Make(std::vector<engine::Clip> clips, CompOpts o = {});
  std::unique_ptr<Comp> Make(std::vector<engine::Clip> clips, CompOpts o, Spaces spaces);

  testdir::TempDir dir;
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;
};

// The GPU helper is decided once a process.
using testdir::InFreshProcess;

// The RGB of canvas pixel (x, y).
std::array<float, 3> At(std::span<const float> canvas, int x, int y);

// FFmpeg processes that are children of this one.
inline int FFmpegChildren() { return testdir::ChildrenNamed("ffmpeg"); }

}  // namespace tulvo::picture::testing
