/*
 * Draws single frames with the compositor and checks their pixels. A test builds a Project, makes
 * a compositor for a list of clips and asks it for frames; the expected values come from
 * arithmetic on the flat colours of the shared media, or from a second compositor that reaches the
 * same frame by another road and must often agree to the bit. Some tests count the ffmpeg children
 * of this process instead, which works only while no other compositor has a decoder running. The
 * last ones swap or rebuild the colour transforms of HDR and ACES projects.
 */
#include "internal/server/picture/comp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <fmt/format.h>

#include "internal/colour/library.h"
#include "internal/deliver/hdr.h"
#include "internal/engine/model/clips.h"
#include "internal/osproc/look_path.h"
#include "internal/render/looks.h"
#include "internal/testdir/scoped_env.h"

#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using testing::At;
using testing::ClipOf;
using testing::kH;
using testing::kW;
using testing::Project;
using testing::WithLayer;

// Works on its own copy of the clip and appends, so effects already there stay in front. Several
// tests pass amount 0: the picture is unchanged, but the layer no longer takes the short road kept
// for layers without effects.
engine::Clip withEffect(engine::Clip c, std::string kind, double amount) {
  engine::Effect e;
  e.kind = std::move(kind);
  e.amount = amount;
  c.fx.push_back(e);
  return c;
}

