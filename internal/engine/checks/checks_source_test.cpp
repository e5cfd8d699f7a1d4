// The checks that hold a clip against what its source holds: analysis
// cuts, transcript lines, frames shown twice and faces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/checks/checks_fixture_test.h"
#include "internal/engine/edit/edit_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order of the tracks matters to callers: the Repeat test switches V2 off as tracks[1]. The
// clips are handed on in the order given, so a case can list a later clip first.
Timeline onTracks(std::vector<Clip> clips) {
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("A1"), trackOf("A2")}, std::move(clips));
}

// Each wanted string holds the finding's id, its record frame and its message. The id ends in the
// cut's source frame, counted at the timeline's rate, so two cuts in one clip give two findings. A
// cut needs at least two source frames of the clip on both sides: with frames 100 to 149 shown,
// 102 and 148 are reported while 101 and 149 are not.
TEST(ShotChange, CutsInsideTheFramesAClipShows) {
  // The clip shows source frames 100 on, from record frame 10.
  struct Case {
    std::string name;
    std::vector<int64_t> cuts;
    // Zero plays at normal speed. The two-frame margin counts source frames but the report counts
    // record frames, so at double speed cut 102 is reported although it is (102 - 100) / 2 = 1
    // frame in. Cut 103 falls at 1.5 and rounds up to 2. Played backwards, the picture steps over
    // cut 102 near its end: 150 - 102 = 48 frames in, at record frame 58.
    double speed = 0;
    std::vector<std::string> want;
    // The source's own rate, against 25 for the timeline. At 50, cut 203 becomes 101.5 and rounds
    // up to 102, two frames in; cut 202 becomes 101, too close to the in point. With a rate of 0 a
    // cut can't be placed, so nothing is reported.
    double fps = 25;
    std::string track = "V1";
    bool freeze = false;
    std::string media;
  } cases[] = {
      {"on the second frame shown", {101}, 0, {}},
      {"on the third frame shown",
       {102},
       0,
       {"shot-change@c1:102 12: src cuts changes shot inside the clip, 2 frames in"}},
      {"at double speed",
       {102},
       2,
       {"shot-change@c1:102 11: src cuts changes shot inside the clip, 1 frames in"}},
      {"halfway between two frames at double speed",
       {103},
       2,
       {"shot-change@c1:103 12: src cuts changes shot inside the clip, 2 frames in"}},
      {"played backwards",
       {102},
       -1,
       {"shot-change@c1:102 58: src cuts changes shot inside the clip, 48 frames in"}},
      {"on the last two frames shown",
       {148, 149},
       0,
       {"shot-change@c1:148 58: src cuts changes shot inside the clip, 48 frames in"}},
      {"on the last two frames shown at double speed",
       {198, 199},
       2,
       {"shot-change@c1:198 59: src cuts changes shot inside the clip, 49 frames in"}},
      {"two cuts",
       {110, 120},
       0,
       {"shot-change@c1:110 20: src cuts changes shot inside the clip, 10 frames in",
        "shot-change@c1:120 30: src cuts changes shot inside the clip, 20 frames in"}},
      {"a source at twice the rate",
       {203},
       0,
       {"shot-change@c1:102 12: src cuts changes shot inside the clip, 2 frames in"},
       50},
      {"a source at twice the rate, on the second frame", {202}, 0, {}, 50},
      {"a source of unknown rate", {110}, 0, {}, 0},
      {"a sound clip", {110}, 0, {}, 25, "A1"},
      {"a held frame", {110}, 0, {}, 25, "V1", true},
      {"an offline picture version", {110}, 0, {}, 25, "V1", false, "v9"},
  };
  for (const Case& k : cases) {
    Source s = sourceOf("cuts", 2000);
    s.fps = k.fps;
    s.index.cuts = k.cuts;
    Clip c = clipOn("c1", k.track, 10, 50, 100, "cuts");
    c.speed = k.speed;
    c.freeze = k.freeze;
    c.media = k.media;
    EXPECT_EQ(found(tableOf({s}), onTracks({c}), "shot-change"), k.want) << k.name;
  }
}

