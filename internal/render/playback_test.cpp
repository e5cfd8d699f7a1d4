/*
 * Checks the reason HardWhy gives for clips built in place, and ViewSize on sizes that need
 * scaling, rounding or the smallest result. Both tests are tables whose rows run in one loop, with
 * the row's name or size printed on a failure.
 */
#include "internal/render/playback.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tulvo::render {
namespace {

// A clip whose effects carry just their kind, in the order given, so a test can put them in
// another order than HardWhy checks them.
engine::Clip with(std::vector<std::string> kinds) {
  engine::Clip c;
  for (auto& k : kinds) c.fx.push_back(engine::Effect{.kind = k});
  return c;
}

TEST(HardWhy, TheFirstReasonInTheListOrderWins) {
  struct Case {
    std::string name;
    std::function<engine::Clip()> clip;
    std::string why;
  };
  for (const Case& c : std::vector<Case>{
           {"plain", [] { return engine::Clip{}; }, ""},
           {"echo before a look",
            [] {
              // The flare comes first in the clip, yet echo is checked before the looks.
              return with({"flare", "echo"});
            },
            "echo"},
           {"looks in list order",
            [] {
              // The order of LookKinds decides, not that of the clip's effects.
              return with({"trail", "glitch"});
            },
            "the look glitch"},
           {"a blur is live", [] { return with({"blur"}); }, ""},
           {"smooth slow",
            [] {
              return with({"steps", "smooth_slow"});
            },
            "smooth slow motion"},
           {"steps", [] { return with({"steps"}); }, "pictures on steps"},
           {"filter",
            [] {
              engine::Clip c;
              c.filter = "hue=s=0";
              return c;
            },
            "an FFmpeg filter"},
           {"plug-in on",
            [] {
              // Naming the plug-in is enough for it to count; the next case differs only in its
              // off flag and expects no reason.
              engine::Clip c;
              c.ofx = {engine::PluginFX{.plugin = "a"}};
              return c;
            },
            "an OFX plug-in"},
           {"plug-in off",
            [] {
              engine::Clip c;
              c.ofx = {engine::PluginFX{.plugin = "a", .off = true}};
              return c;
            },
            ""},
           {"speed -1",
            [] {
              engine::Clip c;
              c.speed = -1;
              return c;
            },
            "playing backwards"},
           {"keys below 0",
            [] {
              // The plain speed is left alone here, so the key of -0.5 must be what turns the
              // answer.
              engine::Clip c;
              c.anim["speed"] = {{.f = 0, .v = 1}, {.f = 10, .v = -0.5}};
              return c;
            },
            "playing backwards"},
           {"frozen with keys below 0",
            [] {
              // The freeze flag makes the key of -2 count for nothing.
              engine::Clip c;
              c.freeze = true;
              c.anim["speed"] = {{.f = 0, .v = -2}};
              return c;
            },
            ""},
           {"speed 2",
            [] {
              engine::Clip c;
              c.speed = 2;
              return c;
            },
            ""},
       })
    EXPECT_EQ(HardWhy(c.clip()), c.why) << c.name;
}

TEST(ViewSize, TheLongerSideIsAtMost1280AndBothAreEven) {
  struct Case {
    int64_t w, h;
    int vw, vh;
  };
  // The scale is 1/3 for 3840 × 2160 and 2/3 for 1080 × 1920. The last row keeps its scale of 1
  // but rounds 639.5 up to 640, so 1279 becomes 1280.
  for (const Case& c : std::vector<Case>{
           {3840, 2160, 1280, 720},
           {1080, 1920, 720, 1280},
           {1, 1, 2, 2},
           {1000, 563, 1000, 564},
           {1279, 1279, 1280, 1280},
       }) {
    engine::Timeline t;
    t.w = c.w;
    t.h = c.h;
    EXPECT_EQ(ViewSize(t), std::make_pair(c.vw, c.vh)) << c.w << "x" << c.h;
  }
}

}  // namespace
}  // namespace tulvo::render
