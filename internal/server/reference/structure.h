// The saved and answered structure of a reference film: its shots, cuts,
// pacing, beat grid, words on screen and palette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "internal/jsonform/record.h"

namespace tulvo::server_reference {

// The soft join a shot begins with, in frames at the op's rate.
struct softIn {
  // Both ends belong to the join, so from 60 to 74 is 15 frames; a refSpan's end, by contrast, is
  // left out.
  int64_t from = 0, to = 0, frames = 0;

  // Pairs each key with a member by pointer, so a member can be renamed freely, while a changed
  // key changes the saved and answered form.
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("from", &softIn::from), field("to", &softIn::to),
                      field("frames", &softIn::frames)};
  }
};

// Words on screen from frame `from` until `to`, in a band y … y + h of the
// picture's height.
struct refSpan {
  // WordSpans counts these from the source's start; Describe stores copies counted from the
  // range's start, so the same type is used on both clocks.
  int64_t from = 0, to = 0;
  double y = 0, h = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("from", &refSpan::from), field("to", &refSpan::to),
                      field("y", &refSpan::y), field("h", &refSpan::h)};
  }
};

// One shot as Describe fills it, pushed whole once its reasons are joined; the next shot reads its
// Energy to tell whether movement rose or fell.
struct RefShot {
  // N counts from 1. At and Len are frames at the structure's FPS, At from the range's start, and
  // Len is at least 1.
  int64_t N = 0, At = 0, Len = 0;
  // Seconds worked out at the film's own rate, so they aren't bound to the rounding of At and Len.
  double Start = 0, Seconds = 0;
  std::string Reason;
  // Change stays 0 for the first shot unless a soft join sits on its first frame. Energy is ten
  // times the mean diff between the shot's frames, and 0 for a single frame.
  double Change = 0, Energy = 0;
  std::string Motion;
  double Bright = 0;
  std::vector<std::string> Palette;
  bool Words = false;
  int64_t Beats = 0;
  // Empty when the Reading has no contact sheet for the shot's index, which counts from 0, unlike
  // N.
  std::string Sheet;
  std::optional<softIn> Soft;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = RefShot;
    return std::tuple{field("n", &S::N),
                      field("at", &S::At),
                      field("len", &S::Len),
                      field("start_s", &S::Start),
                      field("seconds", &S::Seconds),
                      field("reason", &S::Reason),
                      field("change", &S::Change),
                      field("energy", &S::Energy),
                      field("motion", &S::Motion),
                      field("brightness", &S::Bright),
                      field("palette", &S::Palette),
                      omitEmpty("words", &S::Words),
                      omitEmpty("beats", &S::Beats),
                      omitEmpty("sheet", &S::Sheet),
                      omitEmpty("soft", &S::Soft)};
  }
};

// Describe sets only fps, the film's own rate, and seconds; width, height and aspect keep what
// they held before the call.
struct RefFormat {
  int64_t width = 0, height = 0;
  std::string aspect;
  double fps = 0, seconds = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    using F = RefFormat;
    return std::tuple{field("width", &F::width), field("height", &F::height),
                      field("aspect", &F::aspect), field("fps", &F::fps),
                      field("seconds", &F::seconds)};
  }
};

struct RefPacing {
  int64_t shots = 0;
  // The mean divides the whole range by the shots, while the median and the extremes come from the
  // shots' rounded Seconds.
  double mean_s = 0, median_s = 0, shortest_s = 0, longest_s = 0, cuts_a_minute = 0;
  // Counts the distinct frames soft joins sit on: two at the same frame count once.
  int64_t soft_joins = 0;

  static constexpr auto fields() {
    using namespace jsonform;
    using P = RefPacing;
    return std::tuple{field("shots", &P::shots),          field("mean_s", &P::mean_s),
                      field("median_s", &P::median_s),    field("shortest_s", &P::shortest_s),
                      field("longest_s", &P::longest_s),  field("cuts_a_minute", &P::cuts_a_minute),
                      field("soft_joins", &P::soft_joins)};
  }
};

// The hearing's beat grid in frames from the analysed range's start.
struct RefMusic {
  double bpm = 0, beat_frames = 0, tempo_sure = 0;
  std::vector<int64_t> beats, bars, hits, sections;
  // A share from 0 to 1 of the cuts lying within two frames of a beat: 3 of 4 gives 0.75.
  std::optional<double> cuts_on_beat;  // only when there are cuts

  static constexpr auto fields() {
    using namespace jsonform;
    using M = RefMusic;
    return std::tuple{field("bpm", &M::bpm),
                      field("beat_frames", &M::beat_frames),
                      field("tempo_sure", &M::tempo_sure),
                      field("beats", &M::beats),
                      field("bars", &M::bars),
                      field("hits", &M::hits),
                      field("sections", &M::sections),
                      omitEmpty("cuts_on_beat", &M::cuts_on_beat)};
  }
};

struct Structure {
  std::string Name, Src, Made;
  RefFormat Format;
  // The rate that Frames, Cuts, Words, Music and the shots' At and Len are counted in; Format.fps
  // holds the film's own.
  double FPS = 0;
  int64_t Frames = 0;
  std::vector<RefShot> Shots;
  // The At of each shot after the first, so it has one entry fewer than Shots.
  std::vector<int64_t> Cuts;
  RefPacing Pacing;
  // Reset on each Describe, so a film without a hearing doesn't keep an earlier beat grid.
  std::optional<RefMusic> Music;
  std::vector<refSpan> Words;
  std::vector<std::string> Palett;
  std::vector<std::string> Notes;

  static constexpr auto fields() {
    using namespace jsonform;
    using S = Structure;
    return std::tuple{
        field("name", &S::Name),       field("src", &S::Src),     field("made", &S::Made),
        field("format", &S::Format),   field("fps", &S::FPS),     field("frames", &S::Frames),
        field("shots", &S::Shots),     field("cuts", &S::Cuts),   field("pacing", &S::Pacing),
        omitEmpty("music", &S::Music), field("words", &S::Words), field("palette", &S::Palett),
        field("notes", &S::Notes)};
  }
};

}  // namespace tulvo::server_reference
