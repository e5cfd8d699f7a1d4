#include "internal/render/blend.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tulvo::render {
namespace {

TEST(BlendCh, EachModeOnOneValue) {
  struct Case {
    int mode;
    float a, b, want;
  } cases[] = {
      {0, 0.75f, 0.2f, 0.75f}, {10, 0.75f, 0.2f, 0.75f}, {-1, 0.75f, 0.2f, 0.75f},
      {1, 0.75f, 0.2f, 0.15f}, {2, 0.75f, 0.2f, 0.8f},   {3, 0.75f, 0.2f, 0.3f},
      {3, 0.25f, 0.6f, 0.4f},                            // dark and light backdrop
      {4, 0.75f, 0.2f, 0.28f}, {4, 0.25f, 0.6f, 0.48f},  // c = min(b, 1 - b)
      {5, 0.75f, 0.2f, 0.6f},  {5, 0.25f, 0.6f, 0.3f},   // light and dark layer
      {6, 0.75f, 0.2f, 0.95f}, {6, 0.7f, 0.6f, 1.0f},    {7, 0.2f, 0.75f, 0.55f},
      {8, 0.75f, 0.2f, 0.2f},  {9, 0.75f, 0.2f, 0.75f},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(BlendCh(c.mode, c.a, c.b), c.want, 1e-6) << "mode " << c.mode << " a " << c.a;
}

// The blend cases of the evaluation reference, which the page's preview
// checks too: the layer a over b by mode number at opacity alpha, mixed as
// the compositor mixes, back + (blend - back) * alpha.
TEST(BlendCh, TheReferenceCases) {
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/internal/engine/testdata/eval/vectors.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json cases = nlohmann::json::parse(text.str()).at("blend");
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const float a = c.at("a").get<float>(), b = c.at("b").get<float>();
    const float alpha = c.at("alpha").get<float>();
    const float got = b + (BlendCh(c.at("n").get<int>(), a, b) - b) * alpha;
    EXPECT_NEAR(got, c.at("out").get<double>(), 1e-6) << c.dump();
  }
}

}  // namespace
}  // namespace tulvo::render
