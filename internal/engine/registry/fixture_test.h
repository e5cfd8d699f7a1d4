// A small cut with the sources the ops' examples name, for lowering and
// applying through the real engine.
#pragma once

#include "internal/engine/edit_fixture_test.h"
#include "internal/engine/records.h"
#include "internal/engine/sources.h"

namespace tulvo::registry::testing {

inline engine::Sources exampleSources() {
  using engine::testing::sourceOf;
  return engine::testing::tableOf({sourceOf("beach_01", 1000), sourceOf("beach_02", 1000),
                                   sourceOf("Rocket", 2000, false, true),
                                   sourceOf("camA", 3000), sourceOf("camB", 3000)});
}

// V1 picture and A1 sound of beach_01 for 200 frames, linked; music on A2;
// marker m2 at 380.
inline engine::Timeline exampleCut() {
  using namespace engine::testing;
  auto t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("A1"), trackOf("A2")},
                      {clipOn("c1", "V1", 0, 200, 0, "beach_01"),
                       clipOn("c2", "A1", 0, 200, 0, "beach_01"),
                       clipOn("c3", "A2", 0, 600, 0, "Rocket")});
  t.clips[0].link = t.clips[1].link = "l1";
  engine::Marker m;
  m.id = "m2";
  m.at = 380;
  m.name = "Drop";
  t.markers.push_back(m);
  return t;
}

}  // namespace tulvo::registry::testing
