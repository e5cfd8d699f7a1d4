/*
 * Runs FFmpeg over a range and takes its raw RGB output frame by frame. Both passes go through
 * run, which builds the arguments and gives the process the time left to the deadline. The first
 * compares each small frame with a kept copy of the one before and appends to three lists that
 * stay in step; the second only numbers the frames and hands them on.
 */
#include "internal/server/reference/passes.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "internal/osproc/run.h"
#include "internal/project/ff_stream.h"
#include "internal/server/host/opcall.h"

namespace tulvo::server_reference {

namespace {

constexpr int kW = 64, kH = 36, kPixels = kW * kH;
constexpr size_t kFrameBytes = size_t(kPixels) * 3;

// Options before -i apply to the input, so -t counts from the -ss point: 2 s to 4 s gives -ss 2 -t
// 2.
std::vector<std::string> argsFor(const Range& range, const std::string& filter) {
  std::vector<std::string> args = {"-nostdin", "-v", "error"};
  if (range.from > 0) args.insert(args.end(), {"-ss", server::Secs(range.from)});
  if (range.to > 0) args.insert(args.end(), {"-t", server::Secs(range.to - range.from)});
  args.insert(args.end(), {"-i", project::FileArg(range.file), "-map", "0:v:0", "-vf", filter, "-f",
                           "rawvideo", "-"});
  return args;
}

// A deadline already past gives zero, not a negative time.
std::chrono::nanoseconds left(Clock::time_point deadline) {
  return std::max(Clock::duration::zero(), deadline - Clock::now());
}

errs::Status run(const Range& range, const std::string& filter, Clock::time_point deadline,
                 size_t frameBytes, std::function<void(std::string_view)> each) {
  project::Frames frames(frameBytes, std::move(each));
  return project::Streamed(std::stop_token(), left(deadline), "ffmpeg", argsFor(range, filter),
                           std::ref(frames), nullptr);
}

// Two bits a channel make 64 bins, 0 to 63: (255, 128, 0) falls in 3 * 16 + 2 * 4 + 0 = 56.
int bin(const uint8_t* px) { return (px[0] / 64) * 16 + (px[1] / 64) * 4 + px[2] / 64; }

// Measures one 64×36 frame against the one before it (none for the first).
void measure(const uint8_t* px, const uint8_t* before, FirstPass& out) {
  reference::refLook look;
  double luma = 0;
  int64_t change = 0;
  for (int p = 0; p < kPixels; ++p) {
    const uint8_t* c = px + 3 * p;
    ++look.hist[size_t(bin(c))];
    luma += 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
    if (before)
      for (int ch = 0; ch < 3; ++ch) change += std::abs(int(c[ch]) - int(before[3 * p + ch]));
  }
  reference::refFrame f;
  f.luma = luma / 255 / kPixels;
  if (before) {
    f.diff = double(change) / 765 / kPixels;
    // This frame's look is pushed at the end, so back() is still the one before.
    const reference::refLook& last = out.looks.back();
    int64_t moved = 0;
    for (size_t b = 0; b < look.hist.size(); ++b)
      moved += std::abs(int(look.hist[b]) - int(last.hist[b]));
    // A pixel that changes bin counts twice, once where it leaves and once where it arrives; the
    // half keeps the result within 0 to 1.
    f.hist = 0.5 * double(moved) / kPixels;
  }
  for (int y = 0; y < reference::kLookH; ++y)
    for (int x = 0; x < reference::kLookW; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        auto at = [&](int dx, int dy) {
          return int(px[3 * ((2 * y + dy) * kW + 2 * x + dx) + ch]);
        };
        // The mean of a 2 × 2 block, with 2 added to round to the nearest: a sum of 43 gives 11,
        // not 10.
        look.rgb[size_t(3 * (y * reference::kLookW + x) + ch)] =
            uint8_t((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
      }
  // Rows 2 to 34 and columns 2 to 62 give 9 * 16 = 144 samples, which kSampleCount must match.
  for (int y = 2; y < kH; y += 4)
    for (int x = 2; x < kW; x += 4)
      out.samples.insert(out.samples.end(), px + 3 * (y * kW + x), px + 3 * (y * kW + x) + 3);
  out.frames.push_back(f);
  out.looks.push_back(look);
}

}  // namespace

errs::Result<FirstPass> refPassOne(const Range& range, int64_t expect, Clock::time_point deadline) {
  FirstPass out;
  // Grown by doubling, a long film's looks would be held twice for a moment.
  const auto n = size_t(std::max<int64_t>(expect + 2, 2));
  out.frames.reserve(n);
  out.looks.reserve(n);
  out.samples.reserve(n * kSampleBytes);
  std::string before;
  errs::Status ran =
      run(range, fmt::format("scale={}:{}:flags=area,format=rgb24", kW, kH), deadline, kFrameBytes,
          [&](std::string_view frame) {
            const auto* px = reinterpret_cast<const uint8_t*>(frame.data());
            measure(px, before.empty() ? nullptr : reinterpret_cast<const uint8_t*>(before.data()),
                    out);
            // The view does not own its bytes, so the next comparison needs a copy.
            before.assign(frame);
          });
  // A FFmpeg that never started has no report: its error is the start's own.
  if (!ran && (osproc::GaveUp(ran) || ran.error().op() == "start")) return ran.error();
  return out;
}

errs::Status refPassTwo(const Range& range, int h, Clock::time_point deadline,
                        const std::function<void(int64_t, std::string_view)>& each) {
  int64_t n = 0;
  return run(range, fmt::format("fps={},scale={}:{}:flags=area,format=rgb24", 6, 320, h), deadline,
             size_t(320) * size_t(h) * 3, [&](std::string_view frame) { each(n++, frame); });
}

}  // namespace tulvo::server_reference