// The clip covers frames 10 to 19. One compositor draws frame 12 and then the empty frame 30, so
// pixels or coverage left over from the first would show in the second.
TEST(Comp, AFrameWithNothingShowingIsClearedToZero) {
  Project p;
  auto comp = p.Make({ClipOf("a", "v1", "red", 10, 10)}, {.Alpha = true});
  auto drawn = comp->Frame({}, 12);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(At(*drawn, 5, 5), (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(comp->Alpha[0], 1);
  auto empty = comp->Frame({}, 30);
  ASSERT_TRUE(empty) << empty.error().message();
  for (float v : *empty) ASSERT_EQ(v, 0);
  for (float a : comp->Alpha) ASSERT_EQ(a, 0);
  // An empty frame must also leave PackedF at -1, not at a frame number.
  EXPECT_EQ(comp->PackedF, -1);
}

TEST(Comp, StrengthFollowsFadesAndOpacity) {
  struct Case {
    const char* name;
    engine::Clip clip;
    int64_t f;
    float red;
  };
  engine::Clip in = ClipOf("a", "v1", "red", 100, 100);
  in.fade_in = 10;
  engine::Clip out = ClipOf("a", "v1", "red", 100, 100);
  out.fade_out = 4;
  auto faint = [](double o) {
    return WithLayer(ClipOf("a", "v1", "red", 0, 50), [o](engine::Layer& l) { l.opacity = o; });
  };
  // The strengths follow from the distance to the clip's ends. Fading in over 10 frames from frame
  // 100, frame 105 has 5/10 and frame 110 has 10/10. The clip ends at 200, so with a fade out of 4
  // frame 199 has 1/4 and frame 196 still has 4/4. The two faint cases lie on either side of the
  // opacity below which a layer is skipped.
  const std::vector<Case> cases = {
      {"fade in starts unseen", in, 100, 0},
      {"fade in half way", in, 105, 0.5},
      {"fade in done", in, 110, 1},
      {"fade out's last frame", out, 199, 0.25},
      {"before the fade out", out, 196, 1},
      {"too faint to draw", faint(0.0005), 3, 0},
      {"faint but drawn", faint(0.002), 3, 0.002f},
  };
  Project p;
  for (const Case& k : cases) {
    auto comp = p.Make({k.clip});
    auto drawn = comp->Frame({}, k.f);
    ASSERT_TRUE(drawn) << k.name << ": " << drawn.error().message();
    EXPECT_NEAR(At(*drawn, 10, 10)[0], k.red, 1e-5) << k.name;
    // The compositor is still alive here, so a decoder it had left running would be counted. A
    // layer of no strength must be dropped before its media is opened, not merely mixed in at
    // zero.
    if (k.red == 0) {
      EXPECT_EQ(testing::FFmpegChildren(), 0) << k.name << ": nothing is decoded";
    }
  }
}

// The narrow picture is 18 pixels wide in a frame of 64, which leaves 23 pixels free on either
// side when it is centred: x 8 lies in the left bar and x 32 in the picture.
TEST(Comp, AFillBlurCoversTheBarsBesideANarrowPicture) {
  engine::Clip title = ClipOf("t", "v2", "", 0, 10);
  engine::Title words;
  words.text = "HI";
  words.size = 0.5;
  title.title = words;
  Project p;
  auto canvasOf = [&](std::vector<engine::Clip> clips) {
    auto comp = p.Make(std::move(clips));
    auto drawn = comp->Frame({}, 2);
    EXPECT_TRUE(drawn) << drawn.error().message();
    // The pixels are copied out because the compositor that drew them ends with this lambda.
    return drawn ? std::vector<float>(drawn->begin(), drawn->end()) : std::vector<float>();
  };
  const std::vector<float> plain = canvasOf({ClipOf("n", "v1", "narrow", 0, 10)});
  const std::vector<float> filled =
      canvasOf({withEffect(ClipOf("n", "v1", "narrow", 0, 10), "fill_blur", 1)});
  // A failed draw gives an empty vector, which At must not index.
  ASSERT_FALSE(filled.empty());
  EXPECT_EQ(At(plain, 8, 18), (std::array<float, 3>{0, 0, 0}));
  // The bar holds the picture blurred and darkened; the picture lies over it.
  const std::array<float, 3> bar = At(filled, 8, 18);
  // Blurring a picture of one colour leaves that colour, so the 0.8 is the darkening alone.
  EXPECT_NEAR(bar[0], 0.8, 1e-3);
  EXPECT_NEAR(bar[1] + bar[2], 0, 1e-6);
  EXPECT_EQ(At(filled, 32, 18), (std::array<float, 3>{1, 0, 0}));
  // A title is not a picture to fill with.
  EXPECT_EQ(canvasOf({withEffect(title, "fill_blur", 1)}), canvasOf({title}));
}

TEST(Comp, MotionBlurSmearsAMovingEdgeOverTheShutter) {
  // The still's edge between white and black moves right 16 px a frame.
  engine::Clip moving = ClipOf("s", "v1", "still", 0, 10);
  // From 0 to 2.5 frame widths in 10 frames is 0.25 of 64, or 16 pixels, a frame. The edge starts
  // at x 32 and so stands at 48 in frame 1.
  moving.anim["x"] = {{0, 0, ""}, {10, 2.5, ""}};
  Project p;
  auto at = [&](engine::Clip c, int x) {
    auto comp = p.Make({std::move(c)});
    auto drawn = comp->Frame({}, 1);
    EXPECT_TRUE(drawn) << drawn.error().message();
    // -1 is no possible pixel value here, so the comparisons below fail too when nothing was
    // drawn.
    return drawn ? At(*drawn, x, 18)[0] : -1;
  };
  // Unblurred the edge lies at x 48; four samples put it at 40 to 56.
  EXPECT_EQ(at(moving, 52), 0);
  // x 36 lies left of the edge and x 52 right of it; together they pin the unblurred edge before
  // the blurred one is judged.
  EXPECT_EQ(at(moving, 36), 1);
  // At x 52 only samples whose edge has already passed it add white. One sample in four would give
  // 0.25, and the bounds leave room around that.
  const float smeared = at(withEffect(moving, "motion_blur", 1), 52);
  EXPECT_GT(smeared, 0.1);
  EXPECT_LT(smeared, 0.4);
}

// A matted layer takes its strength from the layer above it, and that layer is then not drawn
// itself: under "luma" the left half comes out red, not the still's white.
TEST(Comp, TrackMattes) {
  // The still is white on its left half and black on its right.
  auto matted = [](std::string kind) {
    return WithLayer(ClipOf("red", "v1", "red", 0, 50), [&](engine::Layer& l) { l.matte = kind; });
  };
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
    std::array<float, 3> left, right;
  };
  // In the first case the still starts at frame 20 while frame 2 is drawn, so there is no matte to
  // read and the red must show on both sides, not vanish. The inverted case swaps the halves of
  // the plain one.
  const std::vector<Case> cases = {
      {"nothing above at the frame: drawn plainly",
       {matted("luma"), ClipOf("s", "v2", "still", 20, 10)},
       {1, 0, 0},
       {1, 0, 0}},
      {"luma", {matted("luma"), ClipOf("s", "v2", "still", 0, 10)}, {1, 0, 0}, {0, 0, 0}},
      {"luma inverted",
       {matted("luma_inverted"), ClipOf("s", "v2", "still", 0, 10)},
       {0, 0, 0},
       {1, 0, 0}},
  };
  Project p;
  for (const Case& k : cases) {
    auto comp = p.Make(k.clips);
    auto drawn = comp->Frame({}, 2);
    ASSERT_TRUE(drawn) << k.name << ": " << drawn.error().message();
    EXPECT_EQ(At(*drawn, 4, 18), k.left) << k.name;
    EXPECT_EQ(At(*drawn, 60, 18), k.right) << k.name;
  }
}

// The adjustment clip has neither a source nor an effect. It must hand on the canvas below
// unchanged, with coverage still at 1, and must neither look for media nor cover the still with an
// empty picture.
TEST(Comp, AnAdjustmentLayerSeesTheCanvasBelow) {
  engine::Clip adjust = ClipOf("adj", "v2", "", 0, 10);
  adjust.adjustment = true;
  Project p;
  auto comp = p.Make({ClipOf("s", "v1", "still", 0, 10), adjust}, {.Alpha = true});
  auto drawn = comp->Frame({}, 1);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(At(*drawn, 4, 18), (std::array<float, 3>{1, 1, 1}));
  EXPECT_EQ(At(*drawn, 60, 18), (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(comp->Alpha[0], 1);
}

TEST(Comp, ADecoderStopsOnceItsLayerHasEnded) {
  Project p;
  // Children are counted for the whole process, so one left by an earlier test would spoil the
  // counts below.
  ASSERT_EQ(testing::FFmpegChildren(), 0);
  auto comp = p.Make({ClipOf("a", "v1", "src2", 0, 5)});
  ASSERT_TRUE(comp->Frame({}, 0));
  EXPECT_EQ(testing::FFmpegChildren(), 1);
  // Frame 4 is the clip's last, since it starts at 0 and has 5 frames; the decoder must still be
  // there for it. Frame 5 is the first without the layer, and drawing it is what ends the decoder.
  ASSERT_TRUE(comp->Frame({}, 4));
  EXPECT_EQ(testing::FFmpegChildren(), 1);
  ASSERT_TRUE(comp->Frame({}, 5));
  EXPECT_EQ(testing::FFmpegChildren(), 0);

  // A still's decoder ends with its one frame; Close ends the rest.
  auto still = p.Make({ClipOf("s", "v1", "still", 0, 50), ClipOf("a", "v2", "src2", 0, 50)});
  // Two layers are drawn but one child remains, the one of the moving clip.
  ASSERT_TRUE(still->Frame({}, 0));
  EXPECT_EQ(testing::FFmpegChildren(), 1);
  still->Close();
  EXPECT_EQ(testing::FFmpegChildren(), 0);
}

// Frames drawn in order open a clip's decoder a second before its first
// frame; its pictures are those of a decoder opened there.
TEST(Comp, InOrderADecoderStartsASecondBeforeItsClip) {
  Project p;
  // The second clip starts at frame 30 and 10 frames into its source, so timeline frame 31 shows
  // source frame 11. Its decoder may open from frame 5 on, 25 frames ahead. The pattern moves, so
  // a decoder that was off by a frame would give another picture.
  const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 30),
                                           ClipOf("b", "v1", "src2", 30, 20, 10)};
  // The reference picture: a compositor whose first frame is f has to open its decoders right
  // there, with nothing read ahead.
  auto frameOf = [&](int64_t f) {
    auto fresh = p.Make(clips);
    auto drawn = fresh->Frame({}, f);
    EXPECT_TRUE(drawn) << drawn.error().message();
    return std::vector<float>(drawn->begin(), drawn->end());
  };
  struct Case {
    const char* name;
    CompOpts o;
    std::vector<int64_t> frames;  // drawn in turn
    int children;                 // decoders running after the second to last
  };
  // With stretches of 5 by two turns, turn 1 holds frames 5 to 9, 15 to 19, 25 to 29 and 35 to 39.
  // Frame 30 falls to turn 0, so 35 is the first frame of the second clip asked here, and its
  // decoder must be running once 15 is drawn. Without Stream no order is promised, so just the
  // decoder of the clip on show is open.
  const std::vector<Case> cases = {
      {"in order", CompOpts{.Stream = true}, {0, 4, 5, 30, 31}, 2},
      {"asked at will", CompOpts{}, {0, 4, 5, 30, 31}, 1},
      {"by turns of five of two",
       CompOpts{.Stream = true, .Only = Turns{.Len = 5, .Every = 2, .At = 1}},
       {5, 9, 15, 35, 36},
       2},
  };
  for (const Case& k : cases) {
    auto comp = p.Make(clips, k.o);
    for (size_t i = 0; i < k.frames.size(); ++i) {
      const int64_t f = k.frames[i];
      // The last two frames of each list belong to the second clip. The count is taken before the
      // first of them is drawn, so a second child can only be a decoder opened early.
      if (i + 2 == k.frames.size()) {
        EXPECT_EQ(testing::FFmpegChildren(), k.children) << k.name;
      }
      auto drawn = comp->Frame({}, f);
      ASSERT_TRUE(drawn) << k.name << " at " << f << ": " << drawn.error().message();
      // frameOf starts decoders of its own. They are gone when it returns, and the count above was
      // taken before it ran in this round.
      EXPECT_EQ(std::vector<float>(drawn->begin(), drawn->end()), frameOf(f))
          << k.name << " at " << f;
    }
    // Ends the decoders now, so that they do not enter the next case's count.
    comp->Close();
  }
}

// Each of these decoders waits for all three to have started before it
// decodes, and one that waits in vain gives no picture: the frame is drawn
// only when its decoders start side by side, not each after the last one's
// first picture.
TEST(Comp, TheDecodersOfAFrameStartTogether) {
  // The Project comes first because its constructor makes the shared media if no earlier test has.
  // Those runs use one ffmpeg at a time, and under the waiting script below each would give up.
  Project p;
  // Looked up before PATH changes; afterwards the name would lead to the script itself, which
  // would then exec itself without end.
  const std::string real = osproc::LookPath("ffmpeg");
  ASSERT_FALSE(real.empty());
  const std::string bin = p.dir.path + "/bin", started = p.dir.path + "/started";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(started);
  // Each run leaves a file named by its process id and polls until three are there. It gives up
  // after about 100 waits of 0.05 s, some five seconds. The exec then puts the real ffmpeg in its
  // place, with the arguments passed on unchanged.
  std::ofstream(bin + "/ffmpeg") << "#!/bin/sh\ntouch '" << started << "/'$$\ni=0\n"
                                 << "while [ $(ls '" << started << "' | wc -l) -lt 3 ]; do\n"
                                 << "  i=$((i+1)); [ $i -gt 100 ] && exit 1; sleep 0.05\ndone\n"
                                 << "exec '" << real << "' \"$@\"\n";
  // A file written through a stream is not executable, and a search of PATH would pass over it.
  std::filesystem::permissions(bin + "/ffmpeg", std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The script's folder goes in front of the old PATH, so it is found before the real program
  // while the script can still find ls, wc and sleep.
  testdir::ScopedEnv onPath("PATH", bin + ":" + (path ? path : ""));
  // Three clips show at frame 0, one on each track, which is the number the script waits for. The
  // red one lies on top and fills the frame, hence the red pixel expected below.
  auto comp = p.Make({ClipOf("a", "v1", "src2", 0, 10), ClipOf("b", "v2", "src2", 0, 10, 5),
                      ClipOf("c", "v3", "red", 0, 10)},
                     {.CPU = true});
  auto drawn = comp->Frame({}, 0);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(At(*drawn, 5, 5), (std::array<float, 3>{1, 0, 0}));
}

TEST(Comp, AFrameStopsWithItsContextAndTheNextReadsAfresh) {
  Project p;
  auto frameOf = [&](int64_t f) {
    auto fresh = p.Make({ClipOf("a", "v1", "src2", 0, 50)});
    auto drawn = fresh->Frame({}, f);
    EXPECT_TRUE(drawn) << drawn.error().message();
    return std::vector<float>(drawn->begin(), drawn->end());
  };
  // The pattern moves, and frame 40 lies beyond what the pipe can hold of
  // a killed decoder.
  const std::vector<float> at0 = frameOf(0), at40 = frameOf(40);
  // The comparison at the end proves something only if the two pictures differ.
  ASSERT_NE(at0, at40);

  // One compositor goes through all three calls: a drawn frame, a cancelled one and a drawn one
  // again. A cancelled frame is an error of its own kind and must not leave the compositor
  // unusable.
  auto comp = p.Make({ClipOf("a", "v1", "src2", 0, 50)});
  std::stop_source first;
  ASSERT_TRUE(comp->Frame(first.get_token(), 0));
  // Ending the first frame's context kills its decoder.
  first.request_stop();
  std::stop_source ended;
  // The token is already stopped when Frame is called, so the call must notice it rather than
  // finish the picture.
  ended.request_stop();
  auto stopped = comp->Frame(ended.get_token(), 3);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().kind(), errs::Kind::cancelled);
  // If the compositor kept reading from the killed decoder, it would meet the end of the stream
  // before frame 40 or hand over an earlier picture.
  auto drawn = comp->Frame({}, 40);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(std::vector<float>(drawn->begin(), drawn->end()), at40);
}

TEST(Comp, AJumpReplaysTheLastSixtyFramesOfAnEcho) {
  // The flash clip is black but for frame 439 (red) and 440 (green), so
  // what the echo remembers at a frame tells which frames were drawn.
  Project p;
  // The clip's 520 frames start at the source's frame 0, so timeline and source frame numbers are
  // the same throughout.
  auto comp = p.Make({withEffect(ClipOf("e", "v1", "flash", 0, 520), "echo", 1)});
  ASSERT_TRUE(comp->Frame({}, 10));
  // What an echo at amount 1 keeps of its memory from one frame to the next: 0.91.
  const float fade = float(0.5 + 0.41);
  // Going from 10 to 500 skips 489 frames, of which the sixty from 440 to 499 are drawn again. One
  // more would bring in 439 and leave red in the pixel; one fewer would miss the green.
  auto drawn = comp->Frame({}, 500);
  ASSERT_TRUE(drawn) << drawn.error().message();
  std::array<float, 3> px = At(*drawn, 7, 7);
  EXPECT_EQ(px[0], 0) << "frame 439 was drawn again";
  // The green of frame 440 has faded 60 times by frame 500: 0.91 to the 60th is about 0.0035. A
  // step more or less changes that by some 0.0003, well above the tolerance.
  EXPECT_NEAR(px[1], std::pow(fade, 60), 1e-5) << "frame 440 was not drawn again";
  drawn = comp->Frame({}, 501);
  ASSERT_TRUE(drawn) << drawn.error().message();
  px = At(*drawn, 7, 7);
  // Frame 501 follows 500, so the memory just fades once more. A replay here would start at 441,
  // after the green frame, and give 0.
  EXPECT_NEAR(px[1], std::pow(fade, 61), 1e-5) << "the echo was built again at 501";
}

TEST(Comp, ErrorsOfAFrame) {
  struct Case {
    const char* name;
    engine::Clip clip;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"a file without a picture", ClipOf("x", "v1", "broken", 0, 10), "no picture: end of file"},
      {"media outside the project folder", ClipOf("x", "v1", "outside", 0, 10),
       "picture: the media of clip x lies outside the project folder"},
  };
  engine::Source outside = testing::SourceOf("outside", "red.mkv", 250);
  // A relative url that climbs out of the project folder. The test puts no file there, so the
  // refusal has to come from the path and not from a failed open.
  outside.media.front().url = "../red.mkv";
  Project p("", "", {outside});
  for (const Case& k : cases) {
    auto comp = p.Make({k.clip});
    auto drawn = comp->Frame({}, 1);
    ASSERT_FALSE(drawn) << k.name;
    // The whole text is compared, including the clip's id, so a change of wording in the
    // compositor has to be made here as well.
    EXPECT_EQ(drawn.error().message(), k.want) << k.name;
  }
}

