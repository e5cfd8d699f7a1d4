#include "internal/server/audiofx/ramp_sound.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/speed.h"
#include "internal/project/ff.h"
#include "internal/project/ff_stream.h"
#include "internal/project/stamp.h"
#include "internal/server/host/opcall.h"
#include "internal/textfmt/sha1.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audiofx {
namespace {

namespace fs = std::filesystem;
using textfmt::ShortNumber;

constexpr double rate = 48000;
constexpr int64_t hop = 512;
constexpr int64_t grain = 2048;
constexpr int64_t half = grain / 2;
constexpr int64_t reach = 256;  // how far a grain's start may move to line up
constexpr int64_t reachStep = 8;
constexpr int64_t scoreStep = 16;
constexpr int64_t scoreSpan = 1024;

// The speed keys as [{0 1 } {48 2 linear}].
std::string keysText(const engine::Clip& c) {
  std::string out = "[";
  auto it = c.anim.find("speed");
  if (it != c.anim.end())
    for (const engine::Key& k : it->second) {
      if (out.size() > 1) out += ' ';
      out += fmt::format("{{{} {} {}}}", k.f, ShortNumber(k.v), k.ease);
    }
  return out + "]";
}

// What decides the file's content. A steps effect holds the source frames
// the ramp reads, so it takes part too.
std::string cacheText(const std::string& file, const engine::Clip& c, int64_t pre, int64_t total,
                      double fps) {
  std::string text = fmt::format("{}|{}|{}|{}|{}|{}|{}|{}", file, project::StampOf(file), c.in, pre,
                                 total, ShortNumber(fps), keysText(c), ShortNumber(c.speed));
  if (const engine::Effect* steps = engine::EffectOf(c, "steps"))
    text += fmt::format("|steps {} {}", ShortNumber(steps->amount), ShortNumber(steps->speed));
  return text;
}

// The source frame of each whole clip frame from first on, read between
// them along the line joining the two around: the engine sums a ramp in
// quarter frames, which is exact at whole frames only, and a quarter
// frame's error between them would sound a hold and shake the rate.
class SourceFrames {
 public:
  SourceFrames(const engine::Clip& c, int64_t first, int64_t last) : first_(first) {
    for (int64_t x = first; x <= last; ++x) at_.push_back(engine::SrcFrame(c, double(x)));
  }
  double operator()(double x) const {
    const double i = std::clamp(x - double(first_), 0.0, double(at_.size() - 1));
    const size_t below = size_t(i);
    if (below + 1 >= at_.size()) return at_.back();
    const double t = i - double(below);
    return at_[below] + t * (at_[below + 1] - at_[below]);
  }
  // Over the whole frames from a to b, both included.
  std::pair<double, double> Range(int64_t a, int64_t b) const {
    auto from = at_.begin() + (a - first_), to = at_.begin() + (b - first_) + 1;
    auto [lo, hi] = std::minmax_element(from, to);
    return {*lo, *hi};
  }

 private:
  int64_t first_;
  std::vector<double> at_;
};

struct Stereo {
  std::vector<float> left, right;
};

Stereo deinterleave(std::string_view bytes) {
  const size_t n = bytes.size() / 8;
  Stereo s{std::vector<float>(n), std::vector<float>(n)};
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&s.left[i], bytes.data() + 8 * i, 4);
    std::memcpy(&s.right[i], bytes.data() + 8 * i + 4, 4);
  }
  return s;
}

