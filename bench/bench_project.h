// The project the engine's benchmarks open: one long video source at 25 fps.
#pragma once

#include <cstdint>
#include <string>

#include "internal/engine/model/records.h"

namespace tulvo::engine::bench {

inline Project benchProject() {
  Project p;
  p.id = "p1";
  p.name = "Bench";
  p.fps = 25;
  p.w = 1920;
  p.h = 1080;
  Source s;
  s.id = "s1";
  s.name = "rushes";
  s.frames = 10'000'000;
  s.fps = 25;
  Media m;
  m.key = "v1";
  m.kind = "video";
  s.media.push_back(m);
  p.sources.push_back(s);
  return p;
}

// A timeline of the given number of 2-second clips of s1, alternating
// between V1 and V2.
inline Timeline timelineOf(int clips) {
  Timeline t;
  for (const char* id : {"V1", "V2"})
    t.tracks.push_back(Track{.id = id, .kind = "video", .name = id});
  for (int i = 0; i < clips; ++i) {
    Clip c;
    c.id = "c" + std::to_string(i + 1);
    c.track = i % 2 ? "V2" : "V1";
    c.src = "s1";
    c.at = int64_t{50} * i;
    c.in = int64_t{100} * i;
    c.len = 50;
    t.clips.push_back(std::move(c));
  }
  t.next = clips;
  return t;
}

}  // namespace tulvo::engine::bench
