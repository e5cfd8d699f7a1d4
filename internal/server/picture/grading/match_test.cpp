// Shot matching: the percentile measures, the wheel fit, the drawing size,
// and grade.match through the op route of a real host over real media.
#include "internal/server/picture/grading/match.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "internal/engine/eval/grade.h"
#include "internal/server/picture/grading/grade_fixture_test.h"

namespace tulvo::grading {
namespace {

using testing::json;

TEST(Spread, TakesEveryThirdPixelsPercentiles) {
  // No pixels give the default measures, not an out-of-range read.
  EXPECT_EQ(spread({}, 0).mid, 0.5);
  // 301 pixels whose red is its number / 300; every third is read, 101
  // values in all.
  std::vector<float> rgb;
  // Red climbs, green stays flat and blue falls, so a wrong channel offset or a missing sort would
  // each show.
  for (int i = 0; i < 301; ++i) rgb.insert(rgb.end(), {float(i) / 300, 0.25f, 1 - float(i) / 300});
  const Spread r = spread(rgb, 0), g = spread(rgb, 1), b = spread(rgb, 2);
  EXPECT_FLOAT_EQ(r.lo, 6.f / 300);     // index ⌊0.02·100 + 0.5⌋ = 2 → pixel 6
  EXPECT_FLOAT_EQ(r.mid, 150.f / 300);  // index 50 → pixel 150
  EXPECT_FLOAT_EQ(r.hi, 294.f / 300);   // index 98 → pixel 294
  EXPECT_FLOAT_EQ(g.lo, 0.25f);
  EXPECT_FLOAT_EQ(g.hi, 0.25f);
  // Blue falls with the pixel number, so its third smallest value is at pixel 300 - 6 = 294.
  EXPECT_FLOAT_EQ(b.lo, 1 - 294.f / 300);
}

// The fitted wheels take the clip's measures to the reference's through
// the grade's own wheels.
TEST(FitWheels, LandsTheEndsAndTheMiddleAsNearAsItCan) {
  struct Case {
    const char* name;
    Spread clip, ref;
  };
  const Case cases[] = {
      {"darker", {0.1, 0.4, 0.9}, {0.05, 0.3, 0.7}},
      {"lifted", {0.0, 0.5, 1.0}, {0.1, 0.55, 0.95}},
      {"brighter", {0.05, 0.3, 0.6}, {0.1, 0.5, 0.9}},
  };
  // Feeds the fitted values back through the engine's own wheel formula, so the fit and the
  // renderer can't drift apart unnoticed. The ends get a tight tolerance that covers the rounding
  // to four decimals; the middle gets a looser one, because only gamma is left to steer it, and
  // that in steps of a hundredth.
  for (const Case& c : cases) {
    const Wheels w = fitWheels(c.clip, c.ref);
    engine::Grade g;
    g.lift = {w.lift, 0, 0};
    g.gamma = {w.gamma, 0, 0};
    g.gain = {w.gain, 0, 0};
    EXPECT_NEAR(engine::Wheels(g, 0, c.clip.lo), c.ref.lo, 2e-3) << c.name;
    EXPECT_NEAR(engine::Wheels(g, 0, c.clip.hi), c.ref.hi, 2e-3) << c.name;
    EXPECT_NEAR(engine::Wheels(g, 0, c.clip.mid), c.ref.mid, 0.02) << c.name;
  }
}

// Equal measures are met exactly at gamma 0 with lift and gain 0. The other two rows have a range
// under 0.0001 (0.50005 - 0.5 is 0.00005), so no step is tried at all.
TEST(FitWheels, SameMeasuresOrAFlatChannelGiveZeros) {
  for (const auto& [clip, ref] : std::vector<std::pair<Spread, Spread>>{
           {{0.1, 0.4, 0.9}, {0.1, 0.4, 0.9}},     // the same
           {{0, 0, 0}, {0.1, 0.4, 0.9}},           // black
           {{0.5, 0.5, 0.50005}, {0, 0.5, 1}}}) {  // within 0.0001
    const Wheels w = fitWheels(clip, ref);
    EXPECT_EQ(w.lift, 0);
    EXPECT_EQ(w.gamma, 0);
    EXPECT_EQ(w.gain, 0);
    // Needed besides the checks above, since -0 equals 0 in a comparison and yet would be written
    // as "-0.0" in JSON.
    EXPECT_FALSE(std::signbit(w.lift) || std::signbit(w.gamma) || std::signbit(w.gain));
  }
}

// Covers landscape, portrait, a size exactly at the limit, a small one left alone, a side that
// would round to 0 and an odd size that has to come out even.
TEST(AloneSize, KeepsTheLongerSideAt960AndBothEven) {
  struct Case {
    int64_t w, h;
    int ow, oh;
  };
  for (const Case& c :
       {Case{3840, 2160, 960, 540}, Case{1080, 1920, 540, 960}, Case{960, 540, 960, 540},
        Case{64, 36, 64, 36}, Case{2000, 1, 960, 2}, Case{1999, 1001, 960, 480}}) {
    const AloneSize s = aloneSize(c.w, c.h);
    EXPECT_EQ(s.w, c.ow) << c.w << "x" << c.h;
    EXPECT_EQ(s.h, c.oh) << c.w << "x" << c.h;
  }
}

// Three clips of 20 frames end to end, one per source. The node is a plain temperature change,
// used where a test needs the clip to have nodes already.
struct Matching : testing::Graded {
  std::string bars, dim, black;
  const json node = {{"grade", {{"temp", 0.1}}}};
  void SetUp() override {
    Graded::SetUp();
    bars = put("A001", 0, 20);
    dim = put("B002", 20, 20);
    black = put("K003", 40, 20);
  }
  json match(const json& args) {
    json env = op("grade.match", args);
    EXPECT_EQ(env["status"], "ok") << env.dump();
    return env;
  }
};

TEST_F(Matching, PutsTheMatchNodeLastWithTheFittedWheels) {
  // Three nodes after the primary grade are nodes 2 to 4, so the match must land as node 5, at
  // index 3 of the secondaries.
  grade(dim, {{"exposure", 0.2}}, json::array({node, node, node}));
  json env = match({{"clip", dim}, {"to", bars}});
  const json& r = env["result"];
  EXPECT_EQ(r["node"], 5);
  EXPECT_EQ(env["note"],
            "node 5 (match) takes each channel's 2nd, 50th and 98th percentiles to the "
            "reference's");
  const engine::Clip& c = clip(dim);
  // The edit rewrites the whole grade, so this guards against losing the primary one on the way.
  EXPECT_EQ(c.grade->exposure, 0.2);
  ASSERT_EQ(c.secondaries.size(), 4u);
  const engine::Secondary& m = c.secondaries[3];
  EXPECT_EQ(m.label, "match");
  // With neither key nor mask the node acts on the whole picture, as the measures were taken over
  // the whole picture.
  EXPECT_FALSE(m.key);
  EXPECT_TRUE(m.masks.empty());
  for (int k = 0; k < 3; ++k) {
    // Exact equality holds because the doubles written to JSON read back as the same doubles.
    EXPECT_EQ(m.grade.lift[k], r["lift"][k].get<double>());
    EXPECT_EQ(m.grade.gamma[k], r["gamma"][k].get<double>());
    EXPECT_EQ(m.grade.gain[k], r["gain"][k].get<double>());
  }
  // The dimmer clip's highlights are below the reference's, most in blue.
  EXPECT_LT(r["was"]["b"][2].get<double>(), r["reference"]["b"][2].get<double>());
  EXPECT_GT(m.grade.gain[2], 0);
  EXPECT_EQ(r["edit"]["status"], "ok");
  auto h = e->History(tl, 0);
  ASSERT_TRUE(h);
  // The match shows in the history under its label, which names each clip by source and track.
  EXPECT_THAT(jsonform::toJSON(*h), ::testing::HasSubstr("Match B002 on V1 to A001 on V1"));
}

// An old match node is measured without and replaced by the new one, last.
TEST_F(Matching, MatchingAgainReplacesTheMatchNode) {
  grade(dim, json::object(), json::array({node, node}));
  json first = match({{"clip", dim}, {"to", bars}});
  // A gain of 3 would change the measures plainly if the old node were still in the picture when
  // it is measured.
  json old = {{"grade", {{"gain", {3, 3, 3}}}}, {"label", "match"}};
  // The old node sits in the middle, so the test can tell replacing it at the end from overwriting
  // it in place.
  grade(dim, json::object(), json::array({node, old, node}));
  json again = match({{"clip", dim}, {"to", bars}});
  EXPECT_EQ(again["result"]["node"], 4);
  // Equal measures show that the old node was left out; the remaining two nodes are the same as in
  // the first run.
  EXPECT_EQ(again["result"]["was"], first["result"]["was"]);
  EXPECT_EQ(again["result"]["gain"], first["result"]["gain"]);
  const engine::Clip& c = clip(dim);
  ASSERT_EQ(c.secondaries.size(), 3u);
  EXPECT_NE(c.secondaries[1].label, "match");
  EXPECT_EQ(c.secondaries[2].label, "match");
}

TEST_F(Matching, AClipMatchedToItselfOrBlackGetsZeros) {
  for (const std::string& c : {bars, black}) {
    // The bars are matched to themselves on the same frame, so both measures are equal; the black
    // clip is matched to the bars and has no range to fit. Both ways the wheels stay at zero.
    json env = match({{"clip", c}, {"to", c == black ? bars : c}, {"at", 5}, {"to_at", 5}});
    const json zeros = json::array({0.0, 0.0, 0.0});
    EXPECT_EQ(env["result"]["lift"], zeros) << c;
    EXPECT_EQ(env["result"]["gamma"], zeros) << c;
    EXPECT_EQ(env["result"]["gain"], zeros) << c;
  }
}

TEST_F(Matching, ClipsThatCannotBeReadAreRefused) {
  json env = op("grade.match", {{"clip", dim}, {"to", "c99"}});
  EXPECT_EQ(env["error"], "no clip c99") << env.dump();
  // The reference is looked up before anything is edited, so a failed match leaves the clip
  // without a node.
  EXPECT_TRUE(clip(dim).secondaries.empty());
}

}  // namespace
}  // namespace tulvo::grading
