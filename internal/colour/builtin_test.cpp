#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "internal/colour/library.h"
#include "internal/colour/programs_data.h"
#include "internal/osproc/run.h"

namespace tulvo::colour {
namespace {

TransformPtr must(errs::Result<TransformPtr> t) {
  EXPECT_TRUE(t) << t.error().message();
  return t ? *t : nullptr;
}

TEST(Builtin, EncodesACEScctFromACES2065) {
  const auto t = must(ToWorking("aces2065"));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Name(), "in:aces2065");
  for (auto [in, out] : {std::pair{0.0, 0.07290553419583541}, std::pair{0.18, 0.4135884}}) {
    RGB64 c{in, in, in};
    t->Apply64(c);
    for (double v : c) EXPECT_NEAR(v, out, 1e-7) << in;
  }
  EXPECT_EQ(Config(), "ocio://studio-config-v2.2.0_aces-v1.3_ocio-v2.4");
}

TEST(Builtin, ACEScgRoundTripsThroughACEScct) {
  const auto in = must(ToWorking("acescg")), out = must(ToScene("acescg"));
  ASSERT_TRUE(in && out);
  // The two matrices to AP0 and back fuse into one.
  EXPECT_EQ(in->Steps().size(), 2u);
  for (RGB64 v : {RGB64{0, 0, 0}, RGB64{0.18, 0.18, 0.18}, RGB64{1, 0.5, 0.02},
                  RGB64{0.001, 0.3, 12}, RGB64{-0.01, 0.004, 0.9}}) {
    RGB64 c = v;
    in->Apply64(c);
    out->Apply64(c);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], v[i], 1e-12 * std::max(1.0, v[i]));
  }
  const auto identity = must(ToWorking("acescct"));
  ASSERT_TRUE(identity);
  EXPECT_TRUE(identity->Steps().empty());
}

TEST(Builtin, EveryProgramInTheFileCompiles) {
  auto p = ProgramsOf(embeddedPrograms().front().bytes);
  ASSERT_TRUE(p) << p.error().message();
  for (const auto* map : {&p->inputs, &p->views, &p->scenes, &p->inverse_views})
    for (const auto& [name, program] : *map) {
      auto t = Compile(name, program, p->tables);
      EXPECT_TRUE(t) << t.error().message();
    }
}

// Whether two program files hold the same texts and structure, and numbers
// equal but for rounding; where names the first place they differ.
bool sameProgram(const nlohmann::json& a, const nlohmann::json& b, const std::string& at,
                 std::string& where) {
  where = at;
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    return std::abs(x - y) <= 1e-12 * std::max({1.0, std::abs(x), std::abs(y)});
  }
  if (a.type() != b.type() || a.size() != b.size()) return false;
  if (a.is_object()) {
    for (auto it = a.begin(); it != a.end(); ++it)
      if (!b.contains(it.key()) || !sameProgram(*it, b[it.key()], at + "/" + it.key(), where))
        return false;
    return true;
  }
  if (a.is_array()) {
    for (size_t i = 0; i < a.size(); ++i)
      if (!sameProgram(a[i], b[i], at + "/" + std::to_string(i), where)) return false;
    return true;
  }
  return a == b;
}

TEST(Builtin, TheFileIsWhatItsGeneratorWrites) {
  auto ran =
      osproc::Output(std::stop_token(), std::chrono::seconds(60), "/usr/bin/python3",
                     {std::string(TULVO_SOURCE_DIR) + "/scripts/colour_programs.py", "write"});
  ASSERT_TRUE(ran.status) << ran.status.error().message();
  // The generator's vector maths may differ in the last bit from one
  // processor to another: numbers agree to twelve digits.
  std::string where;
  EXPECT_TRUE(sameProgram(nlohmann::json::parse(ran.output),
                          nlohmann::json::parse(embeddedPrograms().front().bytes), "", where))
      << "make colour writes internal/colour/programs.json again; they differ at " << where;
}

