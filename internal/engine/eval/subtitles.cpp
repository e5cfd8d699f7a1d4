/*
 * Writes captions out in the order given, numbering them from 1 unless vtt is set, with each start
 * and end turned from frames into clock time on its own.
 */
#include "internal/engine/eval/subtitles.h"

#include <fmt/format.h>

#include <cstdint>

#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

// Hours are not wrapped at 24 and take more digits past 99.
std::string cueTime(int64_t frame, double fps, std::string_view sep) {
  // Rounded once, before the split, so a carry reaches every field: 59.9996 seconds becomes
  // 00:01:00,000. Frame 1 at 29.97 fps is 33.37 ms, written as 033.
  const int64_t ms = textfmt::Round(static_cast<double>(frame) / fps * 1000);
  const int64_t hours = ms / 3600000;
  const int64_t minutes = ms / 60000 - hours * 60;
  const int64_t seconds = ms / 1000 - (ms / 60000) * 60;
  return fmt::format("{:02d}:{:02d}:{:02d}{}{:03d}", hours, minutes, seconds, sep, ms % 1000);
}

}  // namespace

std::string subtitles(const std::vector<Caption>& caps, double fps, std::string_view sep,
                      bool vtt) {
  std::string out;
  int64_t n = 0;
  for (const Caption& c : caps) {
    ++n;
    if (!vtt) out += fmt::format("{}\n", n);
    out += cueTime(c.at, fps, sep) + " --> " + cueTime(c.at + c.len, fps, sep) + "\n";
    out += c.text + "\n\n";
  }
  return out;
}

}  // namespace tulvo::engine