// The line covers source frames 100 to 200. An edge is inside it when it lies more than two frames
// from both ends: 103 and 197 are reported, 102 and 198 are not. The number after the colon in the
// id is the edge's offset in the clip, 0 for the in point and the clip's length for the out point.
TEST(MidLine, SoundEdgesInsideASpokenLine) {
  auto off = [](Clip c) {
    c.off = true;
    return c;
  };
  const std::string said = R"(src talk is cut mid-line: "we should go")";
  struct Case {
    std::string name;
    // A cut between two clips is let through when the sound runs on across it, whatever order they
    // are listed in. Clip a ends at record frame 100 and source frame 50 + 100 = 150, just where b
    // begins. With b one frame off, at record frame 101 or source frame 151, both edges are
    // reported.
    std::vector<Clip> clips;
    std::vector<std::string> want;
  } cases[] = {
      {"its in point", {clipOn("c1", "A1", 10, 100, 150, "talk")}, {"mid-line@c1:0 10: " + said}},
      {"its out point",
       {clipOn("c1", "A1", 10, 100, 50, "talk")},
       {"mid-line@c1:100 110: " + said}},
      {"both edges, close to the line's ends",
       {clipOn("c1", "A1", 10, 94, 103, "talk")},
       {"mid-line@c1:0 10: " + said, "mid-line@c1:94 104: " + said}},
      {"the line's first and last two frames", {clipOn("c1", "A1", 10, 96, 102, "talk")}, {}},
      {"a picture clip", {clipOn("c1", "V1", 10, 100, 150, "talk")}, {}},
      {"a switched-off sound", {off(clipOn("c1", "A1", 10, 100, 150, "talk"))}, {}},
      {"a cut that only splits continuous sound",
       {clipOn("b", "A1", 100, 100, 150, "talk"), clipOn("a", "A1", 0, 100, 50, "talk")},
       {}},
      {"the next clip starts a frame later",
       {clipOn("a", "A1", 0, 100, 50, "talk"), clipOn("b", "A1", 101, 100, 150, "talk")},
       {"mid-line@a:100 100: " + said, "mid-line@b:0 101: " + said}},
      {"the next clip skips a frame of sound",
       {clipOn("a", "A1", 0, 100, 50, "talk"), clipOn("b", "A1", 100, 100, 151, "talk")},
       {"mid-line@a:100 100: " + said, "mid-line@b:0 100: " + said}},
  };
  Source talk = sourceOf("talk", 1000);
  talk.lines.push_back({.in = 100, .out = 200, .text = "we should go"});
  for (const Case& k : cases)
    EXPECT_EQ(found(tableOf({talk}), onTracks(k.clips), "mid-line"), k.want) << k.name;
}

TEST(MidLine, QuotesTheLineShortened) {
  Source talk = sourceOf("talk", 1000);
  talk.lines.push_back({.in = 0, .out = 100, .text = std::string(45, 'a')});
  talk.lines.push_back({.in = 200, .out = 300, .text = R"(she said "no")"});
  // The clip plays source frames 50 to 250, so its in point falls in the first line and its out
  // point in the second. The 45 characters of the first are cut to 39 and an ellipsis; the quotes
  // inside the second are kept as they are, without escapes.
  const Timeline t = onTracks({clipOn("c1", "A1", 0, 200, 50, "talk")});
  EXPECT_THAT(
      found(tableOf({talk}), t, "mid-line"),
      ElementsAre("mid-line@c1:0 0: src talk is cut mid-line: \"" + std::string(39, 'a') + "…\"",
                  R"(mid-line@c1:200 200: src talk is cut mid-line: "she said "no"")"));
}

