/*
 * Runs the motion readings on a short film made with ffmpeg, so the tests need that program to be
 * installed. The film's motion is known, which lets the tests say how many points must come back
 * and roughly how many must be lost. Other tests check the exact refusal texts, and one calls a
 * runner directly to pass arguments of the wrong kind.
 */
#include "internal/server/oprun/track_runners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <vector>

#include "internal/osproc/run.h"
#include "internal/server/oprun/landing_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/oprun/tracker.h"

namespace tulvo::oprun {
namespace {

using testing::json;

// A project over 50 frames of the test picture sliding left out of view,
// and a source without media.
struct TrackOps : testing::Landing {
  // Starts from the host fixture and not from Landing's own SetUp, because the project here is
  // built over the film. The members the helpers rely on (p, e, tl and srv) are therefore filled
  // in by hand below.
  void SetUp() override {
    server::testing::HostFixture::SetUp();
    StartUp();
    const std::string still = tmp / "still.png";
    const std::string film = tmp / "leaving.mkv";
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=960x540", "-frames:v", "1", still});
    // The crop window moves 12 pixels right a frame, so the picture slides left. At the last
    // frame, n = 49, it starts at 888 and ends at 1528, still inside the padded 1700. The still
    // ends at 960, so only 72 columns of it are left in view by then.
    ffmpeg({"-loop", "1", "-framerate", "25", "-i", still, "-vf",
            "format=rgb24,pad=1700:540,crop=640:360:x='300+12*n':y=150:exact=1", "-frames:v", "50",
            "-c:v", "ffv1", "-pix_fmt", "yuv420p", film});
    engine::Project record = server::testing::recordOf("p1", "Track");
    engine::Source s;
    s.id = s.name = "s1";
    s.frames = 50;
    s.fps = 25;
    s.w = 640;
    s.h = 360;
    s.media = {{"plate", "video", "", 0, film}};
    engine::Source bare;
    bare.id = bare.name = "bare";
    record.sources = {s, bare};
    server::testing::writeProject(tmp / "proj", record);
    auto opened = server::openProjectForce(h, tmp / "proj", false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    e = p->Eng.load();
    tl = p->View.CurrentTimeline();
    srv = serveGuarded();
  }
  static void ffmpeg(std::vector<std::string> args) {
    // These go in front of the caller's arguments so that the output path stays last.
    args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
    auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
    ASSERT_TRUE(ran.status) << ran.output;
  }
};

TEST_F(TrackOps, ARegionCountsThePointsItLost) {
  // The box is centred on pixel 390, 250 and covers 320 to 460 across. At 12 pixels a frame its
  // right edge passes the left side of the picture by frame 39 (460 - 468 = -8), so it is wholly
  // out of view for the last 11 frames.
  json env = op("track.region", {{"src", "s1"},
                                 {"from", 0},
                                 {"to", 49},
                                 {"x", 390.0 / 640},
                                 {"y", 250.0 / 360},
                                 {"w", 140.0 / 640},
                                 {"h", 100.0 / 360}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& path = env["result"]["path"];
  // Both ends count, so 0 to 49 is 50 points.
  ASSERT_EQ(path.size(), 50u);
  EXPECT_EQ(path[0]["in"], 0);
  const auto lost = std::count_if(path.begin(), path.end(),
                                  [](const json& p) { return p.value("conf", 0.0) == 0; });
  // The bound sits below those 11 frames to leave room for the tracker to lose the region a little
  // later, and the upper bound makes sure it held on at first.
  EXPECT_GE(lost, 8);
  EXPECT_LT(lost, 50);
  EXPECT_EQ(env["result"]["lost"], lost);
  EXPECT_EQ(env["result"]["src"], "s1");
  EXPECT_EQ(env["note"],
            "x and y are the region's middle, -0.5 to 0.5 across the source picture; s and rot its "
            "size and turn against frame at; corners 0 to 1. Pass path to track.apply.");
}

// Corners are eight numbers whatever an unchecked caller sent: an entry
// that is not one counts as 0, so the region is still four corners.
TEST_F(TrackOps, CornersCountEveryEntry) {
  // Calls the runner from the table instead of going through op, so the text entry reaches it as
  // it is.
  server::OpCall call{.Srv = p->View, .Tl = tl};
  call.Args = json{{"src", "s1"},
                   {"mode", "planar"},
                   {"from", 0},
                   {"to", 4},
                   {"corners", {0.45, 0.6, 0.9, 0.6, 0.9, 0.05, 0.45, "edge"}}}
                  .get<registry::Args>();
  auto r = server::OpRunners().at("track.region")(call);
  ASSERT_TRUE(r) << r.error().message();
  ASSERT_EQ(r->Result["path"].size(), 5u);
  // Index 7 is the y of the fourth corner, where "edge" stood. The first point is the region as
  // asked for, before any motion.
  EXPECT_EQ(r->Result["path"][0]["corners"][7], 0);
}

// The reads are bounded in frames, and a track back from at in the frames
// it holds; both refuse before reading.
TEST_F(TrackOps, ReadingsRefuseWhatTheyCannotRead) {
  // Adds a valid region, so that the refusal can only come from the frame limits.
  auto boxed = [](json args) {
    args.update({{"src", "s1"}, {"x", 0.5}, {"y", 0.5}, {"w", 0.2}, {"h", 0.2}});
    return args;
  };
  // The counts in the messages include both ends: 10 to 40000 is 39991 frames. The last case has
  // no region either, yet is refused for its range, because the range is checked first.
  struct Case {
    std::string op;
    json args;
    std::string error;
  } cases[] = {
      {"track.region", {{"src", "nope"}, {"from", 0}, {"to", 5}}, "no source nope"},
      {"track.shake", {{"src", "bare"}, {"from", 0}, {"to", 5}}, "bare has no picture"},
      {"track.subject", {{"src", "bare"}}, "bare has no picture"},
      {"track.region", boxed({{"from", 0}, {"to", 20000}}),
       "a track reads at most 18000 frames: from 0 to 20000 is 20001"},
      {"track.region", boxed({{"from", 0}, {"at", 3000}, {"to", 3001}}),
       "tracking back from at 3000 to from 0 holds 3001 frames, more than 512 MB of them: choose "
       "at nearer to from"},
      {"track.shake",
       {{"src", "s1"}, {"from", 10}, {"to", 40000}},
       "stabilising reads at most 18000 frames: from 10 to 40000 is 39991"},
      {"track.region", {{"src", "s1"}, {"from", 5}, {"to", 5}}, "to must be after from"},
  };
  for (const auto& c : cases) {
    json env = op(c.op, c.args);
    EXPECT_EQ(env["status"], "error") << c.op << " " << c.args.dump();
    EXPECT_EQ(env.value("error", ""), c.error) << c.op << " " << c.args.dump();
  }
  // The hint travels in a field of its own, next to the error text.
  EXPECT_EQ(op("track.region", {{"src", "nope"}, {"from", 0}, {"to", 5}}).value("hint", ""),
            "inspect what=sources lists them");
}

TEST_F(TrackOps, TheShakeAndTheSubjectAnswerTheirPaths) {
  json shake = op("track.shake", {{"src", "s1"}, {"from", 0}, {"to", 24}, {"smooth", 0.5}});
  ASSERT_EQ(shake["status"], "ok") << shake.dump();
  EXPECT_EQ(shake["result"]["src"], "s1");
  EXPECT_EQ(shake["result"]["path"].size(), 25u);
  EXPECT_EQ(shake["note"], "Pass path to track.stabilize.");

  json subject = op("track.subject", {{"src", "s1"}, {"from", 0}, {"to", 49}});
  ASSERT_EQ(subject["status"], "ok") << subject.dump();
  const json& path = subject["result"]["path"];
  // From two points up the runner divides by the number of points, which is what the sum below
  // does too.
  ASSERT_GE(path.size(), 2u);
  for (const char* key : {"in", "x", "y", "w", "h", "seen"})
    EXPECT_TRUE(path[0].contains(key)) << key;
  const auto seen =
      std::count_if(path.begin(), path.end(), [](const json& p) { return p["seen"] > 0; });
  // Repeats the runner's whole-number division, so both sides are cut down alike and not rounded.
  EXPECT_DOUBLE_EQ(subject["result"]["seen"].get<double>(),
                   double(100 * seen / int64_t(path.size())) / 100);
  EXPECT_EQ(subject["note"],
            "x and y are the subject's middle, -0.5 to 0.5 across the source picture; seen is 0 "
            "where it was filled in. A reading, not a fact: check a few frames. Pass path to "
            "track.follow.");
}

}  // namespace
}  // namespace tulvo::oprun
