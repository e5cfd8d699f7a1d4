// Motion clips drawn by the real renderer in Chromium, as the compositor
// and the page see them, and the inputs drawn for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/hash.h"
#include "internal/server/motiondraw/motion_draw_fixture_test.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/port.h"

namespace tulvo::motiondraw {
namespace {

namespace fs = std::filesystem;

const std::string script =
    std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/script/motion.mjs";

// Reads the whole file as bytes. One that can't be opened gives an empty string, so a caller
// comparing two files checks first that they exist.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

::testing::AssertionResult near(const unsigned char* px, int r, int g, int b) {
  // Each channel may be off by 24, as the JPEG coding shifts colours: for pure blue, a blue of 231
  // passes and 230 does not.
  if (std::abs(px[0] - r) <= 24 && std::abs(px[1] - g) <= 24 && std::abs(px[2] - b) <= 24)
    return ::testing::AssertionSuccess();
  // The casts print the channels as numbers; an unsigned char would print as a character.
  return ::testing::AssertionFailure() << "(" << int(px[0]) << ", " << int(px[1]) << ", "
                                       << int(px[2]) << ") is not (" << r << ", " << g << ", " << b
                                       << ")";
}

// A 64 × 36 timeline of solid blue on V1.
struct Frames : testing::DrawFixture {
  std::string tl;
  void SetUp() override {
    DrawFixture::SetUp();
    // A fatal assertion in the base's SetUp returns only from that function, so this one has to
    // look for it and stop too.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(fs::exists(fs::path(script).parent_path() / "node_modules/playwright-core"))
        << "the renderer's packages are installed beside it";
    h.MotionScript = script;
    h.Chrome = "/usr/bin/chromium";
    h.Near.Motions = Port();
    // Two seconds at 25 frames a second make the 50 frames given for each source. Blue is flat, so
    // what is drawn over it is easy to tell; the bars change from frame to frame.
    add({source("blue", "blue",
                media("blue.mkv", "-f lavfi -i color=blue:s=64x36:r=25:d=2 -c:v ffv1"), 50, 25),
         source("bars", "bars",
                media("bars.mkv", "-f lavfi -i testsrc2=s=64x36:r=25:d=2 -c:v ffv1"), 50, 25)});
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    edit({projects::testing::put("blue", 0)});
  }
  void edit(std::vector<engine::Op> ops) {
    engine::Request r;
    r.ops = std::move(ops);
    // An edit can fail in two ways: no result at all, or a result whose status isn't ok. The
    // message is taken from whichever happened.
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok)
        << (landed ? landed->error : landed.error().message());
  }
  engine::Op op(const nlohmann::json& j) {
    engine::Op o;
    EXPECT_TRUE(jsonform::fromJSON(j.dump(), o)) << j.dump();
    return o;
  }
};

TEST_F(Frames, AMotionClipIsDrawnOverTheVideoWhichShowsWhereItIsClear) {
  const std::string name = composition("box", testing::boxPage("#f00"));
  edit({op({{"op", "motion_clip"}, {"motion", {{"name", name}}}, {"at", 0}, {"len", 3}, {"track", "V2"}})});
  // A width of 448 is seven times the timeline's 64, so the picture is 448 × 252 and the box
  // starts at (224, 126). Of the points below, (20, 20) and (400, 20) lie outside it and (400,
  // 220) inside.
  auto got = get("/api/frame?tl=" + tl + "&at=1&w=448");
  ASSERT_EQ(got.result_int(), 200) << got.body();
  projects::testing::Decoded pic = projects::testing::decodeJPEG(got.body());
  ASSERT_EQ(pic.w, 448);
  EXPECT_TRUE(near(pic.at(20, 20), 0, 0, 255)) << "the video shows through the clear page";
  EXPECT_TRUE(near(pic.at(400, 220), 255, 0, 0)) << "the composition's box is drawn";
  EXPECT_TRUE(near(pic.at(400, 20), 0, 0, 255));

  const engine::Clip& clip = e->Get(tl)->timeline->clips.back();
  ASSERT_TRUE(clip.motion);
  // Built from the clip's own motion, id and length, so that its cache is the one the request
  // above has already filled with frame 1.
  auto spec = MotionSpec(p->View, *e->Get(tl)->timeline, *clip.motion, clip.id, clip.len, "");
  ASSERT_TRUE(spec) << spec.error().message();
  EXPECT_TRUE(fs::exists(motion::Frame(spec->Cache, 1)));
  // All frames at once: the rest are drawn and the call joins nothing new.
  ASSERT_TRUE(MotionAll(p->View, {}, *spec));
  EXPECT_TRUE(motionComplete(*spec));
  // The notes are written as the run that drew the frames ends.
  WaitRuns();
  EXPECT_TRUE(fs::exists(spec->Cache + "/render.json"));
  // The clip is 3 frames long, so its frames are 0 to 2: asking for 1000 gives frame 2, and -5
  // gives frame 0.
  auto far = MotionFrameFile(p->View, {}, *spec, 1000);
  ASSERT_TRUE(far) << far.error().message();
  EXPECT_EQ(*far, motion::Frame(spec->Cache, 2));
  EXPECT_EQ(*MotionFrameFile(p->View, {}, *spec, -5), motion::Frame(spec->Cache, 0));
}

TEST_F(Frames, ARendererThatCannotRunFailsEveryWaiterWithItsError) {
  // Replaces the script that SetUp chose with a path where there is none, so every run of the
  // renderer fails.
  h.MotionScript = tmp / "missing.mjs";
  const std::string name = composition("box", testing::boxPage("#0f0"));
  auto spec = MotionSpec(p->View, *e->Get(tl)->timeline, engine::Motion{.name = name}, "", 20, "");
  ASSERT_TRUE(spec) << spec.error().message();
  auto all = MotionAll(p->View, {}, *spec);
  ASSERT_FALSE(all);
  // Asks for a single frame after the call for all of them has failed; both must report the same
  // error.
  auto one = MotionFrameFile(p->View, {}, *spec, 15);
  ASSERT_FALSE(one);
  EXPECT_EQ(one.error().message(), all.error().message());
  std::stop_source stopped;
  stopped.request_stop();
  // The stop was asked before the call, so the answer is cancelled and not the renderer's error.
  auto gone = MotionFrameFile(p->View, stopped.get_token(), *spec, 3);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().kind(), errs::Kind::cancelled);
}