// What counts is the number of source frames two plays share, and one second of them is enough: p
// shows frames 0 to 99, so a play from 75 shares 25 and is reported, while one from 76 shares 24
// and is not. At double speed 50 record frames cover 100 source frames, hence 4.0 s.
TEST(Repeat, SameSourceFramesShownAgain) {
  Source still = sourceOf("still", 1);
  still.still = true;
  const Sources table = tableOf({sourceOf("s1", 1000), sourceOf("s2", 1000), still});
  auto with = [](Clip c, bool off, double speed = 0) {
    c.off = off;
    c.speed = speed;
    return c;
  };
  const Clip first = clipOn("p", "V1", 0, 100);
  struct Case {
    std::string name;
    // Each clip is held against earlier plays by record time, not by place in the list, and the
    // first that matches is named. In the 3.2 s case r shows 520 to 619 and shares nothing with p,
    // but 80 frames with q, so frame 100 is named. Plays that overlap in record time, as on V1 and
    // V2 together, are no repeat.
    std::vector<Clip> clips;
    std::vector<std::string> want;
  } cases[] = {
      {"50 frames again",
       {first, clipOn("q", "V1", 200, 100, 50)},
       {"repeat@q 200: src s1 plays 2.0 s of the same frames again, first seen at frame 0"}},
      {"24 frames again", {first, clipOn("q", "V1", 200, 100, 76)}, {}},
      {"a second again",
       {first, clipOn("q", "V1", 200, 100, 75)},
       {"repeat@q 200: src s1 plays 1.0 s of the same frames again, first seen at frame 0"}},
      {"listed first, found on the later one",
       {clipOn("q", "V1", 200, 100, 50), first},
       {"repeat@q 200: src s1 plays 2.0 s of the same frames again, first seen at frame 0"}},
      {"at double speed",
       {first, with(clipOn("q", "V1", 200, 50), false, 2)},
       {"repeat@q 200: src s1 plays 4.0 s of the same frames again, first seen at frame 0"}},
      {"against the first play, not the latest",
       {first, clipOn("q", "V1", 100, 100), clipOn("r", "V1", 200, 100)},
       {"repeat@q 100: src s1 plays 4.0 s of the same frames again, first seen at frame 0",
        "repeat@r 200: src s1 plays 4.0 s of the same frames again, first seen at frame 0"}},
      {"against a play outside the first one's frames",
       {first, clipOn("q", "V1", 100, 100, 500), clipOn("r", "V1", 200, 100, 520)},
       {"repeat@r 200: src s1 plays 3.2 s of the same frames again, first seen at frame 100"}},
      {"at the same time on another track", {first, clipOn("q", "V2", 50, 100)}, {}},
      {"another source", {first, clipOn("q", "V1", 200, 100, 0, "s2")}, {}},
      {"sound", {first, clipOn("q", "A1", 200, 100)}, {}},
      {"switched off", {first, with(clipOn("q", "V1", 200, 100), true)}, {}},
      {"a still",
       {clipOn("p", "V1", 0, 100, 0, "still"), clipOn("q", "V1", 200, 100, 0, "still")},
       {}},
  };
  for (const Case& k : cases)
    EXPECT_EQ(found(table, onTracks(k.clips), "repeat"), k.want) << k.name;

  // Without a rate a single frame shown again is a repeat, a frame a second.
  Timeline unknown = onTracks({first, clipOn("q", "V1", 200, 100, 99)});
  unknown.fps = 0;
  EXPECT_THAT(found(table, unknown, "repeat"),
              ElementsAre("repeat@q 200: src s1 plays 1.0 s of the same frames again, first seen "
                          "at frame 0"));

  // q starts after p has ended and shows the same 100 frames, so the switched-off track is what
  // keeps this from being a repeat.
  Timeline hidden = onTracks({first, clipOn("q", "V2", 200, 100)});
  hidden.tracks[1].off = true;
  EXPECT_THAT(found(table, hidden, "repeat"), IsEmpty());
}

