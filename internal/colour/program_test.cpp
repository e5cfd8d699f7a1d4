/*
 * Checks the compiled steps against values worked out from their formulas. Programs are written as
 * JSON and pass through ProgramOf and Compile, so reading and building are tested together. The
 * helpers compiled and failure serve the good and the bad programs, and first samples a single
 * channel. Later tests cover matrix fusion, the steps with fixed styles, error texts and the cube
 * layout.
 */
#include "internal/colour/program.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace tulvo::colour {
namespace {

using json = nlohmann::json;

// The key test:t becomes the transform's name and the prefix of Compile's errors.
std::shared_ptr<const Transform> compiled(const json& program, const Tables& tables = {}) {
  auto p = ProgramOf(program);
  EXPECT_TRUE(p) << p.error().message();
  auto t = Compile("test:t", *p, tables);
  EXPECT_TRUE(t) << t.error().message();
  return *t;
}

// Gives the message of whichever stage fails first, reading or compiling, and an empty string when
// both succeed.
std::string failure(const json& program, const Tables& tables = {}) {
  auto p = ProgramOf(program);
  if (!p) return p.error().message();
  auto t = Compile("test:t", *p, tables);
  return t ? "" : t.error().message();
}

// Feeds x to all three channels and reads only the first, which is enough for curves with equal
// parameters per channel.
double first(const Transform& t, double x) {
  RGB64 c{x, x, x};
  t.Apply64(c);
  return c[0];
}

json three(double v) { return json::array({v, v, v}); }

// The braces become a JSON object because each inner pair starts with a string. No linear_slope is
// given, so the step has to derive it.
json acescct(bool inverse = false) {
  return {{"op", "log_camera"},
          {"inverse", inverse},
          {"base", 2},
          {"log_slope", three(1 / 17.52)},
          {"log_offset", three(9.72 / 17.52)},
          {"lin_slope", three(1)},
          {"lin_offset", three(0)},
          {"lin_break", three(0.0078125)}};
}

TEST(LogCamera, EncodesACEScctOnBothSegmentsAndDecodesItBack) {
  const auto enc = compiled(json::array({acescct()}));
  const auto dec = compiled(json::array({acescct(true)}));
  EXPECT_NEAR(first(*enc, 0), 0.07290553419583541, 1e-15);
  // log2(0.18) is -2.474, and (-2.474 + 9.72) / 17.52 = 0.4136.
  EXPECT_NEAR(first(*enc, 0.18), 0.4135884, 1e-7);
  // The break lands on the same value from the straight and the log segment.
  EXPECT_NEAR(first(*enc, 0.0078125), 2.72 / 17.52, 1e-15);
  // The next double above the break is the first input to take the log segment. 0.0078125 is 2^-7,
  // so the value is (-7 + 9.72) / 17.52.
  EXPECT_NEAR(first(*enc, std::nextafter(0.0078125, 1.0)), 2.72 / 17.52, 1e-12);
  // Measures the slope of the straight segment. It equals that of the log at the break, (1 /
  // 17.52) / (0.0078125 · ln 2) = 10.54, so the curve has no kink there.
  EXPECT_NEAR((first(*enc, 0.001) - first(*enc, 0)) / 0.001, 10.540237741654527, 1e-9);
  // The inputs lie below, on and above the break. The tolerance grows with x, because rounding in
  // the log is magnified on the way back.
  for (double x : {-0.5, 0.0, 0.004, 0.0078125, 0.18, 1.0, 65504.0})
    EXPECT_NEAR(first(*dec, first(*enc, x)), x, 1e-12 * std::max(1.0, x)) << x;
}

TEST(LogCamera, TakesAGivenLinearSlope) {
  json step = acescct();
  step["linear_slope"] = three(2);
  const auto t = compiled(json::array({step}));
  // Subtracting the value at 0 removes the segment's offset and leaves the slope: 2 · 0.001.
  EXPECT_NEAR(first(*t, 0.001) - first(*t, 0), 0.002, 1e-12);
}

// The matrices are not diagonal and both have offsets, so fusing them in the wrong order or
// dropping an offset would show.
TEST(Matrix, FusedRunEqualsTheMatricesAppliedInTurn) {
  const json a = {
      {"op", "matrix"}, {"m", {1, 2, 0, 0, 1, 0.5, -1, 0, 3}}, {"offset", {0.1, 0, -0.2}}};
  const json b = {{"op", "matrix"}, {"m", {0.5, 0, 0, 1, 1, 0, 0, -2, 1}}, {"offset", {0, 1, 0.3}}};
  const auto fused = compiled(json::array({a, b}));
  ASSERT_EQ(fused->Steps().size(), 1u);
  const auto ta = compiled(json::array({a})), tb = compiled(json::array({b}));
  RGB64 one{0.3, -0.7, 2.5};
  ta->Apply64(one);
  tb->Apply64(one);
  RGB64 both{0.3, -0.7, 2.5};
  fused->Apply64(both);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(both[i], one[i], 1e-12);
  // A step between two matrices keeps them apart; a short list reads as zeros.
  EXPECT_EQ(compiled(json::array({a, {{"op", "range"}}, b}))->Steps().size(), 3u);
  // The only entry of m is the red-to-red one, so red doubles and green and blue become 0.
  const auto shortM = compiled(json::array({{{"op", "matrix"}, {"m", {2}}}}));
  RGB64 c{1, 1, 1};
  shortM->Apply64(c);
  EXPECT_EQ(c, (RGB64{2, 0, 0}));
}

TEST(ChannelSteps, ComputeTheirCurvesAndGuards) {
  const Tables tables{{"t", Table{.from = -1, .to = 1, .y = {10, 20, 40}}}};
  // The log step raises its input to the smallest normal float, about 1.18e-38, so zero and
  // negatives both give about -37.93 and not minus infinity or NaN.
  const double floorLog10 = std::log(double(std::numeric_limits<float>::min())) / std::log(10.0);
  // Slope of the straight part of moncurve: the curve's value at the break 0.055 / 1.4 divided by
  // that break, about 0.0774. Below the break the output is x times this.
  const double srgbS = std::pow(0.055 * 2.4 / (1.055 * 1.4), 2.4) / (0.055 / 1.4);
  const json srgb = {{"op", "moncurve"}, {"g", three(2.4)}, {"o", three(0.055)}};
  json mirrored = srgb;
  mirrored["mirror"] = true;
  // Each case is one step, with the input and the output expected. The table's samples sit at -1,
  // 0 and 1, so 0.5 is halfway between 20 and 40 and gives 30. A range with only maxima shifts by
  // max_out - max_in = -1, so 0.5 becomes -0.5. NaN reads the table's first sample.
  struct Case {
    const char* what;
    json step;
    double in, out;
  } cases[] = {
      {"log of zero", {{"op", "log"}, {"base", 10}}, 0, floorLog10},
      {"log of a negative", {{"op", "log"}, {"base", 10}}, -3, floorLog10},
      {"inverse log", {{"op", "log"}, {"base", 10}, {"inverse", true}}, 2, 100},
      {"exponent of a negative", {{"op", "exponent"}, {"g", three(2.4)}}, -0.5, 0},
      {"inverse exponent", {{"op", "exponent"}, {"g", three(2)}, {"inverse", true}}, 0.25, 0.5},
      {"moncurve keeps negatives straight", srgb, -0.5, -0.5 * srgbS},
      {"moncurve mirrors", mirrored, -0.5, -std::pow(0.555 / 1.055, 2.4)},
      {"moncurve above the break", srgb, 0.5, std::pow(0.555 / 1.055, 2.4)},
      {"range floor only, below", {{"op", "range"}, {"min_in", 0}, {"min_out", 0}}, -1, 0},
      {"range floor only, above", {{"op", "range"}, {"min_in", 0}, {"min_out", 0}}, 5, 5},
      {"range 0..1 clamps high",
       {{"op", "range"}, {"min_in", 0}, {"max_in", 1}, {"min_out", 0}, {"max_out", 1}},
       2,
       1},
      {"range scales",
       {{"op", "range"}, {"min_in", 0}, {"max_in", 2}, {"min_out", 0}, {"max_out", 1}},
       1,
       0.5},
      {"range maxima shift", {{"op", "range"}, {"max_in", 2}, {"max_out", 1}}, 0.5, -0.5},
      {"table below from", {{"op", "table"}, {"table", "t"}}, -5, 10},
      {"table at to", {{"op", "curve"}, {"table", "t"}}, 1, 40},
      {"table between", {{"op", "table"}, {"table", "t"}}, 0.5, 30},
      {"table of NaN", {{"op", "table"}, {"table", "t"}}, std::nan(""), 10},
      {"pq of 100 cd/m2", {{"op", "pq_encode"}}, 1, 0.50807842},
      {"pq of 10000 cd/m2", {{"op", "pq_encode"}}, 100, 1},
      {"pq keeps the sign", {{"op", "pq_encode"}}, -100, -1},
      {"hlg of 3", {{"op", "hlg_encode"}}, 3, 1},
      {"hlg low segment", {{"op", "hlg_encode"}}, 0.03, std::sqrt(0.03)},
      {"hlg keeps the sign", {{"op", "hlg_encode"}}, -3, -1},
      {"apple log below zero", {{"op", "apple_log_decode"}}, -1, -0.05641088},
      {"apple log low",
       {{"op", "apple_log_decode"}},
       0.1,
       std::sqrt(0.1 / 47.28711236) - 0.05641088},
      {"apple log high", {{"op", "apple_log_decode"}}, 0.69336945, 1 - 0.00964052},
  };
  for (const auto& c : cases) {
    // The tables are passed to every case, though only the table and curve ops name one.
    const auto t = compiled(json::array({c.step}), tables);
    EXPECT_NEAR(first(*t, c.in), c.out, 1e-7) << c.what;
  }
}

TEST(ChannelSteps, MoncurveInverseUndoesIt) {
  const json fwd = {{"op", "moncurve"}, {"g", three(2.2222222222222)}, {"o", three(0.099)}};
  json inv = fwd;
  inv["inverse"] = true;
  // The inverse runs first, so x is taken as a curve output and must return. The inputs reach both
  // segments, a negative and a value above 1.
  const auto t = compiled(json::array({inv, fwd}));
  for (double x : {-0.2, 0.0, 0.01, 0.3, 1.0, 4.0}) EXPECT_NEAR(first(*t, x), x, 1e-12) << x;
}

TEST(FixedSteps, RedModifierLeavesGreyAndGreenBlueAlone) {
  const auto fwd =
      compiled(json::array({{{"op", "fixed"}, {"style", "FIXED_FUNCTION_ACES_RED_MOD_10"}}}));
  RGB64 grey{0.18, 0.18, 0.18};
  fwd->Apply64(grey);
  // Exact equality is meant: grey has no saturation, so the step must not change it even by
  // rounding.
  EXPECT_EQ(grey, (RGB64{0.18, 0.18, 0.18}));
  RGB64 red{0.8, 0.1, 0.05};
  fwd->Apply64(red);
  EXPECT_LT(red[0], 0.8);
  // Green and blue are not touched by the step, so they too compare exactly.
  EXPECT_EQ(red[1], 0.1);
  EXPECT_EQ(red[2], 0.05);
}

TEST(FixedSteps, InversesUndoTheForwardSteps) {
  // The red modifier's inverse weighs the hue of the changed red, so it comes
  // back only near the input; the others are exact.
  for (auto [style, near] : {std::pair{"FIXED_FUNCTION_ACES_GLOW_10", 1e-9},
                             std::pair{"FIXED_FUNCTION_ACES_RED_MOD_10", 2e-3},
                             std::pair{"FIXED_FUNCTION_ACES_DARK_TO_DIM_10", 1e-9}}) {
    // Compile does not cancel the pair; both steps run one after the other.
    const auto t = compiled(json::array({{{"op", "fixed"}, {"style", style}},
                                         {{"op", "fixed"}, {"style", style}, {"inverse", true}}}));
    for (RGB64 in : {RGB64{0.8, 0.1, 0.05}, RGB64{0.02, 0.01, 0.03}, RGB64{0.3, 0.2, 0.25},
                     RGB64{0.5, 0.5, 0.5}}) {
      RGB64 c = in;
      t->Apply64(c);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], in[i], near) << style << " " << in[0];
    }
  }
}

