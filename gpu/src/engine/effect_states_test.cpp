// Echo and trail states kept across frame requests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "gpu/src/engine/engine_test.h"
#include "gpu/src/engine/frame_test.h"

namespace tulvo::gpu {
namespace {

using testing::expectNear;
using testing::floatLayer;
using testing::pixels;
using testing::premultiplied;
using testing::SharedFile;
using testing::testEngine;

constexpr std::uint64_t out = 4096;

// A frame of W × H drawing one colour over all of it, with the states given.
class States {
 public:
  explicit States(std::uint64_t size = 16384) : shm_(size) {}

  std::vector<float> draw(std::vector<float> rgba, std::uint32_t W, std::uint32_t H,
                          std::optional<State> echo, std::optional<State> trail = std::nullopt,
                          std::vector<FX> fx = {}) {
    const std::size_t n = std::size_t{W} * H;
    // One pixel tiled over the frame.
    shm_.put(0, rgba);
    wireLayer layer = floatLayer(0, 1, 1);
    layer.rect = {0, 0, W, H};
    layer.tile = true;
    layer.fx = std::move(fx);
    layer.echo = std::move(echo);
    layer.trail = std::move(trail);
    // The result after the picture.
    const std::uint64_t at = 4096;
    wire rq{.shm = shm_.path(), .w = W, .h = H, .cover = true, .out = at, .layers = {layer}};
    EXPECT_TRUE(testEngine().frame(rq));
    return premultiplied(shm_, at, n);
  }
  // A request of no layers.
  void idle() {
    wire rq{.shm = shm_.path(), .w = 2, .h = 2, .out = out};
    ASSERT_TRUE(testEngine().frame(rq));
  }
  const std::string& path() const { return shm_.path(); }
  // The one pixel the layers draw.
  void put(std::vector<float> rgba) { shm_.put(0, rgba); }

