// Clips with OpenFX plug-ins drawn through the real tulvo-ofx and its test
// bundles.
#include "internal/server/picture/ofx_pass.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>

#include "internal/ofxplug/ofxplug.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using nlohmann::json;
using testing::At;
using testing::ClipOf;
using ::testing::HasSubstr;
using testing::Project;
using RGB = std::array<float, 3>;

class OFXPass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
    ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
    ::unsetenv("OFX_PLUGIN_PATH");
  }
  static void TearDownTestSuite() { plughost::Cleanup(); }

  static engine::Clip plugged(engine::Clip c, std::vector<engine::PluginFX> chain) {
    c.ofx = std::move(chain);
    return c;
  }
};

TEST_F(OFXPass, TheClipsPictureIsDrawnThroughItsPlugIns) {
  Project p;
  const engine::PluginFX invert{.plugin = "test.invert"};
  const engine::Clip still = ClipOf("s", "v1", "still", 0, 10);
  // The still is white on its left half, black on its right. The test
  // plug-in inverts alpha too unless told to keep it, and the canvas takes
  // pictures as premultiplied: a whole inversion leaves nothing covered.
  const struct {
    const char* name;
    std::vector<engine::PluginFX> chain;
    RGB left, right;
    float covered;
  } cases[] = {
      {"none", {}, {1, 1, 1}, {0, 0, 0}, 1},
      {"inverted", {invert}, {0, 0, 0}, {0, 0, 0}, 0},
      {"twice, so as it was", {invert, invert}, {1, 1, 1}, {0, 0, 0}, 1},
      {"one that is off is not run",
       {invert, {.plugin = "test.invert", .off = true}},
       {0, 0, 0},
       {0, 0, 0},
       0},
      {"inverted, alpha kept",
       {{.plugin = "test.invert", .params = {{"keep_alpha", true}}}},
       {0, 0, 0},
       {1, 1, 1},
       1},
      {"half way is grey",
       {{.plugin = "test.invert", .params = {{"amount", 0.5}}}},
       {0.5, 0.5, 0.5},
       {0.5, 0.5, 0.5},
       0.5},
  };
  for (const auto& k : cases) {
    // Read from the decoder's bytes where it can, and from the floats.
    for (bool bytes : {true, false}) {
      SCOPED_TRACE(fmt::format("{}, from bytes {}", k.name, bytes));
      auto comp = p.Make({plugged(still, k.chain)}, {.Alpha = true, .CPU = true});
      comp->FromBytes = bytes;
      auto drawn = comp->Frame({}, 2);
      ASSERT_TRUE(drawn) << drawn.error().message();
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(At(*drawn, 5, 5)[c], k.left[c], 1e-4);
        EXPECT_NEAR(At(*drawn, 60, 30)[c], k.right[c], 1e-4);
      }
      for (int at : {5 * testing::kW + 5, 30 * testing::kW + 60})
        EXPECT_NEAR(comp->Alpha[size_t(at)], k.covered, 1e-4);
    }
  }
}

