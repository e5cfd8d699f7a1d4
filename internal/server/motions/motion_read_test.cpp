// Movement read from real FFmpeg pictures of lavfi sources, and the
// reading's windows over kept steps.
#include "internal/server/motions/motion_read.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "internal/engine/session/engine.h"
#include "internal/osproc/look_path.h"
#include "internal/osproc/run.h"
#include "internal/server/motions/flow_of.h"
#include "internal/testdir/noted_program.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motions {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A project at 25 frames a second whose sources are files in its folder,
// made with FFmpeg's lavfi sources.
struct MotionRead : ::testing::Test {
  testdir::TempDir dir{"tulvo-motions"};
  server::Host host;
  std::shared_ptr<server::Proj> proj = std::make_shared<server::Proj>();
  std::shared_ptr<engine::Engine> eng;

  // Each pair is a source's id and its plate file. An empty file leaves the source without media,
  // which the test of a missing plate relies on. Every source claims 100 frames whatever its file
  // holds; the reading takes its length from the steps instead.
  void open(const std::vector<std::pair<std::string, std::string>>& sources) {
    engine::Project p;
    p.id = "p1";
    p.name = "Moves";
    p.fps = 25;
    p.w = 640;
    p.h = 360;
    for (const auto& [id, file] : sources) {
      engine::Source s;
      s.id = s.name = id;
      s.fps = 25;
      s.w = 640;
      s.h = 360;
      s.frames = 100;
      if (!file.empty()) s.media = {{"plate", "video", "", 0, file}};
      p.sources.push_back(std::move(s));
    }
    auto e = engine::Engine::Open(std::move(p), {}, dir.path);
    // Thrown because an ASSERT would leave only this helper, and the test would run on without an
    // engine.
    if (!e) throw std::runtime_error(e.error().message());
    eng = std::shared_ptr<engine::Engine>(std::move(*e));
    proj->Eng.store(eng);
  }
  void TearDown() override {
    if (eng) eng->Close();
  }
  server::Server srv() { return {&host, proj.get()}; }

  // Renders a lavfi graph to a file in the project's folder and returns its path. The -t matters:
  // the pan's graph loops one picture without end, so nothing else would stop FFmpeg. A failed run
  // is reported here with FFmpeg's output, and the path is still returned.
  std::string make(const std::string& name, const std::string& graph, double seconds) {
    const std::string path = (fs::path(dir.path) / name).string();
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", graph, "-t", std::to_string(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path});
    EXPECT_TRUE(ran.status) << ran.status.error().message() << ": " << ran.output;
    return path;
  }
  // Has to match the path flowOf builds from the project's folder, or kept steps would not be
  // found.
  std::string flowFile(const std::string& id) { return dir / ("cache/" + id + "/flow.json"); }
  // Puts steps where flowOf looks before it measures, so a test can choose each step's values and
  // the reading runs no FFmpeg over the source.
  void keep(const std::string& id, const std::vector<project::FlowStep>& steps) {
    fs::create_directories(fs::path(flowFile(id)).parent_path());
    std::ofstream(flowFile(id)) << jsonform::toJSON(steps);
  }
};

// A crop window runs right across one held picture, so what it shows runs
// left; the second film is two different pictures joined.
TEST_F(MotionRead, ReadsAPanAsMovementAndAJoinAsACut) {
  open(
      {{"pan",
        make("pan.mp4",
             "testsrc2=size=1280x720:rate=25,loop=loop=-1:size=1,crop=640:360:x='t*200':y=180", 3)},
       {"joined", make("joined.mp4",
                       "testsrc2=size=640x360:rate=25:duration=2[a];"
                       "color=c=white:size=640x360:rate=25:duration=2[b];[a][b]concat=n=2:v=1",
                       4)}});

  // The zeros ask for the defaults: from the start, to the end, and up to 24 highlights.
  auto pan = motions::MotionRead(srv(), "pan", 0, 0, 0, 25);
  ASSERT_TRUE(pan) << pan.error().message();
  EXPECT_EQ((*pan)["cuts"], json::array());
  ASSERT_FALSE((*pan)["highlights"].empty()) << pan->dump();
  EXPECT_THAT((*pan)["highlights"][0]["how"].get<std::string>(), StartsWith("moving left"));
  for (const json& half : (*pan)["steps"]) {
    // The last half second may hold the end of the source alone.
    if (half["at"].get<int64_t>() >= 70) continue;
    // The crop moves 200 pixels a second over a width of 640, so the picture runs left at about
    // 200 / 640 = 0.31 widths a second; -0.2 leaves room for measuring error.
    EXPECT_LT(half["x"].get<double>(), -0.2) << half.dump();
    EXPECT_NEAR(half["y"].get<double>(), 0, 0.05) << half.dump();
  }

  auto joined = motions::MotionRead(srv(), "joined", 0, 0, 0, 25);
  ASSERT_TRUE(joined) << joined.error().message();
  const json& cuts = (*joined)["cuts"];
  ASSERT_EQ(cuts.size(), 1u) << joined->dump();
  // The join is at 2 s, frame 50. One step is 2.5 frames at this rate, so 3 allows the cut to land
  // one step to either side.
  EXPECT_NEAR(cuts[0].get<double>(), 50, 3);
  for (const json& h : (*joined)["highlights"])
    EXPECT_FALSE(h["at"].get<int64_t>() <= cuts[0] && cuts[0] < h["to"].get<int64_t>())
        << "a window over the cut is no highlight: " << h.dump();
}

