#include "internal/engine/session/same.h"

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"

namespace tulvo::engine {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

Clip clipOf(std::string id, int64_t at, std::string track = "V1") {
  Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = "s1";
  c.at = at;
  c.len = 10;
  return c;
}

Timeline cutOf(std::vector<Clip> clips) {
  Timeline t;
  t.id = "tl1";
  t.tracks = {Track{.id = "V1", .kind = "video", .name = "V1"}};
  t.clips = std::move(clips);
  return t;
}

TEST(Same, Cuts) {
  Timeline a = cutOf({clipOf("c1", 0), clipOf("c2", 10)});
  Timeline b = a;
  b.next = 9;
  b.updated = "2025-03-01T09:30:00Z";
  EXPECT_TRUE(sameCut(a, b)) << "the id counter and the change time are no part of the cut";
  b.clips = {a.clips[1], a.clips[0]};
  EXPECT_FALSE(sameCut(a, b)) << "clip order is";
  b = a;
  b.name = "Other";
  EXPECT_FALSE(sameCut(a, b));
}

TEST(Same, ClipsAndGrades) {
  struct Case {
    std::string what;
    std::function<void(Clip&)> change;
    bool same;
  };
  const std::vector<Case> cases = {
      {"nothing", [](Clip&) {}, true},
      {"at", [](Clip& c) { c.at = 5; }, false},
      {"gain", [](Clip& c) { c.gain = 0.5; }, false},
      {"fx empty", [](Clip& c) { c.fx = {}; }, true},
      {"fx", [](Clip& c) { c.fx = {Effect{.kind = "blur", .amount = 1}}; }, false},
      {"held_from 0", [](Clip& c) { c.held_from = 0; }, false},
      {"grade", [](Clip& c) { c.grade = Grade{}; }, false},
      {"title", [](Clip& c) { c.title = Title{.text = "x"}; }, false},
  };
  const Clip base = clipOf("c1", 0);
  for (const Case& k : cases) {
    Clip c = base;
    k.change(c);
    EXPECT_EQ(sameClip(base, c), k.same) << k.what;
    EXPECT_EQ(sameClip(c, base), k.same) << k.what << ", turned round";
  }

  Grade g;
  EXPECT_TRUE(sameGrade(nullptr, nullptr));
  EXPECT_FALSE(sameGrade(&g, nullptr));
  Grade h = g;
  EXPECT_TRUE(sameGrade(&g, &h));
  h.exposure = 0.25;
  EXPECT_FALSE(sameGrade(&g, &h));
}

TEST(Same, EffectsOfAnEdit) {
  Timeline before = cutOf({clipOf("c1", 0), clipOf("c2", 10), clipOf("c3", 40)});
  Timeline after = before;
  after.clips[1].at = 20;                   // moved
  after.clips[2].gain = 0.5;                // changed
  after.clips.erase(after.clips.begin());   // c1 removed
  after.clips.push_back(clipOf("c4", 60));  // added
  after.markers.push_back(Marker{.id = "m1"});
  Effects e = effects(before, after);
  EXPECT_THAT(e.added, ElementsAre("c4"));
  EXPECT_THAT(e.removed, ElementsAre("c1"));
  EXPECT_THAT(e.moved, ElementsAre("c2"));
  EXPECT_THAT(e.changed, ElementsAre("c3"));
  EXPECT_EQ(e.duration, 20);
  EXPECT_EQ(e.from, 0);
  EXPECT_EQ(e.markers, 1);
  EXPECT_FALSE(e.tracks_changed);

  Timeline later = before;
  later.clips[2].at = 45;
  later.tracks[0].mute = true;
  e = effects(before, later);
  EXPECT_EQ(e.from, 40);
  EXPECT_TRUE(e.tracks_changed);
  e = effects(before, before);
  EXPECT_THAT(e.moved, IsEmpty());
  EXPECT_EQ(e.from, 0) << "nothing touched";
}

}  // namespace
}  // namespace tulvo::engine
