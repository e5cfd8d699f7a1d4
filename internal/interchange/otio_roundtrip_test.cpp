/*
 * Checks that the reader turns the writer's output back into the same timeline. Each test builds a
 * timeline from the fixture helpers, passes it through OtioBytes and ReadOTIO, and compares the
 * result. The first keeps our records and expects the clips back whole. The second empties the
 * items' metadata, so places, speeds and dissolves must come from the OTIO objects themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/model/clips.h"
#include "internal/interchange/otio_fixture_test.h"
#include "internal/interchange/otio_read.h"
#include "internal/interchange/otio_write.h"

namespace tulvo::interchange {
namespace {

using namespace testing;

// A written timeline reads back as the interchange timeline that builds it
// again: places, dissolves, speeds, freezes, titles, markers and our own
// records.
TEST(OtioRoundTrip, AWrittenTimelineReadsBackWhole) {
  auto s1 = source("s1", 100000, 25);
  s1.original = "/footage/s1 take.mov";
  // Three frames past a's end, and three before b's in at b's speed: the
  // dissolve of 10 is written as 3 and 3, and b's record gives back its 10.
  auto s2 = source("s2", 153, 25);
  // placed() below expects one path and one name for all media clips, so s2 has to share both with
  // s1.
  s2.name = s1.name;
  s2.original = s1.original;
  auto t = timeline(25);
  auto a = clip("a", "V1", "s2", 0, 50, 100);
  auto b = clip("b", "V1", "s1", 50, 50, 6);
  b.dissolve = 10;
  b.speed = 2;
  b.layer = engine::Layer{.opacity = 0.5, .scale = 1.5};
  auto c = clip("c", "V1", "s1", 120, 30, 300);
  c.speed = -1;
  c.anim = {{"x", {{.f = 0, .v = 0.1}, {.f = 20, .v = 0.3, .ease = "inout"}}}};
  auto d = clip("d", "V1", "s1", 150, 20, 400);
  d.freeze = true;
  d.fade_out = 6;
  auto title = clip("t", "V2", "", 10, 40, 0);
  title.title = engine::Title{.text = "Hi & bye", .size = 0.1, .y = 0.5, .color = "#ffcc00"};
  title.fade_in = 4;
  // A title's record has no dissolve: it comes from the transition alone.
  auto title2 = clip("t2", "V2", "", 50, 20, 0);
  title2.title = engine::Title{.text = "Two", .size = 0.1, .y = 0.5, .color = "#ffffff"};
  title2.dissolve = 5;
  auto sound = clip("s", "A1", "s1", 0, 100, 100);
  sound.gain = -6;
  for (auto* x : {&a, &b, &c, &d, &title, &title2, &sound}) t.clips.push_back(*x);
  t.markers = {{.id = "m1", .at = 30, .name = "Look", .note = "here", .color = "Blue", .by = "ed"},
               {.id = "m2", .at = 60, .len = 5, .name = "Cue"}};

  const std::string bytes = OtioBytes(project({{"s1", s1}, {"s2", s2}}), t);
  // Track 0 holds clip a, then the transition, then b, so index 1 is the dissolve.
  const auto v1 = items(nlohmann::json::parse(bytes), 0);
  ASSERT_EQ(v1[1]["OTIO_SCHEMA"], "Transition.1");
  EXPECT_EQ(v1[1]["in_offset"]["value"], 3);
  EXPECT_EQ(v1[1]["out_offset"]["value"], 3);
  auto got = ReadOTIO(bytes);
  ASSERT_TRUE(got.ok()) << got.error().message();

  // The interchange start is in seconds: 90000 frames at 25 are 3600.
  Xtimeline want{.Name = "Cut", .Fps = 25, .w = 1920, .h = 1080, .start = 3600, .hasStart = true};
  // Tracks count from 1 within their kind: V2 is video 2 and A1 is audio 1. Source time is in
  // seconds, so b's in of 6 becomes 6 / 25 = 0.24.
  auto placed = [&](const engine::Clip& c, bool video, int64_t track) {
    Xclip x{.Video = video, .Track = track, .At = c.at, .Len = c.len};
    x.whole = c;
    if (!engine::IsTitle(c)) {
      x.Path = "/footage/s1 take.mov";
      x.Name = "Source s1";
      x.From = c.in / 25.0;
    }
    x.Dissolve = c.dissolve;
    x.speed = c.speed;
    x.freeze = c.freeze;
    x.fadeIn = c.fade_in;
    x.fadeOut = c.fade_out;
    x.layer = c.layer;
    x.anim = c.anim;
    x.gain = c.gain;
    return x;
  };
  want.Clips = {placed(a, true, 1),     placed(b, true, 1),     placed(c, true, 1),
                placed(d, true, 1),     placed(title, true, 2), placed(title2, true, 2),
                placed(sound, false, 1)};
  want.Clips[4].title = want.Clips[4].Name = "Hi & bye";
  want.Clips[4].look = title.title;
  want.Clips[5].title = want.Clips[5].Name = "Two";
  want.Clips[5].look = title2.title;
  // Colours come back in lower case. The second marker has none: it was written as RED, and the
  // record of its empty colour keeps it from reading as red.
  want.markers = {{.at = 30, .name = "Look", .note = "here", .color = "blue"},
                  {.at = 60, .len = 5, .name = "Cue"}};
  want.tracks = t.tracks;
  want.fromZero = true;

  ASSERT_EQ(got->Clips.size(), want.Clips.size());
  // Compared one by one first, so that a failure names the clip; the comparison of whole timelines
  // at the end says only that something differs.
  for (size_t i = 0; i < want.Clips.size(); ++i)
    EXPECT_TRUE(got->Clips[i] == want.Clips[i]) << "clip " << i;
  EXPECT_EQ(got->markers, want.markers);
  EXPECT_EQ(got->refused, want.refused);
  EXPECT_TRUE(*got == want);
}

// Without our records (another program's OTIO) the document alone still
// gives the places, the dissolve split and the time effects.
TEST(OtioRoundTrip, TheDocumentAloneWithoutOurRecords) {
  auto t = timeline(25);
  auto a = clip("a", "V1", "s1", 0, 50, 100);
  auto b = clip("b", "V1", "s1", 50, 50, 200);
  b.dissolve = 9;
  b.speed = -1;
  auto c = clip("c", "V1", "s1", 100, 50, 300);
  c.freeze = true;
  for (auto* x : {&a, &b, &c}) t.clips.push_back(*x);
  auto doc = nlohmann::json::parse(OtioBytes(project({{"s1", source("s1", 100000, 25)}}), t));
  // Only the items on the tracks lose their metadata. The tracks keep theirs, which is why the
  // track records can still be compared at the end.
  for (auto& tr : doc["tracks"]["children"])
    for (auto& it : tr["children"]) it["metadata"] = nlohmann::json::object();
  auto got = ReadOTIO(doc.dump());
  ASSERT_TRUE(got.ok()) << got.error().message();
  ASSERT_EQ(got->Clips.size(), 3u);
  // The dissolve is now the sum of the transition's two offsets, 4 before the cut and 5 after.
  EXPECT_EQ(got->Clips[1].Dissolve, 9);
  EXPECT_EQ(got->Clips[1].speed, -1);
  EXPECT_TRUE(got->Clips[2].freeze);
  // No whole clip proves that the values above did not come from a record.
  EXPECT_FALSE(got->Clips[0].whole.has_value());
  EXPECT_EQ(got->tracks, t.tracks);
}

}  // namespace
}  // namespace tulvo::interchange