TEST_F(MotionRead, MeasuresOnceAndAgainOnlyWhenTheKeptFileDoesNotRead) {
  open({{"pan",
         make("pan.mp4",
              "testsrc2=size=1280x720:rate=25,loop=loop=-1:size=1,crop=640:360:x='t*200':y=180",
              2)}});
  // Set up after the film is made, so that FFmpeg run is not among those counted below.
  testdir::NotedProgram ffmpeg(dir.path, "ffmpeg", osproc::LookPath("ffmpeg"));

  auto first = flowOf(srv(), "pan");
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->size(), 19u);  // 20 samples in 2 s
  ASSERT_TRUE(fs::exists(flowFile("pan")));
  EXPECT_EQ((fs::status(flowFile("pan")).permissions() & fs::perms::all), fs::perms(0644));
  auto again = flowOf(srv(), "pan");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // Two calls but one run: the second was answered from flow.json.
  EXPECT_EQ(ffmpeg.Runs().size(), 1u);

  // Each text fails a different check in kept: it does not parse, the array is empty, a step lacks
  // DY, the top level is no array. Each measuring writes a good file again, so every round begins
  // with one damage alone.
  for (const char* damaged : {"not json", "[]", R"([{"DX":1}])", R"({"DX":1})"}) {
    std::ofstream(flowFile("pan")) << damaged;
    auto measured = flowOf(srv(), "pan");
    ASSERT_TRUE(measured) << measured.error().message();
    EXPECT_EQ(*measured, *first) << damaged;
  }
  // The first measuring and one for each of the four damaged files.
  EXPECT_EQ(ffmpeg.Runs().size(), 5u);
  std::ifstream in(flowFile("pan"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), jsonform::toJSON(*first));
}

TEST_F(MotionRead, ASourceWithoutAPictureOrThatFFmpegCannotReadFails) {
  std::ofstream(dir / "broken.mp4") << "no film";
  // The two fail at different points: bare when its plate is looked up, before FFmpeg is started,
  // and broken when FFmpeg cannot read the file.
  open({{"bare", ""}, {"broken", dir / "broken.mp4"}});
  auto bare = motions::MotionRead(srv(), "bare", 0, 0, 0, 25);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().message(), "bare has no plate");
  auto broken = motions::MotionRead(srv(), "broken", 0, 0, 0, 25);
  ASSERT_FALSE(broken);
  EXPECT_THAT(broken.error().message(), StartsWith("broken could not be read: "));
  // flowOf returns the error before it writes, so a failed run leaves nothing that a later call
  // could take for kept steps.
  EXPECT_FALSE(fs::exists(flowFile("broken")));
}

