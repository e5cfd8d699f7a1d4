// The music hearing of a source or a stretch of it: hits, tempo and beat
// grid, bars, the level every half second, quiet stretches, sections and
// joins, every frame counted from the source's start at fps.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tulvo::audio {

struct Hit {
  int64_t frame = 0;
  double strength = 0;  // 0 … 1
};

// Where a cut from one bar to a later one sounds continuous.
struct Join {
  int64_t from = 0;
  int64_t to = 0;
  int64_t skips_bars = 0;
  double score = 0;
};

struct Hearing {
  std::string src;
  double fps = 0;
  double from_s = 0;
  double to_s = 0;
  double bpm = 0;
  double beat_frames = 0;
  double tempo_sure = 0;
  std::vector<int64_t> beats;
  std::vector<int64_t> bars;  // downbeats, every fourth beat
  std::vector<Hit> hits;
  std::vector<double> loudness_db;
  double loudness_every_s = 0.5;
  std::vector<std::pair<int64_t, int64_t>> quiet;
  std::vector<int64_t> sections;
  std::vector<Join> joins;
  std::string note;
};

}  // namespace tulvo::audio