TEST(FixedSteps, SurroundRaisesByLuminance) {
  const auto t = compiled(json::array(
      {{{"op", "fixed"}, {"style", "FIXED_FUNCTION_REC2100_SURROUND"}, {"params", {0.5}}}}));
  RGB64 c{0.25, 0.25, 0.25};
  t->Apply64(c);
  // The luminance of this grey is 0.25 and the parameter 0.5, so the factor is 0.25^(0.5 - 1) = 2
  // and the result 0.5.
  EXPECT_NEAR(c[0], 0.25 * std::pow(0.25, -0.5), 1e-12);
}

// Op names are case-sensitive, so "Log" is unknown. Messages starting with test:t come from
// compiling; those starting with "colour program" come from reading.
TEST(Compile, NamesWhatItCannotBuild) {
  const Tables tables{{"t", Table{.from = 0, .to = 1, .y = {0, 1}}}};
  struct Case {
    json program;
    std::string error;
  } cases[] = {
      {json::array({{{"op", "spline"}}}), "test:t: no step spline"},
      {json::array({{{"op", "Log"}, {"base", 10}}}), "test:t: no step Log"},
      {json::array({{{"op", "fixed"}, {"style", "FIXED_FUNCTION_ACES_GAMUT_COMP_13"}}}),
       "test:t: no step FIXED_FUNCTION_ACES_GAMUT_COMP_13"},
      {json::array({{{"op", "fixed"},
                     {"style", "FIXED_FUNCTION_REC2100_SURROUND"},
                     {"params", {0.8}},
                     {"inverse", true}}}),
       "test:t: no step FIXED_FUNCTION_REC2100_SURROUND"},
      {json::array({{{"op", "curve"}, {"table", "t9"}}}), "test:t: no table t9"},
      {json::array({{{"op", "exponent"}, {"g", {2.4}}}}),
       "test:t: step exponent needs three values in g, not 1"},
      {json::array({{{"op", "log"}, {"base", "ten"}}}), ""},
      {json::object(), "colour program: a program is a list of steps"},
  };
  for (const auto& c : cases) {
    const std::string got = failure(c.program, tables);
    // An empty expected text marks the case whose message ends in the JSON library's wording, so
    // only its start is checked.
    if (c.error.empty())
      EXPECT_TRUE(got.starts_with("colour program: step 1: ")) << got;
    else
      EXPECT_EQ(got, c.error);
  }
  EXPECT_FALSE(TableOf(json{{"from", 0}, {"to", 1}, {"y", json::array()}}));
}

