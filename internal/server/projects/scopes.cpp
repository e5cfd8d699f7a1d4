/*
 * Measures how bright a stretch of a source is. ScopesOf clamps the range, has FFmpeg decode five
 * frames to small grey images, adds their bytes to one histogram and derives the five measures
 * from it.
 */
#include "internal/server/projects/scopes.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "internal/engine/model/records.h"
#include "internal/osproc/run.h"
#include "internal/server/host/opcall.h"
#include "internal/server/projects/source_frames.h"

namespace tulvo::projects {

namespace {

// Each grey read is a short FFmpeg run.
constexpr std::chrono::seconds readLimit{120};

// To three decimals, halves up.
double thousandths(double v) { return double(int64_t(v * 1000 + 0.5)) / 1000; }

}  // namespace

errs::Result<Scopes> ScopesOf(std::stop_token stop, const server::Server& s, const std::string& src,
                              const std::string& key, int64_t from, int64_t to) {
  const std::string used = key.empty() ? "plate" : key;
  auto file = server::MediaFile(s, src, used);
  if (!file) return file.error();
  const engine::Source& source = *file->source;
  // At least 0, so the clamp below has a valid range even for a source without frames.
  const int64_t last = std::max<int64_t>(source.frames - 1, 0);
  if (to < 0) to = last;
  from = std::clamp<int64_t>(from, 0, last);
  // A range that runs backwards shrinks to its first frame, which is then read five times.
  const int64_t end = std::min(last, std::max(to, from));

  std::array<int64_t, 256> histogram{};
  int64_t n = 0;
  for (int64_t i = 0; i < 5; ++i) {
    // Whole-number steps that include both ends: 0 to 10 reads 0, 2, 5, 7 and 10.
    const int64_t frame = from + (end - from) * i / 4;
    osproc::Ran ran = osproc::Output(
        stop, readLimit, "ffmpeg",
        {"-v", "error", "-ss", SeekTime(frame, source.fps), "-i", file->path, "-frames:v", "1",
         "-vf", "scale=128:-2,format=gray", "-f", "rawvideo", "-"});
    // A run that GaveUp accepts ends the whole call; after another failure the measures rest on
    // the remaining frames.
    if (!ran.status) {
      if (osproc::GaveUp(ran.status)) return ran.status.error();
      continue;
    }
    // One byte is one pixel. It must be unsigned, or levels above 127 could index below the array.
    for (unsigned char level : ran.output) ++histogram[level];
    n += int64_t(ran.output.size());
  }
  // Also keeps the divisions by n defined.
  if (n == 0) return errs::Error("no frames");

  Scopes out{.src = src, .media = used, .from = from, .to = end};
  double sum = 0;
  for (int level = 0; level < 256; ++level) sum += double(level) * double(histogram[level]);
  out.mean = thousandths(sum / double(n) / 255);
  // The first level at which the running count reaches the share of n.
  auto levelAt = [&](double share) {
    int64_t running = 0;
    for (int level = 0; level < 256; ++level) {
      running += histogram[level];
      // With n = 1000 and a share of 0.01, this is the first level at which 10 pixels have been
      // counted.
      if (double(running) >= share * double(n)) return level;
    }
    return 255;
  };
  // Levels are scaled to 0 to 1, so level 16 becomes 0.063.
  out.lo = thousandths(levelAt(0.01) / 255.0);
  out.hi = thousandths(levelAt(0.99) / 255.0);
  int64_t crushed = 0, clipped = 0;
  for (int level = 0; level <= 4; ++level) crushed += histogram[level];
  for (int level = 251; level <= 255; ++level) clipped += histogram[level];
  out.crushed = thousandths(double(crushed) / double(n));
  out.clipped = thousandths(double(clipped) / double(n));
  return out;
}

}  // namespace tulvo::projects
