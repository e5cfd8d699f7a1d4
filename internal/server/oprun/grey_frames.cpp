/*
 * Reads a source through FFmpeg as small grey frames and gives the sampling and halving used on
 * them. greySourceOf finds the file and fixes the frame size, and greyFrames then cuts FFmpeg's
 * output into frames of that size for the sink. A frame's bytes become floats in fromBytes.
 */
#include "internal/server/oprun/grey_frames.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/osproc/command.h"
#include "internal/project/ff_stream.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

greyFrame greyFrame::fromBytes(int w, int h, std::string_view raw) {
  greyFrame f{w, h, std::vector<float>(size_t(w) * size_t(h))};
  // Going through uint8_t keeps bright samples positive where char is signed: byte 200 would
  // otherwise read as −56. raw must hold at least w × h bytes.
  for (size_t i = 0; i < f.p.size(); ++i) f.p[i] = float(uint8_t(raw[i])) / 255.0f;
  return f;
}

float greyFrame::at(double x, double y) const {
  // The upper bound keeps the right neighbour inside: at width 640, x stops at 638.999 and row[1]
  // is column 639. Both sides must be at least 2.
  x = std::clamp(x, 0.0, w - 1.001);
  y = std::clamp(y, 0.0, h - 1.001);
  const int i = int(x), j = int(y);
  const float fx = float(x - i), fy = float(y - j);
  const float* row = p.data() + size_t(j) * size_t(w) + i;
  const float* below = row + w;
  return row[0] * (1 - fx) * (1 - fy) + row[1] * fx * (1 - fy) + below[0] * (1 - fx) * fy +
         below[1] * fx * fy;
}

greyFrame greyFrame::half() const {
  // An odd last row or column is dropped: 45 rows become 22.
  greyFrame out{w / 2, h / 2, {}};
  out.p.resize(size_t(out.w) * size_t(out.h));
  for (int y = 0; y < out.h; ++y) {
    const float* a = p.data() + size_t(2 * y) * size_t(w);
    const float* b = a + w;
    float* o = out.p.data() + size_t(y) * size_t(out.w);
    for (int x = 0; x < out.w; ++x)
      o[x] = (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1]) * 0.25f;
  }
  return out;
}

void greySize(int64_t w, int64_t h, int& gw, int& gh) {
  if (w <= 0 || h <= 0) {
    w = 16;
    h = 9;
  }
  // 1280×720 is halved to 640×360. A side is cut to an even number and raised to at least 32, so
  // 2560×100 becomes 640×32.
  const double a = 640.0 / double(std::max(w, h));
  auto side = [](double v) {
    int n = int(v) & ~1;
    return n <= 32 ? 32 : n;
  };
  gw = side(double(w) * a);
  gh = side(double(h) * a);
}

errs::Result<greySource> greySourceOf(const server::Server& s, std::string_view sourceID) {
  auto file = server::MediaFile(s, sourceID, "plate");
  if (!file) return file.error();
  greySource g{std::move(file->path), file->source};
  greySize(g.source->w, g.source->h, g.w, g.h);
  return g;
}

errs::Status greyFrames(std::stop_token stop, const greySource& src, int64_t from, int64_t to,
                        double fps, const greySink& sink, const greyLimits& limits) {
  std::vector<std::string> args = {"-nostdin", "-v", "error", "-ss",
                                   server::Secs(double(from) / fps)};
  // Both ends count: frames 10 to 19 last ten frames. Otherwise no duration is passed, and the
  // read runs until the sink answers false or the source ends.
  if (from < to) {
    args.push_back("-t");
    args.push_back(server::Secs(double(to - from + 1) / fps));
  }
  args.insert(args.end(),
              {"-i", project::FileArg(src.path), "-map", "0:v:0", "-vf",
               fmt::format("fps={},scale={}:{}:flags=area,format=gray", fps, src.w, src.h), "-f",
               "rawvideo", "-"});

  // The caller's stop, and ours once the sink has had enough.
  std::stop_source own;
  std::stop_callback callerStop(stop, [&] { own.request_stop(); });
  bool enough = false;
  project::Frames frames(size_t(src.w) * size_t(src.h), [&](std::string_view raw) {
    // Frames may still arrive after the stop is asked for; the sink must not see them.
    if (enough) return;
    if (!sink(raw)) {
      enough = true;
      own.request_stop();
    }
  });
  osproc::Command cmd{.program = "ffmpeg", .args = std::move(args)};
  osproc::KillTree(cmd);
  errs::Status st = osproc::Stream(own.get_token(), limits.limit, cmd, std::ref(frames), nullptr,
                                   {.quiet = limits.quiet});
  if (st.ok()) return st;
  // Never started: why, unchanged.
  if (cmd.pid == 0) return st;
  // A stop the sink asked for is a normal end, unless the caller stopped the read as well.
  if (enough && !stop.stop_requested()) return {};
  if (osproc::GaveUp(st) || st.error().reason() == osproc::quietReason)
    return errs::Error(fmt::format("{} could not be read", src.source->id), "", st.error());
  return {};
}

}  // namespace tulvo::oprun
