#include "internal/engine/edit/transitions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// The source name comes from the id, which is how a refusal comes to name the clip src_c.
Clip clipOf(std::string id, int64_t at, int64_t len) {
  Clip c;
  c.id = id;
  c.track = "V1";
  c.src = "src_" + id;
  c.at = at;
  c.len = len;
  return c;
}

// p (0-20) cuts into c (20-40) on V1; V2 and A1 are free.
struct Transition : ::testing::Test {
  Timeline t;
  Sources sources;
  // Stays -1 until the rule is called, so a test can tell that a refusal came first.
  int64_t dissolved = -1;
  DissolveRule dissolve = [this](Clip&, int64_t n) -> errs::Status {
    dissolved = n;
    return {};
  };

  Transition() {
    t.id = "t1";
    t.fps = 25;
    t.tracks = {Track{.id = "V1", .kind = "video"}, Track{.id = "A1", .kind = "audio"}};
    t.clips = {clipOf("p", 0, 20), clipOf("c", 20, 20)};
  }
  // Looked up on each call rather than kept, as tests replace t.clips and a solid may move the
  // clips in memory.
  Clip& p() { return *clip(t, "p"); }
  Clip& c() { return *clip(t, "c"); }
  errs::Status run(std::string_view kind, int64_t n, std::string_view dir = "",
                   std::string_view color = "") {
    return transition(sources, t, c(), kind, n, dir, color, dissolve);
  }
};

// Reads the keys alone, leaving the layer out. The -99 is far from any value expected here, so it
// can't pass for a real one.
double at(const Clip& c, const std::string& name, double f) {
  return Value(c.anim.at(name), f, -99);
}

// Shows which keys survive as well as which are added, where reading values alone would not.
std::vector<int64_t> frames(const Clip& c, const std::string& name) {
  std::vector<int64_t> out;
  for (const Key& k : c.anim.at(name)) out.push_back(k.f);
  return out;
}

TEST_F(Transition, RefusesWithNothingBeforeTheClip) {
  t.clips = {clipOf("c", 20, 20)};
  // The unknown kind is here to pin the order of the checks: the missing neighbour is reported
  // first.
  for (std::string_view kind : {"push", "dissolve", "no_such_kind"}) {
    auto s = run(kind, 8);
    ASSERT_FALSE(s) << kind;
    EXPECT_EQ(s.error().message(),
              "nothing cuts into src_c on V1: a "
              "transition needs a clip right before it");
  }
  EXPECT_EQ(dissolved, -1);
}

TEST_F(Transition, RefusesAnUnknownKindAndABadColourUnchanged) {
  const Timeline before = Clone(t);
  auto kind = run("wipe", 8);
  ASSERT_FALSE(kind);
  EXPECT_EQ(kind.error().message(),
            "a transition is one of dissolve, whip, "
            "zoom, zoom_out, roll, push, spin, glitch, "
            "flash, dip");
  // A colour name, a three-digit form and a digit outside hex: each fails a different part of
  // #rrggbb.
  for (std::string_view bad : {"white", "#fff", "#12345g"}) {
    auto s = run("flash", 8, "", bad);
    ASSERT_FALSE(s) << bad;
    EXPECT_EQ(s.error().message(), "color is #rrggbb");
  }
  EXPECT_EQ(t.clips, before.clips);
  EXPECT_EQ(t.tracks, before.tracks);
  // An unchanged counter shows that no clip id was drawn before the refusal.
  EXPECT_EQ(t.next, before.next);
}

TEST_F(Transition, DissolveGoesThroughTheLookRulesWithTheWholeLength) {
  ASSERT_TRUE(run("dissolve", 0));
  // A length of 0 becomes 8, and 5 below arrives as 5: the dissolve gets the whole length, not the
  // half used for keys.
  EXPECT_EQ(dissolved, 8);
  ASSERT_TRUE(run("dissolve", 5));
  EXPECT_EQ(dissolved, 5);
  // Swaps in a rule that refuses, to show that its message comes back unaltered.
  dissolve = [](Clip&, int64_t) -> errs::Status { return fail("not enough handles"); };
  auto s = run("dissolve", 12);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "not enough handles");
}