// OpenColorIO 2.1's own answers for the inputs it has: each built-in to
// ACES2065-1 and on to ACEScct, run on a few code values.
constexpr const char* ocioInputs = R"py(
import json, PyOpenColorIO as ocio
cfg = ocio.Config.CreateRaw()
F, I = ocio.TRANSFORM_DIR_FORWARD, ocio.TRANSFORM_DIR_INVERSE
builtins = {
  "linear_rec709": [("UTILITY - ACES-AP1_to_LINEAR-REC709_BFD", I), ("ACEScg_to_ACES2065-1", F)],
  "acescg": [("ACEScg_to_ACES2065-1", F)],
  "arri_logc3": [("ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1", F)],
  "sony_slog3": [("SONY_SLOG3-SGAMUT3_to_ACES2065-1", F)],
  "sony_slog3_cine": [("SONY_SLOG3-SGAMUT3.CINE_to_ACES2065-1", F)],
  "sony_slog3_venice": [("SONY_SLOG3-SGAMUT3-VENICE_to_ACES2065-1", F)],
  "sony_slog3_venice_cine": [("SONY_SLOG3-SGAMUT3.CINE-VENICE_to_ACES2065-1", F)],
  "panasonic_vlog": [("PANASONIC_VLOG-VGAMUT_to_ACES2065-1", F)],
  "red_log3g10": [("RED_LOG3G10-RWG_to_ACES2065-1", F)],
  "canon_log2": [("CANON_CLOG2-CGAMUT_to_ACES2065-1", F)],
  "canon_log3": [("CANON_CLOG3-CGAMUT_to_ACES2065-1", F)],
}
rgbs = [[0.0, 0.0, 0.0], [0.1, 0.1, 0.1], [0.4, 0.35, 0.3], [0.6, 0.2, 0.1], [0.9, 0.95, 1.0]]
out = {}
for id, steps in builtins.items():
  g = ocio.GroupTransform()
  for name, d in steps + [("ACEScct_to_ACES2065-1", I)]:
    g.appendTransform(ocio.BuiltinTransform(name, d))
  cpu = cfg.getProcessor(g).getDefaultCPUProcessor()
  out[id] = [[rgb, cpu.applyRGB(rgb)] for rgb in rgbs]
print(json.dumps(out))
)py";

TEST(Builtin, InputsMatchOpenColorIO) {
  auto ran = osproc::Output(std::stop_token(), std::chrono::seconds(60), "/usr/bin/python3",
                            {"-c", ocioInputs});
  ASSERT_TRUE(ran.status) << ran.status.error().message();
  const auto want = nlohmann::json::parse(ran.output);
  ASSERT_EQ(want.size(), 11u);
  for (const auto& [id, pairs] : want.items()) {
    const auto t = must(ToWorking(id));
    ASSERT_TRUE(t) << id;
    for (const auto& pair : pairs) {
      const auto in = pair[0].get<std::vector<double>>(), out = pair[1].get<std::vector<double>>();
      RGB64 c{in[0], in[1], in[2]};
      t->Apply64(c);
      // OpenColorIO's CPU path runs in single precision.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(c[i], out[i], 2e-6) << id << " " << pair.dump();
    }
  }
}

// OpenColorIO 2.1's ACES output transforms with their displays, from
// ACEScct; Display P3 is the P3-D65 display's matrix with the sRGB curve
// mirrored, since 2.1 has no such display of its own. Each view runs
// forward on ACEScct values and the SDR ones back on display code values.
// Exits 3 without OpenColorIO.
constexpr const char* ocioViews = R"py(
import json, sys
try:
  import PyOpenColorIO as ocio
except ImportError:
  sys.exit(3)
cfg = ocio.Config.CreateRaw()
F, I = ocio.TRANSFORM_DIR_FORWARD, ocio.TRANSFORM_DIR_INVERSE
out = "ACES-OUTPUT - ACES2065-1_to_CIE-XYZ-D65 - "
sdr, cinema, hdr = out + "SDR-VIDEO_1.0", out + "SDR-CINEMA_1.0", out + "HDR-VIDEO-1000nit-15nit-REC2020lim_1.1"
def b(name):
  return ocio.BuiltinTransform(name, F)
p3 = next(t for t in cfg.getProcessor(b("DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65")).createGroupTransform()
          if isinstance(t, ocio.MatrixTransform))
mirrored = ocio.ExponentWithLinearTransform([2.4, 2.4, 2.4, 1], [0.055, 0.055, 0.055, 0],
                                            ocio.NEGATIVE_MIRROR, I)
