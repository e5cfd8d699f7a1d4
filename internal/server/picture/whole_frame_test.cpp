/*
 * Checks that a frame packed straight into the caller's buffer holds the same bytes as the frame
 * drawn through float pictures. Two compositors render the same clips, one of them given Straight
 * and Into, and IntoF equal to the frame asked for tells that the buffer was filled without
 * drawing. The 4:2:0 test compares with planes decoded by FFmpeg instead, and the last test lists
 * edits that must take the drawn way on every frame.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "internal/engine/model/clips.h"
#include "internal/render/pixels.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/comp_fixture_test.h"
#include "internal/server/picture/yuv_picture.h"

namespace tulvo::picture {
namespace {

using testing::ClipOf;
using testing::kH;
using testing::kW;
using testing::Project;
using testing::WithLayer;

// A picture whose pixels are half seen, made once beside the shared media.
engine::Source halfSeen() {
  // The static's initialiser runs FFmpeg on the first call alone; later calls just build the
  // source. PNG is used because it keeps the alpha, which aa=0.5 halves.
  static const bool made = [] {
    testing::MakeMedia({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=1", kW, kH),
                        "-vf", "format=rgba,colorchannelmixer=aa=0.5", "-c:v", "png",
                        (std::filesystem::path(testing::MediaDir()) / "halfseen.mov").string()});
    return true;
  }();
  (void)made;
  return testing::SourceOf("halfseen", "halfseen.mov", 25);
}

// The frames drawn the ordinary way and packed straight from the decoded
// picture are the same bytes; whole counts the frames packed straight.
void expectSameBytes(const std::vector<engine::Clip>& clips, int64_t from, int64_t to,
                     int wantWhole, const char* name) {
  // The see-through source is in each project, though only one case has a clip of it.
  Project p("", "", {halfSeen()});
  auto drawn = p.Make(clips, {.CPU = true});
  auto packed = p.Make(clips, {.CPU = true});
  std::vector<uint8_t> want(size_t(kW) * kH * 3), got(want.size());
  packed->Straight = render::OpaqueRGB24;
  // Into views the storage of got, so got must not reallocate while packed is in use.
  packed->Into = got;
  int whole = 0;
  for (int64_t f = from; f < to; ++f) {
    auto a = drawn->Frame({}, f);
    ASSERT_TRUE(a) << name << ": " << a.error().message();
    // Without Straight and Into nothing can go straight, so the reference is known to be drawn.
    ASSERT_EQ(drawn->IntoF, -1) << name;
    render::RGB24(*a, want);
    // Assigning the same size keeps the storage Into points at. The zeros make a frame that was
    // reported but never written differ from want, where the last frame's bytes might have
    // matched.
    got.assign(got.size(), 0);
    auto b = packed->Frame({}, f);
    ASSERT_TRUE(b) << name << ": " << b.error().message();
    // When the mark is not f, got was not filled, so the returned canvas is packed the same way as
    // the reference.
    if (packed->IntoF == f)
      ++whole;
    else
      render::RGB24(*b, got);
    ASSERT_EQ(want, got) << name << " at frame " << f;
  }
  // The bytes would also match if each frame were drawn, so the count is what proves which way was
  // taken.
  EXPECT_EQ(whole, wantWhole) << name;
}

TEST(WholeFrame, AStraightCutIsPackedFromItsPictureAsDrawingWouldPackIt) {
  const engine::Clip a = ClipOf("a", "v1", "src2", 0, 6), b = ClipOf("b", "v1", "src2", 6, 6, 20);
  // A clip's first frame goes straight too, its decoder started for it.
  expectSameBytes({a, b}, 0, 12, 12, "two cuts");
  // With a fade over 3 of the 6 frames, the alpha is below 1 on frames 0 to 2 and these are drawn;
  // 3 to 5 go straight, hence 3.
  engine::Clip fading = a;
  fading.fade_in = 3;
  expectSameBytes({fading}, 0, 6, 3, "fading in");
}

// 8-bit 4:2:0 at the frame's size, and its frames' planes as FFmpeg
// decodes them.
struct Plain420 {
  std::vector<std::vector<uint8_t>> frames;
  // The wanted planes come from decoding the encoded file, not from the test pattern, so what the
  // lossy encoding changes does not matter.
  Plain420() {
    const auto file = std::filesystem::path(testing::MediaDir()) / "plain420.mp4";
    const auto raw = std::filesystem::path(testing::MediaDir()) / "plain420.yuv";
    testing::MakeMedia({"-f", "lavfi", "-i", fmt::format("testsrc2=s={}x{}:r=25:d=1", kW, kH),
                        "-c:v", "libx264", "-crf", "10", "-pix_fmt", "yuv420p", file.string()});
    testing::MakeMedia(
        {"-i", file.string(), "-f", "rawvideo", "-pix_fmt", "yuv420p", raw.string()});
    std::ifstream in(raw, std::ios::binary);
    const std::vector<uint8_t> all{std::istreambuf_iterator<char>(in), {}};
    const size_t bytes = YUV420FrameBytes(kW, kH);
    // Cuts the raw stream into whole frames; a shorter rest at the end would be dropped.
    for (size_t at = 0; at + bytes <= all.size(); at += bytes)
      frames.emplace_back(all.begin() + std::ptrdiff_t(at),
                          all.begin() + std::ptrdiff_t(at + bytes));
  }
};

TEST(WholeFrame, APlainCutInto420IsItsSourcesOwnPlanesAndDrawnFromThem) {
  static const Plain420 plain;
  ASSERT_EQ(plain.frames.size(), 25u);
  Project p("", "", {testing::SourceOf("plain", "plain420.mp4", 25)});
  // The first clip shows source frames 10 to 15 and the second 2 to 7, so the cut jumps backwards
  // in the same file.
  const engine::Clip a = ClipOf("a", "v1", "plain", 0, 6, 10),
                     b = ClipOf("b", "v1", "plain", 6, 6, 2);
  auto comp = p.Make({a, b}, {.CPU = true});
  comp->Straight = render::OpaqueRGB24;
  comp->IntoYUV420 = true;
  std::vector<uint8_t> got(YUV420FrameBytes(kW, kH));
  for (int64_t f = 0; f < 12; ++f) {
    const engine::Clip& c = f < 6 ? a : b;
    // Record frame to source frame: at f = 7 the second clip gives 2 + 7 - 6 = 3.
    const std::vector<uint8_t>& want = plain.frames[size_t(c.in + f - c.at)];
    // Frame 8 has nowhere to go straight, so it is drawn from the planes.
    comp->Into = f == 8 ? std::span<uint8_t>() : std::span<uint8_t>(got);
    auto canvas = comp->Frame({}, f);
    ASSERT_TRUE(canvas) << canvas.error().message();
    if (f == 8) {
      // The mark must be back at -1 here, not left at 7 from the frame before.
      ASSERT_EQ(comp->IntoF, -1);
      text::Pic pic;
      YUV420ToPic(want, kW, kH, kBT709, pic);
      // The canvas has three floats a pixel and the picture four, so they are compared channel by
      // channel as rounded bytes, leaving alpha out.
      auto byte = [](float v) { return int(v * 255 + 0.5f); };
      for (size_t i = 0; i < size_t(kW) * kH; ++i)
        for (size_t k = 0; k < 3; ++k)
          ASSERT_EQ(byte((*canvas)[i * 3 + k]), byte(pic.P[i * 4 + k])) << i;
      continue;
    }
    ASSERT_EQ(comp->IntoF, f);
    ASSERT_EQ(got, want) << "frame " << f;
  }
}

TEST(WholeFrame, AnyOtherFrameIsDrawn) {
  const engine::Clip a = ClipOf("a", "v1", "src2", 0, 5);
  struct Case {
    // Printed with a failure, as all the cases run through one helper.
    const char* name;
    std::vector<engine::Clip> clips;
  };
  engine::Clip graded = a;
  graded.grade = engine::Grade{.exposure = 0.5};
  const std::vector<Case> cases = {
      {"not quite full-frame", {WithLayer(a, [](engine::Layer& l) { l.scale = 0.999; })}},
      {"a pixel over", {WithLayer(a, [](engine::Layer& l) { l.x = 1.0 / kW; })}},
      {"half-transparent", {WithLayer(a, [](engine::Layer& l) { l.opacity = 0.5; })}},
      {"cropped", {WithLayer(a, [](engine::Layer& l) { l.crop_l = 0.25; })}},
      {"screen-blended", {WithLayer(a, [](engine::Layer& l) { l.blend = "screen"; })}},
      {"graded", {graded}},
      {"over another clip", {ClipOf("r", "v1", "red", 0, 5), ClipOf("a", "v2", "src2", 0, 5)}},
      {"of see-through pixels", {ClipOf("h", "v1", "halfseen", 0, 5)}},
  };
  // None of the five frames may go straight, and each must still match the reference. Two of the
  // cases are close calls: a scale of 0.999, and a shift of 1 / kW, which is one pixel.
  for (const Case& c : cases) expectSameBytes(c.clips, 0, 5, 0, c.name);
}

}  // namespace
}  // namespace tulvo::picture
