// The records the compositor's benchmarks start their scenes from: a
// 25 fps project and timeline of one size, and a source of one file.
#pragma once

#include <string>

#include "internal/engine/model/records.h"

namespace tulvo::bench {

inline engine::Project sceneProject(int w, int h) {
  engine::Project p;
  p.id = "p1";
  p.name = "Bench";
  p.fps = 25;
  p.w = w;
  p.h = h;
  return p;
}

inline engine::Timeline sceneTimeline(int w, int h) {
  engine::Timeline t;
  t.id = "t1";
  t.fps = 25;
  t.w = w;
  t.h = h;
  return t;
}

// A 25 fps source of the file at its own size; kind is "video" or "image".
inline engine::Source sceneSource(const std::string& id, const std::string& file,
                                  const std::string& kind, int frames, int w, int h) {
  engine::Source s;
  s.id = id;
  s.name = id;
  s.frames = frames;
  s.fps = 25;
  s.w = w;
  s.h = h;
  s.still = kind == "image";
  s.media = {{"plate", kind, "", 0, file}};
  return s;
}

}  // namespace tulvo::bench