// Keys on p's last h frames and c's first h, read back at the cut's edges.
TEST_F(Transition, MovesBothSidesOfTheCut) {
  // One value to read back: from c when incoming, else from p, at frame f of that clip.
  struct Sample {
    bool incoming;
    std::string name;
    double f;
    double want;
  };
  struct Case {
    std::string kind;
    int64_t n;
    std::string dir;
    std::vector<Sample> samples;
  };
  // An empty dir acts as right. The push of length 0 falls back to 8, so it has the same frames as
  // the first row; glitch with n 1 gets h 1, keyed 19-20 on p and 0-1 on c.
  const Case cases[] = {
      // n 8: h 4, so p is keyed 16-20 and c 0-4.
      {"push",
       8,
       "",
       {{false, "x", 16, 0},
        {false, "x", 20, -1.2},
        {false, "y", 20, 0},
        {true, "x", 0, 1.2},
        {true, "x", 4, 0},
        {true, "y", 0, 0}}},
      {"push",
       0,
       "down",
       {{false, "y", 16, 0},
        {false, "y", 20, -1.2},
        {true, "y", 0, 1.2},
        {true, "y", 4, 0},
        {true, "x", 0, 0}}},
      {"whip", 8, "left", {{false, "x", 20, 1.2}, {true, "x", 0, -1.2}, {true, "x", 4, 0}}},
      // n 5: h 2.
      {"roll",
       5,
       "up",
       {{false, "rot", 18, 0}, {false, "rot", 20, -90}, {true, "rot", 0, 90}, {true, "rot", 2, 0}}},
      {"roll", 5, "right", {{false, "rot", 20, 90}, {true, "rot", 0, -90}}},
      {"spin",
       8,
       "",
       {{false, "rot", 20, 90},
        {false, "scale", 16, 1},
        {false, "scale", 20, 1.6},
        {true, "scale", 0, 0.65},
        {true, "scale", 4, 1}}},
      {"zoom",
       8,
       "",
       {{false, "scale", 16, 1},
        {false, "scale", 20, 2},
        {true, "scale", 0, 0.62},
        {true, "scale", 4, 1}}},
      {"zoom_out", 8, "", {{false, "scale", 20, 0.62}, {true, "scale", 0, 2}}},
      {"glitch",
       1,
       "",
       {{false, "rgb_split", 19, 0},
        {false, "rgb_split", 20, 1},
        {false, "shake", 20, 0.6},
        {true, "rgb_split", 0, 1},
        {true, "rgb_split", 1, 0},
        {true, "shake", 0, 0.6},
        {true, "shake", 1, 0}}},
  };
  for (const Case& k : cases) {
    // Fresh clips for each case: keys left by the one before would shift the places the next
    // starts from.
    t.clips = {clipOf("p", 0, 20), clipOf("c", 20, 20)};
    ASSERT_TRUE(run(k.kind, k.n, k.dir)) << k.kind;
    for (const Sample& s : k.samples)
      EXPECT_NEAR(at(s.incoming ? c() : p(), s.name, s.f), s.want, 1e-9)
          << k.kind << " " << k.dir << (s.incoming ? " c " : " p ") << s.name << " at " << s.f;
  }
}

TEST_F(Transition, EasesFollowTheKind) {
  ASSERT_TRUE(run("push", 8));
  EXPECT_EQ(p().anim.at("x"), (std::vector<Key>{{16, 0, "inout"}, {20, -1.2, ""}}));
  EXPECT_EQ(c().anim.at("x"), (std::vector<Key>{{0, 1.2, "inout"}, {4, 0, ""}}));
  // The incoming y eases out for push as for whip.
  EXPECT_EQ(c().anim.at("y"), (std::vector<Key>{{0, 0, "out"}, {4, 0, ""}}));
  // Push only moves the pictures; the tiling and blur belong to whip, so no layer or effect may
  // appear.
  EXPECT_TRUE(p().fx.empty());
  EXPECT_FALSE(p().layer.has_value());

  t.clips = {clipOf("p", 0, 20), clipOf("c", 20, 20)};
  ASSERT_TRUE(run("whip", 8));
  EXPECT_EQ(p().anim.at("x").front().ease, "in");
  EXPECT_EQ(c().anim.at("x").front().ease, "out");
}

