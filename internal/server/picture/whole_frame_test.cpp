#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "internal/engine/model/clips.h"
#include "internal/render/pixels.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using testing::ClipOf;
using testing::kH;
using testing::kW;
using testing::Project;
using testing::WithLayer;

// A picture whose pixels are half seen, made once beside the shared media.
engine::Source halfSeen() {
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
  Project p("", "", {halfSeen()});
  auto drawn = p.Make(clips, {.CPU = true});
  auto packed = p.Make(clips, {.CPU = true});
  std::vector<uint8_t> want(size_t(kW) * kH * 3), got(want.size());
  packed->Straight = render::OpaqueRGB24;
  packed->Into = got;
  int whole = 0;
  for (int64_t f = from; f < to; ++f) {
    auto a = drawn->Frame({}, f);
    ASSERT_TRUE(a) << name << ": " << a.error().message();
    ASSERT_EQ(drawn->IntoF, -1) << name;
    render::RGB24(*a, want);
    got.assign(got.size(), 0);
    auto b = packed->Frame({}, f);
    ASSERT_TRUE(b) << name << ": " << b.error().message();
    if (packed->IntoF == f)
      ++whole;
    else
      render::RGB24(*b, got);
    ASSERT_EQ(want, got) << name << " at frame " << f;
  }
  EXPECT_EQ(whole, wantWhole) << name;
}

TEST(WholeFrame, AStraightCutIsPackedFromItsPictureAsDrawingWouldPackIt) {
  const engine::Clip a = ClipOf("a", "v1", "src2", 0, 6), b = ClipOf("b", "v1", "src2", 6, 6, 20);
  // Each clip's first frame is drawn, which starts its decoder.
  expectSameBytes({a, b}, 0, 12, 10, "two cuts");
  engine::Clip fading = a;
  fading.fade_in = 3;
  expectSameBytes({fading}, 0, 6, 3, "fading in");
}

TEST(WholeFrame, AnyOtherFrameIsDrawn) {
  const engine::Clip a = ClipOf("a", "v1", "src2", 0, 5);
  struct Case {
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
  for (const Case& c : cases) expectSameBytes(c.clips, 0, 5, 0, c.name);
}

}  // namespace
}  // namespace tulvo::picture