TEST(Comp, AGlowSpreadsTheWhiteHalfIntoTheBlack) {
  Project p;
  auto plain = p.Make({ClipOf("g", "v1", "still", 0, 10)});
  auto glowing = p.Make({withEffect(ClipOf("g", "v1", "still", 0, 10), "glow", 1)});
  auto before = plain->Frame({}, 1);
  ASSERT_TRUE(before) << before.error().message();
  // x 32 is the first black column. It is checked without the effect first, so that light found
  // there later can only come from the glow.
  EXPECT_EQ(At(*before, 32, 5), (std::array<float, 3>{0, 0, 0}));
  auto drawn = glowing->Frame({}, 1);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_GT(At(*drawn, 32, 5)[0], 0.1f) << "the light crosses the edge";
  // x 60 lies 29 columns beyond the last white one. Exactly 0 there means that the glow has a
  // limited reach and does not lift the whole frame.
  EXPECT_EQ(At(*drawn, 60, 5), (std::array<float, 3>{0, 0, 0})) << "and dies away";
  // Light is added on top of white, so values above 1 are allowed.
  EXPECT_GE(At(*drawn, 5, 5)[0], 1) << "the white stays white";
}

TEST(Comp, AGreenScreenKeyedOverABackgroundShowsTheBackground) {
  Project p("", "", {testing::SourceOf("greens", "greens.mkv", 50)});
  auto comp = p.Make({ClipOf("bg", "v1", "red", 0, 50),
                      withEffect(ClipOf("fg", "v2", "greens", 0, 50), "chroma_key", 1)});
  auto drawn = comp->Frame({}, 5);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // Columns 31 and 32 lie on either side of the edge between green and blue. Exact values there
  // mean that the key neither softens the edge nor takes anything from the blue, and the three
  // rows cover the top, middle and bottom of the frame.
  for (int y : {0, kH / 2, kH - 1}) {
    for (int x : {0, 20, 31}) EXPECT_EQ(At(*drawn, x, y), (std::array<float, 3>{1, 0, 0})) << x;
    for (int x : {32, 50, kW - 1})
      EXPECT_EQ(At(*drawn, x, y), (std::array<float, 3>{0, 0, 1})) << x;
  }
}