TEST_F(Transition, StartsFromWhereTheKeysPutEachPicture) {
  // Layer and key disagree on x, 0.1 against 0.3, so the push below shows which of them it starts
  // from.
  p().layer.emplace(Layer{.opacity = 1, .scale = 1.5, .x = 0.1});
  p().anim["x"] = {Key{2, 0.3, ""}};
  c().anim["scale"] = {Key{0, 1, ""}, Key{10, 2, ""}};
  ASSERT_TRUE(run("zoom", 8));
  // Scale has no keys on p, so the layer's 1.5 is the start and doubles to 3.
  EXPECT_NEAR(at(p(), "scale", 20), 3, 1e-9);
  // c's scale is read at h = 4, where its keys give 1.4; the key at 10 stays.
  EXPECT_NEAR(at(c(), "scale", 0), 0.62 * 1.4, 1e-9);
  EXPECT_EQ(frames(c(), "scale"), (std::vector<int64_t>{0, 4, 10}));

  // Runs on the clips the zoom has already keyed, which is fine as push touches x and y only. The
  // key at 2 holds 0.3 up to 16, and left adds 1.2 to make 1.5.
  ASSERT_TRUE(run("push", 8, "left"));
  EXPECT_NEAR(at(p(), "x", 16), 0.3, 1e-9);
  EXPECT_NEAR(at(p(), "x", 20), 1.5, 1e-9);
  // The key at 2 lies before the keyed stretch of 16 to 20, so it is kept.
  EXPECT_EQ(frames(p(), "x"), (std::vector<int64_t>{2, 16, 20}));
}

TEST_F(Transition, TilesOnlyPicturesThatCoverTheFrame) {
  struct Case {
    std::optional<Layer> layer;
    bool tiled;
  };
  // Opacity plays no part in the choice: the half-transparent layer is tiled, while a scale below
  // 1 or a rounded corner rules it out.
  const Case cases[] = {
      {std::nullopt, true},
      {Layer{.opacity = 0.5, .scale = 1.2}, true},
      {Layer{.opacity = 1, .scale = 0.8}, false},
      {Layer{.opacity = 1, .scale = 1, .radius = 0.1}, false},
  };
  for (const Case& k : cases) {
    t.clips = {clipOf("p", 0, 20), clipOf("c", 20, 20)};
    if (k.layer) c().layer = *k.layer;
    // A weaker blur with a size of its own, to show that the transition's blur replaces it whole
    // rather than merging or adding a second.
    p().fx.push_back(Effect{.kind = "motion_blur", .amount = 0.3, .size = 0.2});
    ASSERT_TRUE(run("whip", 8));
    Layer want = k.layer.value_or(Layer{.opacity = 1, .scale = 1});
    // The tile flag is the only thing that may differ from the layer given.
    want.tile = k.tiled;
    ASSERT_TRUE(c().layer.has_value());
    EXPECT_EQ(*c().layer, want);
    // p has no layer in any case, so it is tiled even when c is not.
    EXPECT_TRUE(p().layer->tile);
    const std::vector<Effect> blur{{.kind = "motion_blur", .amount = 1}};
    EXPECT_EQ(c().fx, blur);
    EXPECT_EQ(p().fx, blur);
  }
}

TEST_F(Transition, GlitchAddsItsEffectsOnce) {
  p().fx.push_back(Effect{.kind = "shake", .amount = 0.2, .speed = 5});
  ASSERT_TRUE(run("glitch", 8));
  // The shake already there keeps its speed and its place in the list; only rgb_split is added
  // after it.
  EXPECT_EQ(p().fx, (std::vector<Effect>{{.kind = "shake", .amount = 0.2, .speed = 5},
                                         {.kind = "rgb_split"}}));
  EXPECT_EQ(c().fx, (std::vector<Effect>{{.kind = "rgb_split"}, {.kind = "shake", .speed = 24}}));
  // The key at the cut wins over the effect's own amount of 0.2.
  EXPECT_EQ(Amount(p(), p().fx[0], 20), 0.6);
}

