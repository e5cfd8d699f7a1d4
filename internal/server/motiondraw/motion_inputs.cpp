// The frames of a spec's inputs, drawn through the compositor into the
// folders the renderer reads them from.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "internal/motion/hash.h"
#include "internal/safefile/write.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/picture/comp.h"
#include "internal/text/png.h"

namespace fs = std::filesystem;

namespace tulvo::motiondraw {

namespace {

// One drawing at a time into an input folder: two runs of one spec may
// both find it not done.
std::mutex& folderLock(const std::string& dir) {
  // The map is locked only while an entry is looked up or made; the caller then locks the returned
  // mutex for the whole drawing, so work in one folder does not hold up another. Entries are never
  // erased, which keeps the returned reference valid.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(mu);
  auto& m = locks[dir];
  if (!m) m = std::make_unique<std::mutex>();
  return *m;
}

// Rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128. The clamp comes first because a float
// outside the byte's range has no defined conversion.
uint8_t byteOf(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

errs::Status drawInput(const server::Server& s, std::stop_token stop, const Mspec& spec,
                       const std::string& name, const Minput& in) {
  std::error_code ec;
  fs::create_directories(in.Dir, ec);
  if (ec) return errs::Error::System("mkdir", in.Dir, ec);
  fs::permissions(in.Dir, fs::perms(0755), ec);

  // The clip is drawn alone from frame 0 of a timeline of its own, so its place, fades and link on
  // the real one must not shape the picture. Its track has to match the one pushed below.
  engine::Clip c = in.Clip;
  c.at = 0;
  c.off = false;
  c.link.clear();
  c.dissolve = c.fade_in = c.fade_out = 0;
  c.track = "V1";
  auto t = std::make_shared<engine::Timeline>();
  t->id = spec.Tl + ".input." + name;
  t->fps = spec.Fps;
  t->w = in.W;
  t->h = in.H;
  t->tracks.push_back({.id = "V1", .kind = "video", .name = "V1"});
  t->clips.push_back(c);
  auto comp = picture::NewComp(s, s.Engine(), t,
                               picture::CompOpts{.W = in.W, .H = in.H, .FPS = spec.Fps, .Full = true,
                                                 .Dir = (fs::path(s.Dir()) / "cache").string(),
                                                 .Alpha = true});
  std::vector<uint8_t> rgba(std::size_t(in.W) * std::size_t(in.H) * 4);
  for (int64_t f = 0; f < in.Frames; f++) {
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    // Frames past the clip's end repeat its last one: with a len of 10, f = 11 draws frame 9. A
    // len of 0 draws frame 0.
    auto frame = comp->Frame(stop, std::min(f, std::max<int64_t>(1, c.len) - 1));
    if (!frame) return errs::Error(fmt::format("the input {}: {}", name, frame.error().message()));
    const float* rgb = frame->data();
    const std::vector<float>& alpha = comp->Alpha;
    for (std::size_t i = 0, n = rgba.size() / 4; i < n; i++) {
      // The canvas comes premultiplied; the file holds straight colour.
      const float a = i < alpha.size() ? std::clamp(alpha[i], 0.0f, 1.0f) : 1.0f;
      // Premultiplied 0.25 at alpha 0.5 is stored as 0.5, byte 128. A clear pixel gets 0 instead
      // of a division by zero.
      for (int k = 0; k < 3; k++) rgba[i * 4 + k] = byteOf(a > 0 ? rgb[i * 3 + k] / a : 0);
      rgba[i * 4 + 3] = byteOf(a);
    }
    auto png = text::RGBA8PNG(rgba.data(), in.W, in.H);
    if (!png) return png.error();
    if (auto st = safefile::Write(motion::Frame(in.Dir, f), *png, 0644); !st) return st;
  }
  comp->Close();
  // Written last, so the marker stands for a full set of frames. A stop or a failed write returns
  // before this, and the next run draws the folder again from frame 0.
  return safefile::Write((fs::path(in.Dir) / "done").string(), "", 0644);
}

}  // namespace

errs::Status motionInputs(const server::Server& s, std::stop_token stop, const Mspec& spec) {
  for (const auto& [name, in] : spec.Inputs) {
    std::lock_guard lock(folderLock(in.Dir));
    std::error_code ec;
    // Looked up under the folder's lock: a second run waits for the first, then finds the marker
    // and skips the drawing.
    if (fs::exists(fs::path(in.Dir) / "done", ec)) continue;
    if (auto st = drawInput(s, stop, spec, name, in); !st) return st;
  }
  return {};
}

}  // namespace tulvo::motiondraw
