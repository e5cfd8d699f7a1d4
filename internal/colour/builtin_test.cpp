#include <gtest/gtest.h>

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

TEST(Builtin, TheFileIsWhatItsGeneratorWrites) {
  auto ran =
      osproc::Output(std::stop_token(), std::chrono::seconds(60), "/usr/bin/python3",
                     {std::string(TULVO_SOURCE_DIR) + "/scripts/colour_programs.py", "write"});
  ASSERT_TRUE(ran.status) << ran.status.error().message();
  EXPECT_TRUE(ran.output == embeddedPrograms().front().bytes)
      << "make colour writes internal/colour/programs.json again";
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

}  // namespace
}  // namespace tulvo::colour