TEST_F(Transition, AShortOutgoingClipIsKeyedFromANegativeFrame) {
  // p is 2 frames long and h is 4, so its first key falls at 2 - 4 = -2; the pair keeps its full
  // span instead of being squeezed into the clip.
  t.clips = {clipOf("p", 18, 2), clipOf("c", 20, 20)};
  ASSERT_TRUE(run("zoom", 8));
  EXPECT_EQ(frames(p(), "scale"), (std::vector<int64_t>{-2, 2}));
}

TEST_F(Transition, FlashAndDipPutASolidOverTheCut) {
  struct Case {
    std::string kind;
    int64_t cAt, n;
    std::string color;
    int64_t at, len;
    std::string fill;
    std::vector<Key> keys;
  };
  // The dip has h 5 and a cut at 2, so the start is held at 0, the end is 7 and the peak sits at
  // 2. In the last row the cut is at 0 itself, so the first two keys share frame 0.
  const Case cases[] = {
      {"dip", 2, 10, "", 0, 7, "#000000", {{0, 0, "inout"}, {2, 1, "inout"}, {7, 0, ""}}},
      {"flash", 20, 8, "#FFE14D", 16, 8, "#ffe14d", {{0, 0, "in"}, {4, 1, "out"}, {8, 0, ""}}},
      {"flash", 20, 0, "", 16, 8, "#ffffff", {{0, 0, "in"}, {4, 1, "out"}, {8, 0, ""}}},
      {"flash", 0, 1, "", 0, 1, "#ffffff", {{0, 0, "in"}, {0, 1, "out"}, {1, 0, ""}}},
  };
  for (const Case& k : cases) {
    // With c on the only video track, the solid has to make V2; the counter at 0 makes its id c1.
    t.tracks = {Track{.id = "V1", .kind = "video"}};
    t.next = 0;
    // The incoming clip is the first of its track; nothing needs to cut into
    // it.
    t.clips = {clipOf("c", k.cAt, 20)};
    // A copy, since adding the solid may move c; it also shows that the incoming clip is left
    // unchanged.
    const Clip before = c();
    ASSERT_TRUE(run(k.kind, k.n, "", k.color)) << k.kind;
    ASSERT_EQ(t.clips.size(), 2u);
    EXPECT_EQ(t.clips[0], before);
    const Clip& s = t.clips[1];
    EXPECT_EQ(s.id, "c1");
    EXPECT_EQ(s.track, "V2");
    EXPECT_EQ(s.at, k.at) << k.kind;
    EXPECT_EQ(s.len, k.len) << k.kind;
    EXPECT_TRUE(s.src.empty());
    EXPECT_EQ(*s.title, (Title{.size = 0.06, .y = 0.5, .fill = k.fill}));
    EXPECT_EQ(s.anim, (Anim{{"opacity", k.keys}})) << k.kind;
  }
}

TEST_F(Transition, ASolidUsesAFreeVideoTrackAbove) {
  // Put after A1 in the list, so the free track is found even with an audio track in between.
  t.tracks.push_back(Track{.id = "V2", .kind = "video"});
  ASSERT_TRUE(run("dip", 8));
  EXPECT_EQ(t.clips.back().track, "V2");
  // Still V1, A1 and V2: a free track is used before a new one is made.
  EXPECT_EQ(t.tracks.size(), 3u);
  // V2 is now busy over the cut: the next solid there goes on a new track.
  ASSERT_TRUE(transition(sources, t, *clip(t, "c"), "flash", 8, "", "", dissolve));
  EXPECT_EQ(t.clips.back().track, "V3");
}

}  // namespace
}  // namespace tulvo::engine
