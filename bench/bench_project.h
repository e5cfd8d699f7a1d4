// The project the engine's benchmarks open: one long video source at 25 fps.
#pragma once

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

}  // namespace tulvo::engine::bench