TEST(Cube, ListsTheGridRedFastest) {
  const auto none = compiled(json::array());
  EXPECT_EQ(none->Steps().size(), 0u);
  // Eight grid points of three values each. Red changes fastest and blue slowest, so the second
  // point is pure red and the last is white.
  EXPECT_EQ(none->Cube(2, 0, 1), (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0,
                                                     0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
  const auto sq = compiled(json::array({{{"op", "exponent"}, {"g", {2, 3, 1}}}}));
  // Three points per axis from 0 to 1.25 lie at 0, 0.625 and 1.25, which makes 27 points and 81
  // floats.
  const auto cube = sq->Cube(3, 0, 1.25);
  ASSERT_EQ(cube.size(), 81u);
  // r = 2, g = 1, b = 0: (1.25², 0.625³, 0).
  const size_t at = 3 * (2 + 3 * 1);
  EXPECT_FLOAT_EQ(cube[at], 1.5625f);
  EXPECT_FLOAT_EQ(cube[at + 1], 0.244140625f);
  EXPECT_FLOAT_EQ(cube[at + 2], 0);
  // A grid needs two points per axis to include both ends, so smaller sizes, zero and negatives
  // give an empty list.
  for (int n : {1, 0, -3}) EXPECT_TRUE(sq->Cube(n, 0, 1).empty()) << n;
}

}  // namespace
}  // namespace tulvo::colour
