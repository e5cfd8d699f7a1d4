#include "internal/server/picture/decoder.h"

#include "internal/engine/model/clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace tulvo::picture {
namespace {

engine::Source source(int64_t w, int64_t h) {
  engine::Source s;
  s.id = "s";
  s.frames = 1000;
  s.w = w;
  s.h = h;
  s.media = {{"plate", "video", "", 0, "/media/s.mov"}};
  return s;
}

TEST(Decoder, ArgumentsOfAForwardReading) {
  CompOpts o{.W = 64, .H = 36, .FPS = 25};
  const Spaces spaces;
  const DecodeFor d{
      .O = o, .spaces = spaces, .file = [](std::string_view url) { return std::string(url); }};
  engine::Source s = source(64, 36);
  engine::Clip c;
  c.id = "c";
  c.at = 100;
  c.in = 50;
  c.len = 100;
  c.speed = 2;
  const Layer l{.C = &c, .Src = &s, .A = 100, .B = 200};
  auto rd = readingOf(d, l, 100);
  ASSERT_TRUE(rd) << rd.error().message();
  const std::string threads = std::to_string(std::max(2u, std::thread::hardware_concurrency()));
  EXPECT_EQ(rd->args, (std::vector<std::string>{
                          "-v", "error", "-nostdin", "-ss", "1.990000", "-threads", threads, "-i",
                          "file:/media/s.mov", "-map", "0:v:0", "-vf",
                          "setpts=(PTS-STARTPTS)/2,fps=25,scale=64:36:flags=bicubic:in_color_"
                          "matrix=bt709:out_range=pc,format=rgba",
                          "-f", "rawvideo", "-pix_fmt", "rgba", "-"}));
  EXPECT_EQ(rd->next, 100);
  EXPECT_FALSE(rd->single);

  // The seek never goes below 0.
  c.in = 0;
  c.speed = 0;
  rd = readingOf(d, l, 100);
  ASSERT_TRUE(rd) << rd.error().message();
  EXPECT_EQ(rd->args[4], "0.000000");

  // A still is read whole, once, and as BT.601.
  s.still = true;
  rd = readingOf(d, l, 120);
  ASSERT_TRUE(rd) << rd.error().message();
  EXPECT_EQ(rd->args,
            (std::vector<std::string>{
                "-v", "error", "-nostdin", "-threads", threads, "-i", "file:/media/s.mov", "-map",
                "0:v:0", "-vf",
                "scale=64:36:flags=bicubic:in_color_matrix=bt601:out_range=pc,format=rgba",
                "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgba", "-"}));
  EXPECT_TRUE(rd->single);
}

TEST(Decoder, DecodeSizes) {
  struct Case {
    const char* name;
    int64_t sw, sh, proxy;
    bool still;
    double scale;
    std::pair<int, int> want;
  };
  const std::vector<Case> cases = {
      {"fitted into the frame", 1920, 1080, 0, false, 1, {1280, 720}},
      {"a taller picture", 1080, 1920, 0, false, 1, {406, 720}},
      {"grown by the scale, held to the long edge", 1920, 1080, 0, false, 2, {1280, 720}},
      {"the proxy's size", 1920, 1080, 640, false, 1, {640, 360}},
      {"a still may be larger", 4000, 2250, 0, true, 2, {2560, 1440}},
      {"at most four times", 1920, 1080, 10000, false, 9, {5120, 2880}},
      {"no size reads as 16:9", 0, 0, 0, false, 0.25, {320, 180}},
  };
  const CompOpts o{.W = 1280, .H = 720, .FPS = 25};
  const Spaces spaces;
  const DecodeFor d{
      .O = o, .spaces = spaces, .file = [](std::string_view u) { return std::string(u); }};
  for (const Case& k : cases) {
    engine::Source s = source(k.sw, k.sh);
    s.proxy = k.proxy;
    s.still = k.still;
    engine::Clip c;
    engine::Layer ly = engine::LayerOf(c);
    ly.scale = k.scale;
    c.layer = ly;
    EXPECT_EQ(decodeSize(d, c, s, false), k.want) << k.name;
  }
}

}  // namespace
}  // namespace tulvo::picture