TEST(Comp, TheNoisyLooksDrawAFrameAlikeInTwoRenders) {
  Project p;
  const engine::Clip plainClip = ClipOf("g", "v1", "src2", 0, 50);
  for (const char* kind : {"grain", "glitch", "photocopy"}) {
    // The search below passes the clip's own id, "g", to GlitchBands, as the bands depend on it;
    // if the clip is renamed, the id there must follow. It starts at frame 5 and goes up until a
    // frame has bands.
    const engine::Clip looked = withEffect(plainClip, kind, 3);
    // A frame the glitch tears.
    int64_t f = 5;
    while (render::GlitchBands(kW, kH, looked.fx[0], f, "g", 3).empty()) f++;
    // Two separate compositors draw the look, so the noise cannot agree through anything one of
    // them remembers; it has to follow from the inputs alone.
    auto plain = p.Make({plainClip}), once = p.Make({looked}), again = p.Make({looked});
    auto bare = plain->Frame({}, f), a = once->Frame({}, f), b = again->Frame({}, f);
    ASSERT_TRUE(bare && a && b) << kind;
    // Without this check a look that did nothing would pass the comparison of the two renders.
    EXPECT_FALSE(std::equal(a->begin(), a->end(), bare->begin(), bare->end())) << kind;
    EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end())) << kind;
  }
}

TEST(Comp, ATitleLayerDrawsItsLettersOverTheClipBelow) {
  engine::Clip title = ClipOf("t", "v2", "", 0, 10);
  engine::Title words;
  words.text = "HI";
  words.size = 0.5;
  words.x = 0.5;
  words.y = 0.5;
  title.title = words;
  Project p;
  auto comp = p.Make({ClipOf("a", "v1", "red", 0, 10), title});
  auto drawn = comp->Frame({}, 5);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // White letters somewhere, the red clip at the corner.
  bool white = false;
  // The letters' exact place is left open, so the frame is searched for one pixel with all three
  // channels near 1. Red alone cannot pass, as its green and blue are 0.
  for (std::size_t i = 0; i + 2 < drawn->size(); i += 3)
    white = white || ((*drawn)[i] > 0.99f && (*drawn)[i + 1] > 0.99f && (*drawn)[i + 2] > 0.99f);
  EXPECT_TRUE(white);
  // The title's layer must be transparent outside its letters, or the corner would not show the
  // clip below.
  EXPECT_EQ(At(*drawn, 0, 0), (std::array<float, 3>{1, 0, 0}));
}

