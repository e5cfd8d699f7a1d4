#include "internal/server/picture/motion_pic.h"

#include <gtest/gtest.h>

#include "internal/deliver/hdr.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using testing::At;
using testing::ClipOf;
using testing::Project;

// Stands in for the motion renderer: a spec of three frames 32 × 36, and
// every drawn frame solid green.
struct Renderer {
  // Counts the calls for a spec and for drawing all frames, which Comp should make once a clip
  // rather than once a frame.
  int specs = 0, alls = 0;
  bool failSpec = false, dithers = false;
  std::vector<int64_t> drawn;     // frames drawn one by one
  std::vector<std::string> read;  // files read
  std::vector<int64_t> dithered;  // frames dithered

  // The callbacks hold this, so the Renderer must stay in place for as long as a Comp may draw
  // through the port. DitherPic stays empty unless dithers is set, which is how a renderer without
  // dithering looks to Comp.
  std::shared_ptr<const Motions> Port() {
    auto port = std::make_shared<Motions>(Motions{
        .MotionSpec = [this](const server::Server&, const engine::Timeline& t,
                             const engine::Motion& m, const std::string& clip, int64_t frames,
                             const std::string&) -> errs::Result<Mspec> {
          ++specs;
          if (failSpec) return errs::Error("the motion clip " + clip + " has no template");
          EXPECT_EQ(t.id, "t1");
          EXPECT_EQ(m.name, "wipe");
          EXPECT_EQ(frames, 10);
          // Three frames are fewer than the clip's ten, so later frames have to be held on the
          // last one.
          return Mspec{.W = 32, .H = 36, .Frames = 3, .Cache = "/motion/" + clip};
        },
        .MotionAll = [this](const server::Server&, std::stop_token, const Mspec&) -> errs::Status {
          ++alls;
          return {};
        },
        .MotionFrameFile = [this](const server::Server&, std::stop_token, const Mspec& s,
                                  int64_t i) -> errs::Result<std::string> {
          drawn.push_back(i);
          return FrameFile(s.Cache, i);
        },
        .MotionPicOf = [this](const std::string& path) -> errs::Result<text::Pic> {
          read.push_back(path);
          text::Pic p = text::NewPic(32, 36);
          for (size_t i = 0; i < p.P.size(); i += 4) p.P[i + 1] = p.P[i + 3] = 1;
          return p;
        },
    });
    // Marks the green it is given, so the test sees it came before the
    // mapping into PQ.
    if (dithers)
      port->DitherPic = [this](text::Pic& pic, int64_t f) {
        dithered.push_back(f);
        for (size_t i = 0; i < pic.P.size(); i += 4) pic.P[i + 1] = 0.5f;
      };
    return port;
  }
};

// Leaves every colour as it is.
class Unchanged : public colour::Transform {
 public:
  colour::RGB Apply(float r, float g, float b) const override { return {r, g, b}; }
};

// The clip starts at frame 0, so timeline frames and clip frames are the same number in these
// tests.
engine::Clip motionClip() {
  engine::Clip c = ClipOf("m", "v1", "", 0, 10);
  engine::Motion m;
  m.name = "wipe";
  c.motion = m;
  return c;
}

// Frame 5 is past the three drawn, so min(5, 3 − 1) = 2 is read. One spec and one drawing of all
// frames serve the three requests, and no frame is asked for singly.
TEST(MotionPic, DrawsEveryFrameOnceThenReadsThemKeptToWhatWasDrawn) {
  Project p;
  Renderer r;
  p.host.Near.Motions = r.Port();
  auto comp = p.Make({motionClip()});
  for (int64_t f : {0, 1, 5}) {
    auto drawn = comp->Frame({}, f);
    ASSERT_TRUE(drawn) << drawn.error().message();
    // Fitted by its own aspect into the middle of the frame.
    EXPECT_EQ(At(*drawn, 32, 18), (std::array<float, 3>{0, 1, 0}));
    // The page is 32 wide and 36 high and is not stretched to the frame's width, so a pixel near
    // the left edge stays black.
    EXPECT_EQ(At(*drawn, 4, 18), (std::array<float, 3>{0, 0, 0}));
  }
  EXPECT_EQ(r.specs, 1);
  EXPECT_EQ(r.alls, 1);
  EXPECT_TRUE(r.drawn.empty());
  EXPECT_EQ(r.read, (std::vector<std::string>{"/motion/m/000000.png", "/motion/m/000001.png",
                                              "/motion/m/000002.png"}));
}

// The spec is still kept between frames, but each frame is drawn when it is asked for. The frame
// number goes to the renderer unclamped here: 7 is passed on although the spec has three frames.
TEST(MotionPic, AFewFramesAreDrawnOneByOne) {
  Project p;
  Renderer r;
  p.host.Near.Motions = r.Port();
  auto comp = p.Make({motionClip()}, {.Few = true});
  ASSERT_TRUE(comp->Frame({}, 3));
  ASSERT_TRUE(comp->Frame({}, 7));
  EXPECT_EQ(r.specs, 1);
  EXPECT_EQ(r.alls, 0);
  EXPECT_EQ(r.drawn, (std::vector<int64_t>{3, 7}));
  EXPECT_EQ(r.read, (std::vector<std::string>{"/motion/m/000003.png", "/motion/m/000007.png"}));
}

