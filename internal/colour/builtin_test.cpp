#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tulvo::colour