TEST(Comp, ALayerPlacedStraightOntoTheCanvasDrawsAsThroughTheLayerBuffer) {
  // A plain flat layer is mixed as it is placed; an effect at amount 0
  // draws nothing but sends the same layers through the buffer, which must
  // give the same bits.
  engine::Clip title = ClipOf("t", "v3", "", 0, 10);
  engine::Title words;
  words.text = "HI";
  words.size = 0.5;
  title.title = words;
  const auto on = [](const char* id, const char* src,
                     const std::function<void(engine::Layer&)>& set) {
    return WithLayer(ClipOf(id, "v2", src, 0, 10), set);
  };
  const engine::Clip faint = on("b", "red", [](engine::Layer& l) { l.opacity = 0.6; });
  // Half a pixel of the 64 in the frame's width, so that each output column falls between two
  // source columns and has to be interpolated.
  const engine::Clip moved = on("m", "src2", [](engine::Layer& l) { l.x = 0.5 / kW; });
  const engine::Clip turned = on("r", "src2", [](engine::Layer& l) { l.rot = 30; });
  const engine::Clip below = ClipOf("a", "v1", "src2", 0, 10);
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
    bool straight;  // whether every layer skips the buffer
  };
  // The flag is false for the rotated layer alone: it needs the buffer even without an effect, and
  // both compositors then take that road.
  const std::vector<Case> cases = {
      {"one straight cut", {below}, true},
      {"a faint cut over another", {below, faint}, true},
      {"a title's soft edges", {below, title}, true},
      {"half a pixel right", {below, moved}, true},
      {"a picture narrower than the frame", {ClipOf("n", "v1", "narrow", 0, 10)}, true},
      {"turned", {below, turned}, false},
  };
  Project p;
  for (const Case& k : cases) {
    std::vector<engine::Clip> buffered;
    // Each layer gets the effect, because a single one left without it would still be placed
    // straight onto the canvas.
    for (const engine::Clip& c : k.clips) buffered.push_back(withEffect(c, "invert", 0));
    auto straight = p.Make(k.clips), through = p.Make(buffered);
    // Frame 3 is drawn by the same compositors after frame 0, so state carried over from one frame
    // to the next is compared too.
    for (int64_t f : {0, 3}) {
      auto a = straight->Frame({}, f);
      ASSERT_TRUE(a) << k.name << ": " << a.error().message();
      auto b = through->Frame({}, f);
      ASSERT_TRUE(b) << k.name << ": " << b.error().message();
      ASSERT_EQ(a->size(), b->size());
      // Comparing bytes is stricter than comparing floats: 0 and -0 are equal as numbers but not
      // here.
      EXPECT_EQ(0, std::memcmp(a->data(), b->data(), a->size() * sizeof(float)))
          << k.name << " at " << f;
    }
    // Buf.P is still zero throughout if no layer was drawn into it in either frame. This shows
    // that the short road was really taken; equal pixels alone would not.
    const bool untouched =
        std::all_of(straight->Buf.P.begin(), straight->Buf.P.end(), [](float v) { return v == 0; });
    EXPECT_EQ(untouched, k.straight) << k.name << ": whether the layer buffer was drawn into";
  }
}

// A grade node that lifts the blacks inside a mask of its own.
engine::Secondary liftingNode(double x, double y) {
  engine::Secondary node;
  // A lift changes even pixels that are 0, so a wrong or stale area becomes visible where other
  // grades would leave black. The three channels differ, so mixing them up shows as well.
  node.grade.lift = {0.2, 0.15, 0.1};
  node.masks = {{.shape = "ellipse", .x = x, .y = y, .w = 0.5, .h = 0.6, .feather = 0.1}};
  node.mix = 1;
  return node;
}

TEST(Comp, AMaskedOrGradedLayerDrawnInItsOwnAreaMatchesTheWholeFrame) {
  // Without effects such a layer is drawn, masked, graded and mixed only
  // where its placement reaches; an effect at amount 0 sends the same
  // layers through the whole frame, which must give the same bits.
  const auto on = [](const char* id, const char* track, const char* src,
                     const std::function<void(engine::Layer&)>& set) {
    return WithLayer(ClipOf(id, track, src, 0, 10), set);
  };
  const engine::Mask feathered{
      .shape = "rect", .x = 0.5, .y = 0.5, .w = 0.7, .h = 0.6, .feather = 0.08};
  // Half size is 32 by 18 pixels. Moved right by 0.4 of 64, its centre lies at 57.6 and it reaches
  // from 41.6 to 73.6, so almost ten columns fall beyond the frame's edge and the area has to be
  // cut there.
  engine::Clip offFrame = on("o", "v2", "src2", [](engine::Layer& l) {
    l.scale = 0.5;
    l.x = 0.4;
    l.y = -0.35;
  });
  offFrame.masks = {feathered};
  offFrame.secondaries = {liftingNode(0.4, 0.5)};
  // Rotated, the layer reaches further than its unrotated size, so an area worked out from the
  // scale alone would cut off its corners.
  engine::Clip turned = on("r", "v3", "src2", [](engine::Layer& l) {
    l.scale = 0.6;
    l.x = -0.3;
    l.y = 0.2;
    l.rot = 35;
  });
  turned.masks = {feathered};
  // A blend mode reads the canvas below, so the area must be right for reading as well as for
  // writing.
  engine::Clip screened = on("s", "v2", "red", [](engine::Layer& l) {
    l.scale = 0.4;
    l.x = -0.3;
    l.y = -0.3;
    l.blend = "screen";
  });
  screened.secondaries = {liftingNode(0.5, 0.5)};
  engine::Clip graded = on("g", "v3", "src2", [](engine::Layer& l) {
    l.scale = 0.3;
    l.x = 0.3;
    l.y = 0.3;
  });
  // This lift belongs to the clip and has no mask of its own, unlike that of the grade nodes
  // above.
  graded.grade = engine::Grade{.lift = {0.3, 0.3, 0.3}};
  graded.masks = {feathered};
  // At scale 0.3 this layer spans x 3.2 to 22.4 and the graded one above 41.6 to 60.8. They do not
  // overlap, so pixels the first leaves in a shared buffer would lie outside the area of the
  // second.
  engine::Clip corner = on("c", "v1", "src2", [](engine::Layer& l) {
    l.scale = 0.3;
    l.x = -0.3;
    l.y = -0.3;
  });
  corner.masks = {feathered};
  // Matted by the layer above it: that layer's whole buffer is read.
  const engine::Clip matted = on("l", "v2", "red", [](engine::Layer& l) { l.matte = "alpha"; });
  const engine::Clip smallMatted = on("m", "v2", "src2", [](engine::Layer& l) {
    l.scale = 0.5;
    l.x = 0.2;
    l.y = 0.2;
    l.matte = "luma";
  });
  const engine::Clip below = ClipOf("a", "v1", "src2", 0, 10);
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
  };
  // The order within a list matters: the later clips are drawn after layers that touched other
  // parts of the frame, which is when leftovers of an earlier area could be picked up.
  const std::vector<Case> cases = {
      {"partly off the frame, feathered, its node lifting blacks", {below, offFrame}},
      {"turned with a feathered mask", {below, turned}},
      {"a screened node over the clip below", {below, screened}},
      {"the first layer onto the canvas", {offFrame}},
      {"two apart, the second where the first was not", {below, offFrame, turned}},
      {"graded and masked after one turned", {turned, graded}},
      {"a track matte drawn after a layer elsewhere", {corner, matted, graded}},
      {"a small layer through a track matte", {below, smallMatted, graded}},
  };
  Project p;
  // With coverage kept the canvas comes premultiplied, so the same clips are drawn both ways.
  for (const bool alpha : {false, true})
    for (const Case& k : cases) {
      std::vector<engine::Clip> whole;
      for (const engine::Clip& c : k.clips) whole.push_back(withEffect(c, "invert", 0));
      auto limited = p.Make(k.clips, {.Alpha = alpha}), through = p.Make(whole, {.Alpha = alpha});
      // Frame 3 follows a gap and frame 4 follows directly, both on compositors that have already
      // drawn.
      for (int64_t f : {0, 3, 4}) {
        auto a = limited->Frame({}, f);
        ASSERT_TRUE(a) << k.name << ": " << a.error().message();
        auto b = through->Frame({}, f);
        ASSERT_TRUE(b) << k.name << ": " << b.error().message();
        ASSERT_EQ(a->size(), b->size());
        EXPECT_EQ(0, std::memcmp(a->data(), b->data(), a->size() * sizeof(float)))
            << k.name << (alpha ? " with coverage" : "") << " at " << f;
      }
    }
}