TEST(FaceEdge, FacesCutOffByTheFramesEdge) {
  // A 16:9 picture filling a 16:9 frame, a face at its right edge: across
  // 0.8 to 1 and down 0.4 to 0.6 of the picture, on every frame.
  auto shotOf = [](int64_t from, int64_t to) {
    Shot shot{.from = from, .to = to, .text = "a face"};
    shot.faces.push_back({.x = 0.8, .y = 0.4, .w = 0.2, .h = 0.2});
    return shot;
  };
  struct Case {
    std::string name;
    // x moves the picture by a share of the frame's width: 0.076 puts the face at 0.876 to 1.076,
    // and 0.124 / 0.2 = 62% shows. Scale works from the centre: 1.25 puts it at 0.875 to 1.125,
    // half in. At 75% nothing is reported, nor when none of the face shows. Pictures turned by 5
    // degrees, tilted or corner pinned are left out.
    Layer layer;
    std::vector<std::string> want;
    // Keys count in clip frames. With x keyed from 0 to 0.15, the face stands at 0.95 to 1.15 on
    // frame 49, so 0.05 / 0.2 = 25% shows, reported at record frame 10 + 49 = 59. A clip gets one
    // finding, at its worst sampled frame. A pin key rules the clip out even when its value is 0.
    Anim anim = {};
    // Left empty, the loop puts the face on the whole source. The first and last frames of the
    // clip are sampled, but none of frames 1 to 20, so a face seen just there goes unreported.
    std::vector<Shot> shots = {};
    // At 1440 the picture spans 0.125 to 0.875 of the frame and the face 0.725 to 0.875. Moved by
    // 0.15 it still shows 0.125 / 0.15 = 83%; moved by 0.2 it shows 0.075 / 0.15 = 50%.
    int64_t w = 1920;
    double fps = 25;
    int64_t len = 50;
  } cases[] = {
      {"wholly in the frame", {.opacity = 1, .scale = 1}, {}},
      {"moved right, 62% left in",
       {.opacity = 1, .scale = 1, .x = 0.076},
       {"face-edge@c1 10: src face cuts a face off at the frame's edge: 62% of it shows"}},
      {"moved right, 75% left in", {.opacity = 1, .scale = 1, .x = 0.05}, {}},
      {"moved out of the frame", {.opacity = 1, .scale = 1, .x = 0.3}, {}},
      {"scaled up",
       {.opacity = 1, .scale = 1.25},
       {"face-edge@c1 10: src face cuts a face off at the frame's edge: 50% of it shows"}},
      {"half cropped away",
       {.opacity = 1, .scale = 1, .crop_r = 0.1},
       {"face-edge@c1 10: src face cuts a face off at the frame's edge: 50% of it shows"}},
      {"wholly cropped away", {.opacity = 1, .scale = 1, .x = 0.076, .crop_r = 0.25}, {}},
      {"turned", {.opacity = 1, .scale = 1, .x = 0.076, .rot = 5}, {}},
      {"tilted", {.opacity = 1, .scale = 1, .x = 0.076, .rot_x = 2}, {}},
      {"corner pinned",
       {.opacity = 1, .scale = 1, .x = 0.076, .pin = std::vector<double>{0, 0, 1, 0, 1, 1, 0, 1}},
       {}},
      {"keyed corner pin",
       {.opacity = 1, .scale = 1, .x = 0.076},
       {},
       {{"pin0x", {{.f = 0, .v = 0}}}}},
      {"keyed out of place, worst on the last frame",
       {.opacity = 1, .scale = 1},
       {"face-edge@c1 59: src face cuts a face off at the frame's edge: 25% of it shows"},
       {{"x", {{.f = 0, .v = 0}, {.f = 49, .v = 0.15}}}}},
      {"the face only on the last frame",
       {.opacity = 1, .scale = 1, .x = 0.076},
       {"face-edge@c1 59: src face cuts a face off at the frame's edge: 62% of it shows"},
       {},
       {shotOf(49, 49)}},
      {"the face on no sample frame",
       {.opacity = 1, .scale = 1, .x = 0.076},
       {},
       {},
       {shotOf(1, 20)}},
      // Shots count at the source's rate: frame 98 at 50 fps is clip frame 49.
      {"a source at twice the rate",
       {.opacity = 1, .scale = 1, .x = 0.076},
       {"face-edge@c1 59: src face cuts a face off at the frame's edge: 62% of it shows"},
       {},
       {shotOf(98, 98)},
       1920,
       50},
      // A 4:3 picture fills the frame's height: 0.75 of its width.
      {"a narrower picture", {.opacity = 1, .scale = 1, .x = 0.15}, {}, {}, {}, 1440},
      {"a narrower picture further out",
       {.opacity = 1, .scale = 1, .x = 0.2},
       {"face-edge@c1 10: src face cuts a face off at the frame's edge: 50% of it shows"},
       {},
       {},
       1440},
  };
  for (const Case& k : cases) {
    Source s = sourceOf("face", 2000);
    s.w = k.w;
    s.h = 1080;
    s.fps = k.fps;
    s.shots = k.shots.empty() ? std::vector<Shot>{shotOf(0, 1999)} : k.shots;
    Clip c = clipOn("c1", "V1", 10, k.len, 0, "face");
    c.layer = k.layer;
    c.anim = k.anim;
    EXPECT_EQ(found(tableOf({s}), onTracks({c}), "face-edge"), k.want) << k.name;
  }
}

