// The music hearing of a source or a stretch of it: hits, tempo and beat
// grid, bars, the level every half second, quiet stretches, sections and
// joins, every frame counted from the source's start at fps.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::audio {

struct Hit {
  int64_t frame = 0;
  double strength = 0;  // 0 … 1

  bool operator==(const Hit&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("frame", &Hit::frame), field("strength", &Hit::strength)};
  }
};

// Where a cut from one bar to a later one sounds continuous.
struct Join {
  int64_t from = 0;
  int64_t to = 0;
  int64_t skips_bars = 0;
  double score = 0;

  bool operator==(const Join&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using J = Join;
    return std::tuple{field("from", &J::from), field("to", &J::to),
                      field("skips_bars", &J::skips_bars), field("score", &J::score)};
  }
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
  // None (JSON null) when listening found no onset; an empty list once
  // re-expressed at another rate.
  std::optional<std::vector<Hit>> hits;
  std::vector<double> loudness_db;
  double loudness_every_s = 0.5;
  std::vector<std::array<int64_t, 2>> quiet;  // [from, to] frames
  std::vector<int64_t> sections;
  std::vector<Join> joins;
  std::string note;

  bool operator==(const Hearing&) const = default;
  static constexpr auto fields() {
    using namespace jsonform;
    using H = Hearing;
    return std::tuple{
        field("src", &H::src),
        field("fps", &H::fps),
        field("from_s", &H::from_s),
        field("to_s", &H::to_s),
        omitEmpty("bpm", &H::bpm),
        omitEmpty("beat_frames", &H::beat_frames),
        omitEmpty("tempo_sure", &H::tempo_sure),
        omitEmpty("beats", &H::beats),
        omitEmpty("bars", &H::bars),
        field("hits", &H::hits),
        field("loudness_db", &H::loudness_db),
        field("loudness_every_s", &H::loudness_every_s),
        omitEmpty("quiet", &H::quiet),
        omitEmpty("sections", &H::sections),
        omitEmpty("joins", &H::joins),
        field("note", &H::note),
    };
  }

  // A copy in frames of another rate; unchanged when either rate is not
  // above 0 or both are the same.
  Hearing At(double rate) const;
  // The mean of the half-second levels of -40 dB or more, to the nearest
  // whole dB; -40 when every one is quieter.
  double Level() const;
};

// The note a hearing carries, naming its rate.
std::string HearingNote(double fps);

}  // namespace tulvo::audio
