/*
 * Checks the layer, keys, gain and blend names by parsing small XML snippets and running the
 * adjust functions on their root element. Picture cases go through adjusted(), which builds the
 * timeline that supplies size and rate. Tables of rows pair each snippet with its expected result,
 * and every row prints its input when it fails.
 */
#include "internal/interchange/fcpxml_adjust.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/interchange/fcpxml_time.h"

namespace tulvo::interchange {
namespace {

// The defaults give 1920x1080 at 24 fps. Bad XML is reported and an empty clip returned, so the
// calling test still runs on.
Xclip adjusted(const std::string& xml, int64_t w = 1920, int64_t h = 1080, double fps = 24) {
  Xtimeline x;
  x.Fps = fps;
  x.w = w;
  x.h = h;
  Xclip c;
  const auto doc = FXDocument::Parse(xml);
  EXPECT_TRUE(doc) << xml;
  if (doc) FCPVideoAdjust(doc->Root(), x, c);
  return c;
}

// The starting layer of FCPVideoAdjust, so a row has to name only what its snippet changes.
engine::Layer plain() {
  engine::Layer l;
  l.opacity = 1;
  l.scale = 1;
  return l;
}

// At 1920x1080 a position of "10 20" gives x = 10 * 1080 / 1920 / 100 = 0.05625 and y = -20 / 100
// = -0.2. Left crop scales like x, top crop by 1/100 alone, and right="x" does not read and counts
// as 0. Of two scales the first is taken, unless it is 0.
TEST(FcpxmlAdjust, BlendCropAndTransformMakeTheLayer) {
  const auto with = [](auto change) {
    engine::Layer l = plain();
    change(l);
    return std::optional(l);
  };
  // An empty want means the clip must get no layer at all, as when every value read equals the
  // default or is refused.
  const struct {
    const char* xml;
    std::optional<engine::Layer> want;
  } rows[] = {
      {R"(<asset-clip><adjust-transform position="10 20"/></asset-clip>)",
       with([](auto& l) { l.x = 0.05625, l.y = -0.2; })},
      {R"(<asset-clip><adjust-transform scale="0 0"/></asset-clip>)", std::nullopt},
      {R"(<asset-clip><adjust-transform scale="1.5 3"/></asset-clip>)",
       with([](auto& l) { l.scale = 1.5; })},
      {R"(<asset-clip><adjust-transform rotation="90"/></asset-clip>)",
       with([](auto& l) { l.rot = -90; })},
      {R"(<asset-clip><adjust-crop mode="trim"><trim-rect left="10" top="10" right="x"/></adjust-crop></asset-clip>)",
       with([](auto& l) { l.crop_l = 0.05625, l.crop_t = 0.1; })},
      {R"(<asset-clip><adjust-blend mode="4"/></asset-clip>)",
       with([](auto& l) { l.blend = "multiply"; })},
      {R"(<asset-clip><adjust-blend mode=" Soft Light "/></asset-clip>)",
       with([](auto& l) { l.blend = "soft_light"; })},
      {R"(<asset-clip><adjust-blend mode="12"/></asset-clip>)", std::nullopt},
      {R"(<asset-clip><adjust-blend amount="0.5"/></asset-clip>)",
       with([](auto& l) { l.opacity = 0.5; })},
      {R"(<asset-clip><adjust-blend amount="1" mode="0"/></asset-clip>)", std::nullopt},
      // The first of each kind in the subtree counts.
      {R"(<asset-clip><asset-clip lane="1"><adjust-blend amount="0.25"/></asset-clip><adjust-blend amount="0.5"/></asset-clip>)",
       with([](auto& l) { l.opacity = 0.25; })},
  };
  for (const auto& r : rows) {
    const Xclip c = adjusted(r.xml);
    // Must be an ASSERT: the lines below dereference the layer.
    ASSERT_EQ(c.layer.has_value(), r.want.has_value()) << r.xml;
    if (!r.want) continue;
    const engine::Layer& l = *c.layer;
    const engine::Layer& w = *r.want;
    // The numbers come out of divisions and products of doubles, so they are compared within a
    // tolerance; the blend name is compared exactly.
    for (auto [got, want] : {std::pair{l.opacity, w.opacity},
                             {l.scale, w.scale},
                             {l.x, w.x},
                             {l.y, w.y},
                             {l.rot, w.rot},
                             {l.crop_l, w.crop_l},
                             {l.crop_r, w.crop_r},
                             {l.crop_t, w.crop_t},
                             {l.crop_b, w.crop_b}})
      EXPECT_NEAR(got, want, 1e-12) << r.xml;
    EXPECT_EQ(l.blend, w.blend) << r.xml;
  }
  // Without a frame width no horizontal place or crop can be told.
  const Xclip narrow = adjusted(
      R"(<asset-clip><adjust-transform position="10 20"/><adjust-crop><trim-rect left="10"/></adjust-crop></asset-clip>)",
      0, 1080);
  // A width of 0 drops the whole position, y included, and turns the left crop into 0, so the
  // layer stays plain.
  EXPECT_FALSE(narrow.layer);
}

// At 25 fps, 3601 s lies 1 s past the start of 3600 s and gives frame 25; 7201/2 s is 3600.5 s,
// 12.5 frames in, which rounds to 13. The keys keep the file's order, 25 before 13, and the value
// "broken" yields no key.
TEST(FcpxmlAdjust, KeyframesCountFromTheClipsStart) {
  const Xclip c = adjusted(R"(<asset-clip start="3600s">
      <adjust-transform>
        <param name="position"><keyframeAnimation>
          <keyframe time="3601s" value="10 20"/>
          <keyframe time="7201/2s" value="-10 0"/>
          <keyframe time="3602s" value="broken"/>
        </keyframeAnimation></param>
        <param name="rotation"><keyframeAnimation><keyframe time="3600s" value="45"/></keyframeAnimation></param>
        <param name="scale"><keyframeAnimation><keyframe time="3600s" value="2 2"/></keyframeAnimation></param>
        <param name="anchor"><keyframeAnimation><keyframe time="3600s" value="1 1"/></keyframeAnimation></param>
      </adjust-transform>
      <adjust-blend amount="1"><param name="amount"><keyframeAnimation>
        <keyframe time="3600s" value="1"/><keyframe time="1e300s" value="0"/>
      </keyframeAnimation></param></adjust-blend>
    </asset-clip>)",
                           1920, 1080, 25);
  // An amount of 1 equals the default opacity, so only the keys remain and no layer is set.
  EXPECT_FALSE(c.layer);
  using K = std::vector<engine::Key>;
  // Position fills both x and y, which with rot, scale and opacity makes five; the anchor param is
  // not read.
  ASSERT_EQ(c.anim.size(), 5u);
  ASSERT_EQ(c.anim.at("x").size(), 2u);
  EXPECT_EQ(c.anim.at("x")[0].f, 25);
  EXPECT_NEAR(c.anim.at("x")[0].v, 0.05625, 1e-12);
  EXPECT_EQ(c.anim.at("x")[1].f, 13);
  // A y of 0 divided by -100 is negative zero, which compares equal to 0.
  EXPECT_EQ(c.anim.at("y"), (K{{.f = 25, .v = -0.2}, {.f = 13, .v = -0.0}}));
  EXPECT_EQ(c.anim.at("rot"), (K{{.f = 0, .v = -45}}));
  EXPECT_EQ(c.anim.at("scale"), (K{{.f = 0, .v = 2}}));
  // The key at 1e300 s has no frame in range and is left out, while the other one stays.
  EXPECT_EQ(c.anim.at("opacity"), (K{{.f = 0, .v = 1}}));
}

TEST(FcpxmlAdjust, SoundLevelAndBlendNames) {
  const struct {
    // The suffix is matched by case and must touch the number: "-6 dB" leaves "-6 " with a blank,
    // which does not read, so the level falls back to 0.
    const char* amount;
    double gain;
  } levels[] = {{"-6dB", -6}, {" -6dB ", -6}, {"-6 dB", 0}, {"-6db", 0}, {"3.5", 3.5}, {"", 0}};
  for (const auto& r : levels) {
    const auto doc = FXDocument::Parse(std::string("<audio><adjust-volume amount=\"") + r.amount +
                                       "\"/></audio>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(FCPGain(doc->Root()), r.gain) << r.amount;
  }
  const struct {
    const char* text;
    const char* blend;
  } blends[] = {{"0", "normal"},
                {" 22 ", "difference"},
                {"12", ""},
                {"Hard Light", "hard_light"},
                {"hard_light", "hard_light"},
                {"Color Dodge", ""},
                {"", ""}};
  // "Color Dodge" turns into color_dodge, which the table lacks, and 12 is a number without an
  // entry; both give an empty name.
  for (const auto& r : blends) EXPECT_EQ(BlendOfFCP(r.text), r.blend) << r.text;
}

}  // namespace
}  // namespace tulvo::interchange