TEST_F(Frames, AClipInputShorterThanTheMotionHoldsItsLastFrame) {
  // Only 4 frames of bars are laid, while the motion below is 10 long: input frames 0 to 3 are the
  // clip's own and 4 to 9 must repeat frame 3.
  edit({op({{"op", "overwrite"}, {"src", "bars"}, {"at", 60}, {"len", 4}, {"v", "V1"}, {"a", "-"}})});
  auto t = e->Get(tl)->timeline;
  const engine::Clip& bars = t->clips.back();
  const std::string name = composition("box", testing::boxPage("#f00"));
  // The input refers to the clip by its id, under the name that the spec's inputs are then looked
  // up by.
  engine::Motion m{.name = name, .inputs = {{"host", bars.id}}};
  auto spec = MotionSpec(p->View, *t, m, "", 10, "");
  ASSERT_TRUE(spec) << spec.error().message();
  const Minput& in = spec->Inputs.at("host");
  ASSERT_TRUE(motionInputs(p->View, {}, *spec));
  EXPECT_TRUE(fs::exists(in.Dir + "/done"));
  for (int64_t f = 0; f < 10; f++) EXPECT_TRUE(fs::exists(motion::Frame(in.Dir, f))) << f;
  const std::string last = slurp(motion::Frame(in.Dir, 3));
  // Frames 2 and 3 must differ, or the equal frames checked next would prove nothing about which
  // one is held.
  EXPECT_NE(slurp(motion::Frame(in.Dir, 2)), last) << "the bars move";
  for (int64_t f = 4; f < 10; f++) EXPECT_EQ(slurp(motion::Frame(in.Dir, f)), last) << f;
  // A folder that is done is not drawn again.
  fs::remove(motion::Frame(in.Dir, 9));
  // The done file is still there though frame 9 is gone. The call succeeds and the frame stays
  // missing, which shows that the mark decides and not a look at each frame.
  ASSERT_TRUE(motionInputs(p->View, {}, *spec));
  EXPECT_FALSE(fs::exists(motion::Frame(in.Dir, 9)));
}

}  // namespace
}  // namespace tulvo::motiondraw