TEST(MotionPic, AnHDRPictureGetsItDitheredAndInPQ) {
  Project p;
  Renderer r;
  r.dithers = true;
  p.host.Near.Motions = r.Port();
  auto comp = p.Make({motionClip()}, {.HDR = "pq"});
  for (int64_t f : {1, 2}) {
    auto drawn = comp->Frame({}, f);
    ASSERT_TRUE(drawn) << drawn.error().message();
    // The dither's 0.5 goes through the PQ mapping. Had the mapping come first, the dither would
    // have overwritten its result and green would be 0.5.
    const deliver::RGB want = deliver::SDRToPQ(0, 0.5f, 0);
    const std::array<float, 3> got = At(*drawn, 32, 18);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << k;
  }
  EXPECT_EQ(r.dithered, (std::vector<int64_t>{1, 2}));
}

// Halves every colour.
class Halved : public colour::Transform {
 public:
  colour::RGB Apply(float r, float g, float b) const override { return {r / 2, g / 2, b / 2}; }
};

// Green 1 halved by the inverse gives 0.5; in HDR the dither makes it 0.5 first and the inverse
// then 0.25. The dither is offered in both cases, but the SDR one must not call it.
TEST(MotionPic, AnAcesProjectBringsItInThroughTheViewsInverse) {
  auto same = [](const std::string&) -> errs::Result<TransformPtr> {
    return TransformPtr(std::make_shared<Unchanged>());
  };
  std::vector<std::string> back;
  auto halve = [&](const std::string& view) -> errs::Result<TransformPtr> {
    back.push_back(view);
    return TransformPtr(std::make_shared<Halved>());
  };
  struct Case {
    const char* name;
    CompOpts o;
    float green;  // the canvas's, the output transform leaving it as it is
    std::string inverse;
    size_t dithered;
  };
  const std::vector<Case> cases = {
      {"an SDR view", {.View = "p3d65"}, 0.5f, "p3d65", 0},
      // Dithered, then through Rec.709's inverse: the HDR view maps it into PQ.
      {"an HDR picture", {.HDR = "pq"}, 0.25f, "rec709", 1},
  };
  for (const Case& k : cases) {
    Project aces("acescct");
    Renderer r;
    r.dithers = true;
    aces.host.Near.Motions = r.Port();
    // The lambda fills this list by reference for every case, so it is emptied before each. One
    // entry afterwards shows that the inverse was fetched once.
    back.clear();
    auto comp =
        aces.Make({motionClip()}, k.o, {.ToWorking = same, .ToView = same, .FromView = halve});
    auto drawn = comp->Frame({}, 1);
    ASSERT_TRUE(drawn) << k.name << ": " << drawn.error().message();
    EXPECT_EQ(At(*drawn, 32, 18), (std::array<float, 3>{0, k.green, 0})) << k.name;
    EXPECT_EQ(back, std::vector<std::string>{k.inverse}) << k.name;
    EXPECT_EQ(r.dithered.size(), k.dithered) << k.name;
  }

  // Without a view's inverse it is not drawn.
  Project aces("acescct");
  Renderer r;
  aces.host.Near.Motions = r.Port();
  auto refused = aces.Make({motionClip()}, {}, {.ToWorking = same, .ToView = same})->Frame({}, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "picture: clip m: a motion graphic in an ACES picture is not drawn here yet");
}

// A spec is stored only after it succeeded, so the second frame asks again instead of finding an
// empty one.
TEST(MotionPic, Errors) {
  Project p;
  Renderer r;
  r.failSpec = true;
  p.host.Near.Motions = r.Port();
  auto comp = p.Make({motionClip()});
  for (int64_t f : {1, 2}) {
    auto drawn = comp->Frame({}, f);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error().message(), "the motion clip m has no template");
  }
  EXPECT_EQ(r.specs, 2) << "a failed spec is asked for again";
  EXPECT_EQ(r.alls, 0);

  // No dither is set, and that is checked before the spec is asked for, so this message appears
  // although the spec would fail too.
  auto hdr = p.Make({motionClip()}, {.HDR = "pq"})->Frame({}, 1);
  ASSERT_FALSE(hdr);
  EXPECT_EQ(hdr.error().message(),
            "picture: clip m: a motion graphic in an HDR picture is not drawn here yet");

  p.host.Near.Motions = nullptr;
  auto none = p.Make({motionClip()})->Frame({}, 1);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "picture: clip m: a motion graphic is not drawn here yet");
}

}  // namespace
}  // namespace tulvo::picture