TEST(Comp, AGradeNodesKeptMaskFollowsItsMovingClip) {
  // Kept from frame to frame, the node's mask is drawn again once the clip
  // has moved: each frame is what a compositor drawing it first makes.
  engine::Clip moving =
      WithLayer(ClipOf("m", "v2", "red", 0, 10), [](engine::Layer& l) { l.scale = 0.5; });
  // The clip stands still from frame 0 to 4 and then moves right. The first frames allow the kept
  // mask to be used again; from frame 5 on, using it again would leave the lift behind at the old
  // place.
  moving.anim["x"] = {{0, -0.3, ""}, {4, -0.3, ""}, {8, 0.3, ""}};
  moving.secondaries = {liftingNode(0.5, 0.5)};
  const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 10), moving};
  Project p;
  // This compositor lives through the whole loop and can keep its mask, while the one made inside
  // the loop draws a single frame and has nothing to keep.
  auto along = p.Make(clips);
  for (int64_t f = 0; f < 8; ++f) {
    auto a = along->Frame({}, f);
    ASSERT_TRUE(a) << a.error().message();
    const std::vector<float> kept(a->begin(), a->end());
    auto fresh = p.Make(clips);
    auto first = fresh->Frame({}, f);
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_EQ(kept.size(), first->size());
    EXPECT_EQ(0, std::memcmp(kept.data(), first->data(), kept.size() * sizeof(float)))
        << "at " << f;
  }
}

TEST(Comp, FramesFromDecodedBytesAndInBandsMatchTheFloatPictures) {
  // Every layer drawn from its float picture and mixed one at a time is
  // the road the bytes and the bands must match to the bit.
  const auto on = [](const char* id, const char* track, const char* src,
                     const std::function<void(engine::Layer&)>& set) {
    return WithLayer(ClipOf(id, track, src, 0, 10), set);
  };
  const engine::Clip below = ClipOf("a", "v1", "src2", 0, 10);
  const engine::Clip screen = on("s", "v2", "src2", [](engine::Layer& l) {
    l.blend = "screen";
    l.opacity = 0.6;
  });
  const engine::Clip multiply = on("m", "v3", "red", [](engine::Layer& l) {
    l.blend = "multiply";
    l.scale = 0.7;
  });
  // Combines a blend that reads the canvas with a placement between pixels, so the interpolated
  // values go through the blend as well.
  const engine::Clip difference = on("d", "v3", "src2", [](engine::Layer& l) {
    l.blend = "difference";
    l.x = 0.5 / kW;
  });
  const engine::Clip pip = on("p", "v4", "src2", [](engine::Layer& l) {
    l.scale = 0.5;
    l.x = 0.2;
    l.y = -0.2;
    l.opacity = 0.85;
  });
  const engine::Clip cropped = on("c", "v4", "src2", [](engine::Layer& l) {
    l.crop_l = 0.1;
    l.crop_b = 0.3;
    l.radius = 0.2;
  });
  const engine::Clip turned = on("r", "v4", "src2", [](engine::Layer& l) { l.rot = 30; });
  const engine::Clip away = on("o", "v4", "src2", [](engine::Layer& l) { l.x = 1.5; });
  // The amount is 1 here and not 0: the effect really changes the picture, and the layer is then
  // blended over a plain one.
  const engine::Clip inverted = withEffect(on("i", "v2", "src2",
                                              [](engine::Layer& l) {
                                                l.scale = 0.8;
                                                l.blend = "screen";
                                              }),
                                           "invert", 1);
  struct Case {
    const char* name;
    std::vector<engine::Clip> clips;
  };
  const std::vector<Case> cases = {
      {"blends and a picture in picture", {below, screen, multiply, pip}},
      {"difference, cropped and rounded", {below, difference, cropped}},
      {"a picture narrower than the frame", {ClipOf("n", "v1", "narrow", 0, 10), pip}},
      {"off the frame", {away}},
      {"off the frame over a cut", {below, away}},
      {"turned", {below, turned}},
      {"a plain layer and one with an effect", {below, inverted, pip}},
  };
  Project p;
  for (const Case& k : cases) {
    auto bytes = p.Make(k.clips), floats = p.Make(k.clips);
    // Set before the first frame, so that no picture of this compositor is made from bytes. It is
    // the only difference between the two.
    floats->FromBytes = false;
    for (int64_t f : {0, 1, 4}) {
      auto a = bytes->Frame({}, f);
      ASSERT_TRUE(a) << k.name << ": " << a.error().message();
      auto b = floats->Frame({}, f);
      ASSERT_TRUE(b) << k.name << ": " << b.error().message();
      ASSERT_EQ(a->size(), b->size());
      EXPECT_EQ(0, std::memcmp(a->data(), b->data(), a->size() * sizeof(float)))
          << k.name << " at " << f;
    }
  }
}