views = {
  "rec709": [b(sdr), b("DISPLAY - CIE-XYZ-D65_to_REC.1886-REC.709")],
  "srgb": [b(sdr), b("DISPLAY - CIE-XYZ-D65_to_sRGB")],
  "display_p3": [b(sdr), p3, mirrored],
  "p3d65": [b(cinema), b("DISPLAY - CIE-XYZ-D65_to_G2.6-P3-D65")],
  "rec2100_pq": [b(hdr), b("DISPLAY - CIE-XYZ-D65_to_REC.2100-PQ")],
  "rec2100_hlg": [b(hdr), b("DISPLAY - CIE-XYZ-D65_to_REC.2100-HLG-1000nit")],
}
cct = [0.1, 0.25, 0.3, 0.4135884, 0.5, 0.6, 0.7]
colours = [[0.4, 0.35, 0.3], [0.5, 0.3, 0.2], [0.3, 0.45, 0.55], [0.45, 0.4, 0.5]]
codes = [0.05, 0.2, 0.5, 0.8, 0.95]
code_colours = [[0.6, 0.4, 0.3], [0.2, 0.5, 0.7], [0.8, 0.75, 0.4]]
res = {}
for name, steps in views.items():
  g = ocio.GroupTransform()
  g.appendTransform(ocio.BuiltinTransform("ACEScct_to_ACES2065-1", F))
  for t in steps:
    g.appendTransform(t)
  fwd = cfg.getProcessor(g).getDefaultCPUProcessor()
  row = {"grey": [[[v] * 3, fwd.applyRGB([v] * 3)] for v in cct],
         "colour": [[c, fwd.applyRGB(c)] for c in colours]}
  if not name.startswith("rec2100"):
    back = cfg.getProcessor(g, I).getDefaultCPUProcessor()
    row["back_grey"] = [[[v] * 3, back.applyRGB([v] * 3)] for v in codes]
    row["back_colour"] = [[c, back.applyRGB(c)] for c in code_colours]
  res[name] = row
print(json.dumps(res))
)py";

// OpenColorIO runs in single precision and draws the tone scales through a
// spline of its own that strays a little between knots: 1e-3 holds both.
TEST(Builtin, ViewsMatchOpenColorIO) {
  auto ran = osproc::Output(std::stop_token(), std::chrono::seconds(60), "/usr/bin/python3",
                            {"-c", ocioViews});
  if (!ran.status && ran.status.error().message() == "exit status 3")
    GTEST_SKIP() << "no OpenColorIO for python3";
  ASSERT_TRUE(ran.status) << ran.status.error().message();
  const auto want = nlohmann::json::parse(ran.output);
  ASSERT_EQ(want.size(), 6u);
  for (const auto& [name, row] : want.items()) {
    const auto view = must(ToView(name));
    ASSERT_TRUE(view) << name;
    EXPECT_EQ(view->Name(), "view:" + name);
    const auto back = row.contains("back_grey") ? must(FromView(name)) : nullptr;
    for (const auto& [kind, pairs] : row.items()) {
      const bool inverse = kind.starts_with("back");
      ASSERT_TRUE(!inverse || back) << name;
      for (const auto& pair : pairs) {
        const auto in = pair[0].get<std::vector<double>>(), out = pair[1].get<std::vector<double>>();
        RGB64 c{in[0], in[1], in[2]};
        (inverse ? back : view)->Apply64(c);
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(c[i], out[i], 1e-3) << name << " " << kind << " " << pair.dump();
      }
    }
  }
}

// Each SDR view and its inverse undo each other where the view does not
// clip, from ACEScct out and back and from code values in and out again.
// The colours are bright and away from red: the inverse glow and red
// modifier work from the changed colour, so they only come close to undoing
// dark or red ones.
TEST(Builtin, InverseViewsRoundTrip) {
  const std::vector<RGB64> scene = {{0.2, 0.2, 0.2},    {0.4135884, 0.4135884, 0.4135884},
                                    {0.65, 0.65, 0.65}, {0.55, 0.6, 0.62},
                                    {0.6, 0.62, 0.55},  {0.5, 0.52, 0.58}};
  const std::vector<RGB64> codes = {{0.05, 0.05, 0.05}, {0.5, 0.5, 0.5}, {0.9, 0.9, 0.9},
                                    {0.1, 0.6, 0.8},    {0.4, 0.7, 0.5}, {0.3, 0.35, 0.6}};
  for (const char* name : {"rec709", "srgb", "display_p3", "p3d65"}) {
    const auto view = must(ToView(name)), back = must(FromView(name));
    ASSERT_TRUE(view && back) << name;
    EXPECT_EQ(back->Name(), std::string("back:") + name);
    for (const auto& [start, there, home] :
         {std::tuple{&scene, view, back}, std::tuple{&codes, back, view}})
      for (const RGB64& v : *start) {
        RGB64 c = v;
        there->Apply64(c);
        home->Apply64(c);
        for (int i = 0; i < 3; ++i)
          EXPECT_NEAR(c[i], v[i], 1e-5) << name << " " << v[0] << "," << v[1] << "," << v[2];
      }
  }
  // The Rec.709 as-shown input is that inverse view, and the HDR views have
  // none.
  EXPECT_EQ(must(ToWorking("rec709_display")), must(FromView("rec709")));
  for (const char* name : {"rec2100_pq", "rec2100_hlg"}) {
    auto none = FromView(name);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), std::string("no colour transform back:") + name);
  }
}

}  // namespace
}  // namespace tulvo::colour