// A plug-in that logs what it is told, read from the log of a host started
// for the test.
TEST_F(OFXPass, APlugInIsToldTheTimelinesRateAndThePreviewsScaleAgainstIt) {
  Project p;
  const engine::Clip still = ClipOf("s", "v1", "still", 0, 10);
  testdir::TempDir logs{"ofx-pass-log"};
  const std::string log = logs / "stderr";
  const int saved = ::dup(2);
  const int file = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(file, 0);
  ::dup2(file, 2);
  ::close(file);
  // A crash ends the running host; the next render starts one on this log.
  (void)p.Make({plugged(still, {{.plugin = "test.aborting"}})}, {.CPU = true})->Frame({}, 1);
  // A preview at half the timeline's size.
  CompOpts o{.W = testing::kW / 2, .H = testing::kH / 2, .FPS = 25, .CPU = true};
  auto comp =
      NewComp(server::Server{&p.host, p.proj.get()}, p.eng,
              p.Timeline({plugged(still, {{.plugin = "test.general_only"}})}), o, BuiltSpaces());
  auto drawn = comp->Frame({}, 1);
  // And ended again, so that the next host logs where the tests do.
  (void)p.Make({plugged(still, {{.plugin = "test.aborting"}})}, {.CPU = true})->Frame({}, 1);
  ::dup2(saved, 2);
  ::close(saved);
  ASSERT_TRUE(drawn) << drawn.error().message();
  std::ifstream in(log);
  const std::string told((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_THAT(told, HasSubstr(fmt::format("ofx OfxMessageLog: rate 25 project {} {} scale 0.5 0.5",
                                          testing::kW, testing::kH)))
      << told;
}

TEST_F(OFXPass, AFailedRenderFailsTheFrameAndTheNextWorks) {
  Project p;
  const engine::Clip still = ClipOf("s", "v1", "still", 0, 10);
  auto failing =
      p.Make({plugged(still, {{.plugin = "test.invert"}, {.plugin = "test.fail_message"}})},
             {.CPU = true});
  auto failed = failing->Frame({}, 1);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message(), HasSubstr("the OFX plug-in test.fail_message: "));

  auto crashing = p.Make({plugged(still, {{.plugin = "test.aborting"}})}, {.CPU = true});
  auto crashed = crashing->Frame({}, 1);
  ASSERT_FALSE(crashed);
  // The clip and the plug-in are both named.
  EXPECT_THAT(crashed.error().message(), HasSubstr("clip s: the OFX plug-in test.aborting: " +
                                                   std::string(plughost::crashedText)));
  // The next frame starts a new host.
  auto inverting = p.Make({plugged(still, {{.plugin = "test.invert"}})}, {.CPU = true});
  auto drawn = inverting->Frame({}, 1);
  ASSERT_TRUE(drawn) << drawn.error().message();
  EXPECT_EQ(At(*drawn, 5, 5), (RGB{0, 0, 0}));

  auto missing = p.Make({plugged(still, {{.plugin = "test.none"}})}, {.CPU = true});
  auto none = missing->Frame({}, 1);
  ASSERT_FALSE(none);
  EXPECT_THAT(none.error().message(), HasSubstr("test.none"));
}

// The host's processes are ended until the one asked lists the hanging
// test plug-in, or doesn't, as wanted.
void hostListsHangs(bool wanted) {
  const std::vector<float> pic(4);
  std::vector<float> out(4);
  for (int i = 0; i < 8; ++i) {
    if (bool(ofxplug::Find("test.hangs")) == wanted) return;
    (void)ofxplug::Render("test.aborting", {}, 1, 1, pic, 0, out);
  }
  ADD_FAILURE() << "no host process took the plug-in path";
}

// A plug-in that hangs holds up only its own clip's frames: another clip's
// frame through another plug-in is drawn meanwhile, and the hung one fails
// at the frame's limit naming the clip and the plug-in.
TEST_F(OFXPass, AHungPlugInHoldsUpOnlyItsOwnClipsFrame) {
  ::setenv("TULVO_OFX_PATH", (std::string(TULVO_OFX_PLUGINS) + ":" + TULVO_OFX_UNRULY).c_str(), 1);
  hostListsHangs(true);
  Project p;
  auto hanging = p.Make({plugged(ClipOf("h", "v1", "still", 0, 10), {{.plugin = "test.hangs"}})},
                        {.CPU = true});
  auto inverting = p.Make({plugged(ClipOf("s", "v1", "still", 0, 10), {{.plugin = "test.invert"}})},
                          {.CPU = true});
  std::string hung;
  std::atomic<bool> answered = false;
  std::jthread stuck([&] {
    auto drawn = hanging->Frame({}, 1);
    hung = drawn ? "drawn" : drawn.error().message();
    answered = true;
  });
  for (int f = 1; f < 6; ++f) {
    auto drawn = inverting->Frame({}, f);
    ASSERT_TRUE(drawn) << drawn.error().message();
    EXPECT_EQ(At(*drawn, 5, 5), (RGB{0, 0, 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_FALSE(answered) << "the other clip's frames waited for the hung one";
  stuck.join();
  EXPECT_EQ(hung,
            "clip h: the OFX plug-in test.hangs: tulvo-ofx gave no answer within 15s and was "
            "stopped");
  ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
  hostListsHangs(false);
}

TEST_F(OFXPass, APassWithoutPlugInsOrPictureGivesThePictureAsItCame) {
  text::Pic pic = text::NewPic(2, 2), into;
  engine::Clip c = ClipOf("s", "v1", "still", 0, 10);
  EXPECT_EQ(*ofxPass(c, &pic, 0, into), &pic);
  c.ofx = {{.plugin = "test.invert", .off = true}};
  EXPECT_EQ(*ofxPass(c, &pic, 0, into), &pic);
  c.ofx = {{.plugin = "test.invert"}};
  EXPECT_EQ(*ofxPass(c, nullptr, 0, into), nullptr);
  for (size_t i = 0; i < pic.P.size(); ++i) pic.P[i] = float(i) / 16;
  auto inverted = ofxPass(c, &pic, 0, into);
  ASSERT_TRUE(inverted) << inverted.error().message();
  ASSERT_EQ(*inverted, &into);
  ASSERT_EQ(into.P.size(), pic.P.size());
  for (size_t i = 0; i < pic.P.size(); ++i) EXPECT_FLOAT_EQ(into.P[i], 1 - pic.P[i]) << i;
  into = {};
  // A second entry failing drops the first one's output.
  c.ofx.push_back({.plugin = "test.fail_silent"});
  EXPECT_FALSE(ofxPass(c, &pic, 3, into));
  EXPECT_TRUE(into.P.empty());
}

}  // namespace
}  // namespace tulvo::picture