TEST(FaceEdge, OnlyPicturesWithShotsAreLookedAt) {
  Source s = sourceOf("face", 1000);
  s.w = 1920;
  s.h = 1080;
  Shot shot{.from = 0, .to = 999};
  shot.faces.push_back({.x = 0.8, .y = 0.4, .w = 0.2, .h = 0.2});
  s.shots.push_back(shot);
  Source bare = s;
  bare.id = "bare";
  bare.shots.clear();
  const Sources table = tableOf({s, bare});
  Clip c = clipOn("c1", "V1", 10, 50, 0, "face");
  c.layer.emplace(Layer{.opacity = 1, .scale = 1, .x = 0.076});
  const std::string cut =
      "face-edge@c1 10: src face cuts a face off at the frame's edge: 62% of it shows";
  EXPECT_THAT(found(table, onTracks({c}), "face-edge"), ElementsAre(cut));

  // Each copy differs from the reported clip in one field, so that field alone accounts for the
  // silence.
  Clip off = c, sound = c, noShots = c;
  off.off = true;
  sound.track = "A1";
  noShots.src = "bare";
  for (const Clip& k : {off, sound, noShots})
    EXPECT_THAT(found(table, onTracks({k}), "face-edge"), IsEmpty()) << k.track << " " << k.src;
}

TEST(FaceEdge, ShakeMovesThePicture) {
  // At frame 0 the shake moves the picture by 0.03 × 0.6576 of the frame
  // and turns it by 0.36 degrees: 72% of the face becomes 62%.
  Source s = sourceOf("face", 1000);
  s.w = 1920;
  s.h = 1080;
  Shot shot{.from = 0, .to = 999};
  shot.faces.push_back({.x = 0.8, .y = 0.4, .w = 0.2, .h = 0.2});
  s.shots.push_back(shot);
  // One frame long, the clip can be sampled at frame 0 alone, where the shake's offset is known.
  Clip c = clipOn("c1", "V1", 10, 1, 0, "face");
  c.layer.emplace(Layer{.opacity = 1, .scale = 1, .x = 0.056});
  EXPECT_THAT(found(tableOf({s}), onTracks({c}), "face-edge"), IsEmpty());
  c.fx.push_back({.kind = "shake", .amount = 1});
  EXPECT_THAT(found(tableOf({s}), onTracks({c}), "face-edge"),
              ElementsAre("face-edge@c1 10: src face cuts a face off at the frame's edge: 62% of "
                          "it shows"));
}

}  // namespace
}  // namespace tulvo::engine
