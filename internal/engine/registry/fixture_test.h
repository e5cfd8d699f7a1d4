// A small cut with the sources the ops' examples name, for lowering and
// applying through the real engine.
#pragma once

#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/records.h"
#include "internal/engine/model/sources.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::registry::testing {

// A long take in HD with a graded version.
inline engine::Source shootSource() {
  engine::Source s = engine::testing::sourceOf("shoot", 3000);
  s.w = 1920;
  s.h = 1080;
  s.media.push_back(engine::testing::mediaOf("grade_v2"));
  return s;
}

// Someone talking at the start of beach_01, which only c1 (and its linked
// sound) plays: pauses after "so" and "right", and a filler.
inline engine::Source talkSource() {
  engine::Source s = engine::testing::sourceOf("beach_01", 1000);
  s.lines = {{.in = 2,
              .out = 90,
              .text = "so um right we go",
              .words = {{2, 10, "so", 0.9},
                        {20, 26, "um", 0.8},
                        {40, 50, "right", 0.9},
                        {70, 78, "we", 0.9},
                        {80, 90, "go.", 0.9}},
              .speaker = "Ann"}};
  return s;
}

inline engine::Sources exampleSources() {
  using engine::testing::sourceOf;
  return engine::testing::tableOf(
      {talkSource(), sourceOf("beach_02", 1000), sourceOf("Rocket", 2000, false, true),
       sourceOf("camA", 3000), sourceOf("camB", 3000), sourceOf("beach_03", 1000), shootSource()});
}

// V1 picture and A1 sound of beach_01 for 200 frames, linked, then c11
// and c12; music on A2; marker m2 at 380. The clips the clip and retime
// examples name: on V2 the slowed take c4 (60–400, speed 0.4), c5 right
// after it and c6 after c5, so that a transition cuts into c6, then the
// lower third c14, a motion clip (520–616); on V3 c9 and c7. The sound
// examples' c20 follows c2 on A1; A3 and A4 are empty.
inline engine::Timeline exampleCut() {
  using namespace engine::testing;
  auto t = timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("A1"), trackOf("A2"), trackOf("A3"),
       trackOf("A4")},
      {clipOn("c1", "V1", 0, 200, 0, "beach_01"), clipOn("c2", "A1", 0, 200, 0, "beach_01"),
       clipOn("c3", "A2", 0, 600, 0, "Rocket"), clipOn("c11", "V1", 200, 48, 300, "beach_01"),
       clipOn("c12", "V1", 248, 72, 400, "beach_01"), clipOn("c6", "V2", 460, 60, 100, "beach_01"),
       clipOn("c4", "V2", 60, 340, 100, "shoot"), clipOn("c5", "V2", 400, 60, 1000, "shoot"),
       clipOn("c9", "V3", 0, 120, 500, "beach_01"), clipOn("c7", "V3", 120, 48, 600, "beach_01"),
       clipOn("c20", "A1", 200, 200, 600, "Rocket"), clipOn("c14", "V2", 520, 96, 0, "")});
  t.clips.edit(0).link = t.clips.edit(1).link = "l1";
  t.clips.edit(6).speed = 0.4;
  // The grade examples name c4's nodes 2 and 3 and its versions A and B.
  t.clips.edit(6).secondaries.resize(2);
  t.clips.edit(6).versions = {{.name = "A"}, {.name = "B"}};
  auto& lowerThird = t.clips.edit(11).motion.emplace();
  lowerThird.name = "lower-third";
  lowerThird.params = {{"name", "Maya Lind"}, {"role", "Director"}};
  engine::Marker m;
  m.id = "m2";
  m.at = 380;
  m.name = "Drop";
  t.markers.push_back(m);
  return t;
}

// The text examples name c14 as well, as a title: the example cut with c14
// the title the title command makes, which they restyle.
inline engine::Timeline titledCut() {
  auto t = exampleCut();
  engine::Clip& c = *engine::clip(t, "c14");
  c.motion.reset();
  engine::Title& words = c.title.emplace();
  words.text = "Hello";
  words.size = 0.06;
  words.y = 0.82;
  words.color = "#ffffff";
  return t;
}

}  // namespace tulvo::registry::testing