 private:
  SharedFile shm_;
};

// Every pixel of a large picture is the colour (one report, not one per value).
void expectEvery(const std::vector<float>& px, std::array<float, 4> rgba) {
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < px.size(); ++i)
    if (std::fabs(px[i] - rgba[i % 4]) > 1e-5f) ++wrong;
  EXPECT_EQ(wrong, 0u) << "of " << px.size() << " values";
}

State echo(std::string key, bool reset = false) {
  return State{.key = std::move(key), .reset = reset, .fade = 1};
}

TEST(EffectStates, AFirstOrResetStateDrawsTheLayerAsItIs) {
  States s;
  const std::vector<float> red = {1, 0, 0, 1}, blue = {0, 0, 1, 1}, green = {0, 1, 0, 1};
  expectNear(s.draw(red, 2, 2, echo("first/echo")), pixels(4, red));
  expectNear(s.draw(blue, 2, 2, echo("first/echo")), pixels(4, {1, 0, 1, 1}));
  expectNear(s.draw(green, 2, 2, echo("first/echo", true)), pixels(4, green));
  expectNear(s.draw(blue, 2, 2, echo("first/echo")), pixels(4, {0, 1, 1, 1}));
  // At half fade the kept green counts half.
  State half = echo("first/echo");
  half.fade = 0.5f;
  expectNear(s.draw({0, 0, 0, 1}, 2, 2, half), pixels(4, {0, 0.5f, 0.5f, 1}));
}

TEST(EffectStates, EffectsThenEchoThenTrail) {
  States s;
  // Red inverted to cyan is what the echo keeps.
  expectNear(
      s.draw({1, 0, 0, 1}, 1, 1, echo("order/e"), std::nullopt, {FX{.kind = "invert", .v = 1}}),
      {0, 1, 1, 1});
  expectNear(s.draw({1, 0, 0, 1}, 1, 1, echo("order/e")), {1, 1, 1, 1});
  // Half red kept by both; then a transparent frame: the echo brings it back
  // and the trail lays the kept half red under that.
  State trail = echo("order/t");
  expectNear(s.draw({0.5f, 0, 0, 0.5f}, 1, 1, echo("order/e2"), trail), {0.5f, 0, 0, 0.5f});
  expectNear(s.draw({0, 0, 0, 0}, 1, 1, echo("order/e2"), trail), {0.75f, 0, 0, 0.75f});
  EXPECT_TRUE(testEngine().Keeps("order/e2"));
  EXPECT_TRUE(testEngine().Keeps("order/t"));
}

TEST(EffectStates, ADrawnFrameGrowingPastTheStateStartsItOver) {
  const std::uint32_t W0 = 1280, H0 = 720, W1 = 1920, H1 = 1080;
  States s(std::uint64_t{W1} * H1 * 16 + 4096);
  expectEvery(s.draw({1, 0, 0, 1}, W0, H0, echo("grow/e")), {1, 0, 0, 1});
  expectEvery(s.draw({0, 0, 1, 1}, W1, H1, echo("grow/e")), {0, 0, 1, 1});
  expectEvery(s.draw({0, 1, 0, 1}, W1, H1, echo("grow/e")), {0, 1, 1, 1});
  // A smaller frame fits the buffer: the kept picture's first pixels combine.
  expectEvery(s.draw({1, 0, 0, 1}, W0, H0, echo("grow/e")), {1, 1, 1, 1});
}

TEST(EffectStates, AStateUnusedFor600RequestsIsDropped) {
  RenderEngine& engine = testEngine();
  States s;
  s.draw({1, 0, 0, 1}, 2, 2, echo("age/e"));
  const std::uint64_t used = engine.Frames();
  while (engine.Frames() < used + 599) s.idle();
  EXPECT_TRUE(engine.Keeps("age/e"));
  // A request that fails in a layer ages nothing.
  wire bad{.shm = s.path(),
           .w = 2,
           .h = 2,
           .out = out,
           .layers = {wireLayer{.pic = {.w = 1, .h = 1, .fmt = "png"}}}};
  EXPECT_FALSE(engine.frame(bad));
  EXPECT_EQ(engine.Frames(), used + 600);
  EXPECT_TRUE(engine.Keeps("age/e"));
  s.idle();
  EXPECT_FALSE(engine.Keeps("age/e"));
  // Dropped, it starts over.
  expectNear(s.draw({0, 0, 1, 1}, 2, 2, echo("age/e")), pixels(4, {0, 0, 1, 1}));
}

TEST(EffectStates, AStateUsedWithinTheLifeIsKept) {
  RenderEngine& engine = testEngine();
  States s;
  s.draw({1, 0, 0, 1}, 2, 2, echo("life/e"));
  const std::uint64_t used = engine.Frames();
  while (engine.Frames() < used + 599) s.idle();
  // Used at the 600th request: refreshed before the ageing.
  expectNear(s.draw({0, 0, 1, 1}, 2, 2, echo("life/e")), pixels(4, {1, 0, 1, 1}));
  s.idle();
  EXPECT_TRUE(engine.Keeps("life/e"));
}

TEST(EffectStates, AStateOfALayerBeforeAFailingOneIsKeptDrawn) {
  States s;
  s.draw({0, 0, 0, 1}, 2, 2, std::nullopt);
  wireLayer red = floatLayer(0, 1, 1);
  red.rect = {0, 0, 2, 2};
  red.tile = true;
  red.echo = echo("held/e");
  wire rq{.shm = s.path(),
          .w = 2,
          .h = 2,
          .cover = true,
          .out = 4096,
          .layers = {red, wireLayer{.pic = {.w = 1, .h = 1, .fmt = "png"}}}};
  s.put({1, 0, 0, 1});
  ASSERT_FALSE(testEngine().frame(rq));
  // The red layer ran and its echo keeps red.
  expectNear(s.draw({0, 0, 1, 1}, 2, 2, echo("held/e")), pixels(4, {1, 0, 1, 1}));
}

TEST(EffectStates, ForgetDropsTheStatesUnderItsPrefixOnly) {
  RenderEngine& engine = testEngine();
  States s;
  for (const char* key : {"c1/echo", "c1/trail", "c10/echo", "c2/echo"})
    s.draw({1, 0, 0, 1}, 2, 2, echo(key));
  engine.forget("c1/");
  EXPECT_FALSE(engine.Keeps("c1/echo"));
  EXPECT_FALSE(engine.Keeps("c1/trail"));
  EXPECT_TRUE(engine.Keeps("c10/echo"));
  EXPECT_TRUE(engine.Keeps("c2/echo"));
  // Forgotten, it starts over; kept, it combines.
  expectNear(s.draw({0, 0, 1, 1}, 2, 2, echo("c1/echo")), pixels(4, {0, 0, 1, 1}));
  expectNear(s.draw({0, 0, 1, 1}, 2, 2, echo("c2/echo")), pixels(4, {1, 0, 1, 1}));
  engine.forget("c");
  EXPECT_FALSE(engine.Keeps("c10/echo"));
}

}  // namespace
}  // namespace tulvo::gpu