// Applies a function to each channel.
class EachChannel : public colour::Transform {
 public:
  explicit EachChannel(std::function<float(float)> fn) : fn_(std::move(fn)) {}
  // Each channel is worked out from itself alone, which lets the tests foresee a result with plain
  // arithmetic. fn_ must hold a function, as calling an empty one throws.
  colour::RGB Apply(float r, float g, float b) const override { return {fn_(r), fn_(g), fn_(b)}; }

 private:
  std::function<float(float)> fn_;
};

// A title of white letters over the whole frame.
engine::Clip whiteTitle(std::string id, std::string track) {
  // No colour is set: the tests using this rely on letters being white by default. The title shows
  // from frame 0 to 9.
  engine::Clip title = ClipOf(std::move(id), std::move(track), "", 0, 10);
  engine::Title words;
  words.text = "HI";
  words.size = 0.5;
  words.x = 0.5;
  words.y = 0.5;
  title.title = words;
  return title;
}

TEST(Comp, HDROutputLandsEverySourceInPQ) {
  // A 75 % grey (191 of 255, kept exactly as RGB by FFV1), read as HLG, as
  // PQ and, through its proxy, as SDR.
  testdir::TempDir dir("tulvo-comp-hdr");
  const std::string grey = dir / "grey.mkv";
  testing::MakeMedia({"-f", "lavfi", "-i", fmt::format("color=black:s={}x{}:r=25:d=1", kW, kH),
                      "-vf", "format=gbrp,geq=r=191:g=191:b=191,format=bgr0", "-c:v", "ffv1",
                      grey});
  auto greyAs = [&](std::string id, std::string transfer) {
    // The file name and the still flag are placeholders that the next lines replace. Plate and
    // original are the same file, so a case that differs only in Full reads the same pixels and
    // shows just how they are interpreted.
    engine::Source s = testing::SourceOf(std::move(id), "still.png", 25);
    s.still = false;
    s.media = {{"plate", "video", "", 0, grey}};
    s.original = grey;
    s.transfer = std::move(transfer);
    return s;
  };
  Project p("", "", {greyAs("hlg", "hlg"), greyAs("pq", "pq")});
  const float g = 191.0f / 255;
  const float sdrWhite = deliver::SDRToPQ(1, 1, 1)[0];
  struct Case {
    const char* name;
    std::string source;
    bool full;
    float want;
  };
  // The transfer belongs to the original. When the proxy is read, the same 191 is taken as SDR
  // although the source says "hlg". PQ input needs no conversion for PQ output, so its value comes
  // out as it went in.
  const std::vector<Case> cases = {
      {"HLG's original", "hlg", true, deliver::HLGToPQ(g, g, g)[0]},
      {"PQ's original as it is", "pq", true, g},
      {"a proxy is SDR", "hlg", false, deliver::SDRToPQ(g, g, g)[0]},
  };
  for (const Case& k : cases) {
    auto comp = p.Make({ClipOf("c", "v1", k.source, 0, 10)}, {.Full = k.full, .HDR = "pq"});
    auto drawn = comp->Frame({}, 1);
    ASSERT_TRUE(drawn) << k.name << ": " << drawn.error().message();
    for (float v : At(*drawn, 30, 18)) EXPECT_NEAR(v, k.want, 1e-3) << k.name;
  }
  // HLG's 75 % is reference white: it lands beside SDR white.
  EXPECT_NEAR(deliver::HLGToPQ(g, g, g)[0], sdrWhite, 3e-3);

  // The SDR still's white half reads 203 cd/m², its black half PQ's black.
  auto stillComp = p.Make({ClipOf("s", "v1", "still", 0, 10)}, {.HDR = "pq"});
  auto still = stillComp->Frame({}, 1);
  ASSERT_TRUE(still) << still.error().message();
  for (float v : At(*still, 4, 18)) EXPECT_NEAR(v, 0.58069, 1e-4);
  for (float v : At(*still, 60, 18)) EXPECT_NEAR(v, deliver::pqEncode(0), 1e-6);

  // A title's white letters land at SDR white too (their edges a little
  // under it).
  auto titleComp = p.Make({whiteTitle("t", "v1")}, {.HDR = "pq"});
  auto title = titleComp->Frame({}, 5);
  ASSERT_TRUE(title) << title.error().message();
  float brightest = 0;
  for (float v : *title) brightest = std::max(brightest, v);
  EXPECT_NEAR(brightest, sdrWhite, 0.01);
  // No pixel may be brighter than SDR white; the wider tolerance above is for letters whose
  // brightest pixel is not quite full.
  EXPECT_LE(brightest, sdrWhite + 1e-5);
}

TEST(Comp, ATitleInAnAcesProjectWaitsForItsViewsInverse) {
  auto same = [](const std::string&) -> errs::Result<TransformPtr> {
    return TransformPtr(std::make_shared<EachChannel>([](float v) { return v; }));
  };
  Project p("acescct");
  // FromView is left out, so it is an empty function. The title must lead to a readable error that
  // names the clip, not to a call of that function. The compositor is a temporary that ends with
  // this statement, and just the error is read afterwards.
  auto drawn =
      p.Make({whiteTitle("t", "v1")}, {}, {.ToWorking = same, .ToView = same})->Frame({}, 5);
  ASSERT_FALSE(drawn);
  EXPECT_EQ(drawn.error().message(),
            "picture: clip t: a title in an ACES picture is not drawn here yet");
}

