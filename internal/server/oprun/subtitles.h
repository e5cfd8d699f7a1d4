// Reading an SRT or WebVTT file into a source's heard lines.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "internal/engine/model/records.h"
#include "internal/errs/error.h"
#include "internal/server/host/opcall.h"

namespace tulvo::oprun {

// The longest line a subtitle file is read to; a longer one ends the read.
inline constexpr std::size_t mostCueLine = std::size_t{64} << 10;

// Gathers cues from the lines of a subtitle file, one line at a time: a
// timing line opens a cue, a blank line closes it, and the lines between
// are its text without their tags. Times become frames at rate, offset
// added.
class CueReader {
 public:
  CueReader(double rate, int64_t offset) : rate_(rate), offset_(offset) {}
  void Line(std::string_view line);
  // The cues kept, the open one closed.
  std::vector<engine::Line> Done();

 private:
  void close();

  double rate_;
  int64_t offset_;
  bool open_ = false;
  engine::Line cue_;
  std::vector<engine::Line> kept_;
};

// media.subtitles: the file's timed lines become the source's lines, heard
// as "subtitles".
errs::Result<server::OpOut> RunSubtitles(server::OpCall& c);

}  // namespace tulvo::oprun
