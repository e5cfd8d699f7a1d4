// The render benchmarks' timeline: a 60 s 1080p25 film cut into twelve
// straight 5 s cuts out of order, with its sound on A1.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bench/open_project.h"
#include "internal/engine/model/records.h"

namespace tulvo::bench {

constexpr int kCutW = 1920, kCutH = 1080;
constexpr int kCuts = 12;
constexpr int64_t kCut = 125;  // 5 s at 25 fps
constexpr int64_t kCutFrames = kCuts * kCut;

inline const TestFilm& cutFilm() {
  static const TestFilm s("tulvo-render-bench-media", kCutW, kCutH);
  return s;
}

// The source frame the ith cut starts at: every cut jumps.
constexpr int64_t cutIn(int i) { return ((i * 5) % kCuts) * kCut; }

// The project "p1" over the film as its source "src".
inline engine::Project cutProject() {
  engine::Project p;
  p.id = "p1";
  p.name = "Bench";
  p.fps = 25;
  p.w = kCutW;
  p.h = kCutH;
  engine::Source s;
  s.id = "src";
  s.name = "src";
  s.frames = kCutFrames;
  s.fps = 25;
  s.w = kCutW;
  s.h = kCutH;
  // As an import keeps it: a full-quality render reads the original at
  // its own size.
  s.original = cutFilm().file;
  s.audio = cutFilm().file;
  s.media = {{"plate", "video", "", 0, cutFilm().file}};
  p.sources = {s};
  return p;
}

// The twelve cuts on V1 and their sound on A1.
inline engine::Timeline cutTimeline() {
  engine::Timeline t;
  t.fps = 25;
  t.w = kCutW;
  t.h = kCutH;
  t.tracks = {{.id = "v1", .kind = "video"}, {.id = "a1", .kind = "audio"}};
  std::vector<engine::Clip> clips;
  for (int i = 0; i < kCuts; ++i)
    for (const char* track : {"v1", "a1"})
      clips.push_back({.id = fmt::format("{}-{}", track, i),
                       .track = track,
                       .src = "src",
                       .at = i * kCut,
                       .in = cutIn(i),
                       .len = kCut});
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  return t;
}

}  // namespace tulvo::bench