// Steps kept as a 10 s source's would be: the range, the half seconds and
// the spacing of highlights come from them alone.
TEST_F(MotionRead, ReadsTheRangeInHalfSecondsAtTheCallersRate) {
  open({{"cam", dir / "cam.mp4"}});
  std::ofstream(dir / "cam.mp4") << "never read: its steps are kept";
  std::vector<project::FlowStep> steps(99);
  // Runs to step 40 inclusive, the last step of the range read below.
  for (int i = 20; i <= 40; ++i) steps[size_t(i)].DX = 0.5f;
  steps[27].Cut = true;
  steps[27].Rest = 60;
  keep("cam", steps);

  // Frames 50 to 100 at 25 fps become steps 20 up to, not including, 41: 50 × 10 / 25 = 20, and
  // 100 × 10 / 25 = 40 plus one, so that the step `to` falls in is counted.
  auto r = motions::MotionRead(srv(), "cam", 50, 100, 0, 25);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)["from"], 50);
  // The end is given back from the step, not from the argument: 41 × 2.5 = 102.5, rounded up to
  // 103.
  EXPECT_EQ((*r)["to"], 103);
  EXPECT_EQ((*r)["cuts"], json::array({68}));  // step 27 at 2.7 s, listed once
  std::vector<int64_t> at;
  for (const json& half : (*r)["steps"]) at.push_back(half["at"]);
  // The half seconds start at steps 20, 25, 30, 35 and 40; 62.5 and 87.5 round up. The last holds
  // step 40 alone.
  EXPECT_THAT(at, ElementsAre(50, 63, 75, 88, 100));
  // The half second holding the cut is read without it.
  EXPECT_EQ((*r)["steps"][1]["x"], 0.5);
  // The Rest of 60 stands on the cut step alone. Were it counted, the action would be 60 / 5 / 25
  // = 0.48.
  EXPECT_EQ((*r)["steps"][1]["action"], 0);
  // Windows 20–29 and 25–34 hold the cut; 30–39 and 35–40 do not.
  ASSERT_EQ((*r)["highlights"].size(), 1u) << r->dump();
  // The windows at steps 30, 35 and 40 all score 0.5. The stable sort leaves the earliest first,
  // and the other two start less than 30 steps after it, so they are dropped.
  EXPECT_EQ((*r)["highlights"][0],
            (json{{"at", 75}, {"to", 100}, {"score", 0.5}, {"how", "moving right"}}));
  EXPECT_THAT((*r)["note"].get<std::string>(), HasSubstr("at 10 frames a second"));

  auto whole = motions::MotionRead(srv(), "cam", 0, 0, 0, 25);
  ASSERT_TRUE(whole);
  // 99 × 2.5 = 247.5, rounded up.
  EXPECT_EQ((*whole)["to"], 248);  // 99 steps
  // 99 steps in strides of 5 make 19 full half seconds and one of 4 steps.
  EXPECT_EQ((*whole)["steps"].size(), 20u);
}

TEST_F(MotionRead, HighlightsStandThreeSecondsApartStrongestFirstUpToTop) {
  open({{"cam", dir / "cam.mp4"}});
  std::ofstream(dir / "cam.mp4") << "kept";
  // Bursts of movement at 1 s, 3.5 s (2.5 s on: dropped), 6.5 s and 9.5 s,
  // fastest first; 700 steps put the range over a minute.
  std::vector<project::FlowStep> steps(700);
  // A burst is ten steps, as long as a window, and starts on a multiple of the stride of 5. So one
  // window covers it exactly and scores its full speed, while the windows half over it score less.
  auto burst = [&](int at, float dx) {
    for (int i = at; i < at + 10; ++i) steps[size_t(i)].DX = dx;
  };
  burst(10, 4);
  burst(35, 3);
  burst(65, 2);
  burst(95, 1);
  keep("cam", steps);

  // At a rate of 10 a frame is one step, so the positions below are step numbers.
  auto all = motions::MotionRead(srv(), "cam", 0, 0, 0, 10);
  ASSERT_TRUE(all) << all.error().message();
  // 700 steps are 70 s, over the 60 s up to which half seconds are listed.
  EXPECT_FALSE(all->contains("steps"));
  std::vector<int64_t> at;
  for (const json& h : (*all)["highlights"]) at.push_back(h["at"]);
  ASSERT_GE(at.size(), 3u);
  // 35 is 25 steps after 10 and falls out. 95 is exactly 30 after 65 and stays, since only a
  // smaller distance counts as near.
  EXPECT_THAT(std::vector<int64_t>(at.begin(), at.begin() + 3), ElementsAre(10, 65, 95));
  EXPECT_EQ((*all)["highlights"][0]["score"], 4);
  EXPECT_LE(at.size(), 24u);

  auto three = motions::MotionRead(srv(), "cam", 0, 0, 2, 10);
  ASSERT_TRUE(three);
  // The burst at step 95 would still fit, but top ends the list at two.
  EXPECT_EQ((*three)["highlights"].size(), 2u);
}

}  // namespace
}  // namespace tulvo::motions