TEST(Comp, AnAcesProjectConvertsMediaInAndTheCanvasOut) {
  // Records which transforms are requested and in what order; both makers below write to it.
  std::vector<std::string> asked;
  Spaces spaces{
      .ToWorking = [&](const std::string& s) -> errs::Result<TransformPtr> {
        asked.push_back("in " + s);
        return TransformPtr(std::make_shared<EachChannel>([](float v) { return v / 2; }));
      },
      .ToView = [&](const std::string& v) -> errs::Result<TransformPtr> {
        asked.push_back("view " + v);
        // A view that cannot be made must not fail the frame: the compositor turns to rec709
        // instead.
        if (v == "p3") return errs::Error("no colour transform p3");
        return TransformPtr(std::make_shared<EachChannel>([](float v) { return v * v; }));
      },
      .ToScene = nullptr,
  };
  Project p("acescct");
  // At half strength the white half comes in as 0.5 at coverage 0.5: the
  // output transform takes 0.5, not the premultiplied 0.25.
  auto half =
      WithLayer(ClipOf("s", "v1", "still", 0, 10), [](engine::Layer& l) { l.opacity = 0.5; });
  // The expected value, step by step: white 1 is halved to 0.5 on the way in and gets coverage
  // 0.5. The view squares the uncovered 0.5 to 0.25, and multiplying by the coverage again gives
  // 0.125. Squaring the premultiplied 0.25 would give 0.0625.
  auto comp = p.Make({half}, {.Alpha = true, .View = "p3"}, spaces);
  auto drawn = comp->Frame({}, 1);
  ASSERT_TRUE(drawn) << drawn.error().message();
  // Sixteen-bit media come through FFmpeg's scaler a step short of white.
  for (float v : At(*drawn, 4, 18)) EXPECT_NEAR(v, 0.125, 0.002);
  EXPECT_EQ(At(*drawn, 60, 18), (std::array<float, 3>{0, 0, 0}));
  // The coverage plane has one float a pixel, not three, so the index is not multiplied by 3.
  EXPECT_FLOAT_EQ(comp->Alpha[size_t(18 * kW + 4)], 0.5);
  // The full list also shows that each space is requested once, and the output's before the
  // input's.
  EXPECT_EQ(asked, (std::vector<std::string>{"view p3", "view rec709", "in rec709"}));
}

// Applies the transforms in the order listed, each to the result of the one before.
colour::RGB through(std::initializer_list<colour::TransformPtr> ts, colour::RGB c) {
  for (const auto& t : ts) c = t->Apply(c[0], c[1], c[2]);
  return c;
}

// A failure is recorded and gives a null pointer, because a fatal assertion cannot stand in a
// function that returns a value. Callers check the pointer before applying it.
colour::TransformPtr must(errs::Result<colour::TransformPtr> t) {
  EXPECT_TRUE(t) << t.error().message();
  return t ? *t : nullptr;
}

TEST(Comp, AnAcesProjectDrawsThroughTheBackendsTransforms) {
  Project p("acescct");
  const auto in = must(colour::ToWorking("rec709"));
  ASSERT_TRUE(in);
  // What the decoder hands the input transform, seen through ones that
  // change nothing.
  auto same = [](const std::string&) -> errs::Result<TransformPtr> {
    return TransformPtr(std::make_shared<colour::Transform>("same", std::vector<colour::StepFn>{}));
  };
  // With transforms of no steps the canvas holds what the decoder delivered. The expected values
  // start from these pixels, since decoded white need not be exactly 1.
  auto plain = p.Make({ClipOf("s", "v1", "still", 0, 10)}, {},
                      Spaces{.ToWorking = same, .ToView = same, .ToScene = same});
  auto decoded = plain->Frame({}, 1);
  ASSERT_TRUE(decoded) << decoded.error().message();
  const colour::RGB light = At(*decoded, 4, 18), dark = At(*decoded, 60, 18);
  // Pairs options with the output transform they should lead to. No view means rec709; HDR "pq"
  // wins over the view "srgb", and so does a scene-referred space.
  struct Case {
    CompOpts o;
    colour::TransformPtr out;
  } cases[] = {
      {{}, must(colour::ToView("rec709"))},
      {{.View = "p3d65"}, must(colour::ToView("p3d65"))},
      {{.HDR = "pq", .View = "srgb"}, must(colour::ToView("rec2100_pq"))},
      {{.View = "srgb", .Scene = "acescg"}, must(colour::ToScene("acescg"))},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(k.out);
    auto comp = p.Make({ClipOf("s", "v1", "still", 0, 10)}, k.o);
    auto drawn = comp->Frame({}, 1);
    ASSERT_TRUE(drawn) << k.out->Name() << ": " << drawn.error().message();
    // The still's white half and its black half, in and out again.
    const auto white = through({in, k.out}, light), black = through({in, k.out}, dark);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(At(*drawn, 4, 18)[i], white[i], 1e-5) << k.out->Name();
      EXPECT_NEAR(At(*drawn, 60, 18)[i], black[i], 1e-6) << k.out->Name();
    }
  }
}

TEST(Comp, AnAcesTitleComesInThroughTheViewsInverse) {
  engine::Clip title = ClipOf("t", "v2", "", 0, 10);
  engine::Title words;
  words.text = "HI";
  words.size = 0.5;
  words.x = 0.5;
  words.y = 0.5;
  title.title = words;
  Project p("acescct");
  // With two views the inverse has to belong to the view in use: white taken back through one and
  // shown through the other need not come out as 1.
  for (const std::string view : {"rec709", "srgb"}) {
    auto comp = p.Make({title}, {.View = view});
    auto drawn = comp->Frame({}, 5);
    ASSERT_TRUE(drawn) << drawn.error().message();
    // The letters' white shows as white through the view; unconverted it
    // would read as ACEScct's 1.0, far above it.
    int white = 0, above = 0;
    // Pixels are counted in two groups: white within 0.002 in all three channels, and brighter
    // than that in at least one. The softer edges of the letters fall in neither.
    for (std::size_t i = 0; i + 2 < drawn->size(); i += 3) {
      const float r = (*drawn)[i], g = (*drawn)[i + 1], b = (*drawn)[i + 2];
      white += std::abs(r - 1) < 0.002f && std::abs(g - 1) < 0.002f && std::abs(b - 1) < 0.002f;
      above += r > 1.002f || g > 1.002f || b > 1.002f;
    }
    EXPECT_GT(white, 0) << view;
    EXPECT_EQ(above, 0) << view;
  }
}

}  // namespace
}  // namespace tulvo::picture