// Lays the grains: in holds the source from its frame first on, the
// answer is total / fps seconds interleaved.
std::string grains(const Stereo& in, const SourceFrames& frames, int64_t pre, int64_t total,
                   double fps, double first) {
  const int64_t n = int64_t(in.left.size());
  const int64_t N = int64_t(double(total) / fps * rate);
  std::vector<float> left(size_t(N + 4096)), right(left.size()), weight(left.size());
  std::vector<float> w(grain);
  for (int64_t j = 0; j < grain; ++j)
    w[j] = 0.5f - 0.5f * std::cos(2 * std::numbers::pi_v<float> * float(j) / float(grain - 1));
  auto pos = [&](double x) { return frames(x) / fps * rate - first / fps * rate; };
  auto inside = [&](int64_t i) { return i >= 0 && i < n; };

  bool placed = false;
  int64_t direction = 1, next = 0;
  for (int64_t o = 0; o < N; o += hop) {
    const double p = pos(double(o + half) * fps / rate - double(pre));
    const double q = pos(double(o + half + hop) * fps / rate - double(pre));
    const double speed = (q - p) / double(hop);
    if (std::abs(speed) < 0.02) continue;  // a hold: silence
    const int64_t d = speed < 0 ? -1 : 1;
    int64_t start = int64_t(p) - d * half;
    if (placed && d == direction) {
      double best = -std::numeric_limits<double>::infinity();
      int64_t chosen = start;
      for (int64_t delta = -reach; delta <= reach; delta += reachStep) {
        const int64_t s = start + delta;
        double score = 0;
        for (int64_t j = 0; j < scoreSpan; j += scoreStep) {
          const int64_t a = next + d * j, b = s + d * j;
          if (inside(a) && inside(b)) score += double(in.left[a]) * double(in.left[b]);
        }
        if (score > best) {
          best = score;
          chosen = s;
        }
      }
      start = chosen;
    }
    for (int64_t j = 0; j < grain; ++j) {
      const int64_t i = start + d * j;
      if (!inside(i)) continue;
      left[o + j] += in.left[i] * w[j];
      right[o + j] += in.right[i] * w[j];
      weight[o + j] += w[j];
    }
    next = start + d * hop;
    direction = d;
    placed = true;
  }

  std::string out(size_t(N) * 8, '\0');
  for (int64_t k = 0; k < N; ++k) {
    const float g = weight[k] > 0.05f ? 1 / weight[k] : 1;
    const float l = left[k] * g, r = right[k] * g;
    std::memcpy(out.data() + 8 * k, &l, 4);
    std::memcpy(out.data() + 8 * k + 4, &r, 4);
  }
  return out;
}

}  // namespace

errs::Result<std::string> RampSound(std::stop_token stop, const std::string& dir,
                                    const std::string& file, const engine::Clip& clip, int64_t pre,
                                    int64_t total, double fps) {
  const fs::path folder = fs::path(dir) / "cache" / "ramps";
  const std::string name = textfmt::Sha1Hex(cacheText(file, clip, pre, total, fps));
  const std::string path = (folder / (name + ".wav")).string();
  std::error_code ec;
  if (fs::exists(path, ec)) return path;
  fs::create_directories(folder, ec);
  if (ec) return errs::Error::System("make", folder.string(), ec);

  // Only the stretch of the source the clip's frames reach, two frames more
  // each side.
  // The grains reach a grain's length past the end.
  const int64_t past = int64_t(std::ceil(double(grain) * fps / rate)) + 1;
  const SourceFrames frames(clip, -pre, total - pre + past);
  const auto [lo, hi] = frames.Range(-pre, total - pre);
  const double first = std::max(lo - 2, 0.0);
  std::string decoded;
  auto read = project::FFStream(
      stop,
      {"-nostdin", "-v", "error", "-ss", server::Secs(first / fps), "-t",
       server::Secs((hi + 2 - first) / fps), "-i", project::FileArg(file), "-map", "0:a:0", "-ac",
       "2", "-ar", "48000", "-f", "f32le", "-"},
      [&](std::string_view block) { decoded.append(block); }, nullptr);
  if (!read) return errs::Error(fmt::format("the sound of a ramp: {}", read.error().message()));

  const std::string samples = grains(deinterleave(decoded), frames, pre, total, fps, first);
  decoded.clear();
  const std::string part = (folder / (name + ".part.wav")).string();
  auto written = project::FFFed(stop,
                                {"-nostdin", "-f", "f32le", "-ar", "48000", "-ac", "2", "-i",
                                 "pipe:0", "-c:a", "pcm_s24le", project::FileArg(part)},
                                samples);
  if (!written.status)
    return errs::Error(fmt::format("the sound of a ramp: {}", written.status.error().message()));
  fs::rename(part, path, ec);
  if (ec) return errs::Error::System("rename", part, ec);
  return path;
}

}  // namespace tulvo::audiofx
