/*
 * Runs the media ops end to end: ffmpeg makes small clips and frames in the temporary folder, the
 * ops go through runOp on an open project, and the checks read the answer, the import queue and
 * the project's sources. ffmpeg and ffprobe must therefore be on the machine. The refusal tests
 * also check that nothing was left behind, be it a queued import, a folder or a removed source.
 * Exact messages are compared, so rewording one in the runners means changing it here too.
 */
#include "internal/server/oprun/media_imports.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/run.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/projects/import_waits.h"
#include "internal/server/projects/imports.h"
#include "internal/server/services.h"

namespace tulvo::oprun {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// FFmpeg makes the fixture files; a failure fails the test that asked.
void ffmpeg(std::vector<std::string> args) {
  // Put in front because they are global options. -nostdin keeps ffmpeg from reading the terminal
  // and -y from stopping at a file that exists.
  args.insert(args.begin(), {"-v", "error", "-y", "-nostdin"});
  auto ran = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "ffmpeg", args);
  // A failed ASSERT leaves only this helper: the test is marked as failed but its body goes on.
  ASSERT_TRUE(ran.status) << ran.output;
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. Output that isn't
// JSON becomes a discarded value instead of an exception.
json probe(const std::string& path) {
  auto ran = osproc::Output(std::stop_token(), osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-show_streams", "-of", "json", "file:" + path});
  EXPECT_TRUE(ran.status) << path;
  return json::parse(ran.output, nullptr, false);
}

// A real project on a real host, the ops run as the op route runs them.
struct MediaOps : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  void SetUp() override {
    // Assigned first, so that it is in place before the base SetUp and StartUp run.
    h.Near.MakeServices = server::MakeServices;
    HostFixture::SetUp();
    StartUp();
    p = open("proj", "p1", "Demo");
    ASSERT_TRUE(p);
  }
  // Works on whatever project p holds at the time, so a test can point p at another one and go on
  // using it.
  errs::Result<server::OpOut> run(const std::string& op, const json& args) {
    return runOp(p->View, op, args.dump(), false, {.By = "api"});
  }
  // An op that unexpectedly succeeds gives "no error: ..." with its result, so a comparison with
  // the expected refusal fails readably.
  static std::string error(const errs::Result<server::OpOut>& r) {
    return r ? "no error: " + r->Result.dump() : r.error().message();
  }
  // A 1 s clip of 320 x 180 at 25 frames a second with sound.
  std::string clip(const std::string& name) {
    std::string path = tmp / name;
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=1", "-f", "lavfi", "-i", "sine=d=1",
            "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", "file:" + path});
    return path;
  }
  // The name passes for a movie and the path is a real one, so the op accepts it and the failure
  // comes from the import itself.
  std::string broken(const std::string& name) {
    std::string path = tmp / name;
    std::ofstream(path) << "not a film at all";
    return path;
  }
  // Numbered PNG frames with alpha, the pattern in the folder as FFmpeg's
  // image writer takes it.
  void frames(const fs::path& folder, const std::string& pattern, int start, int count) {
    fs::create_directories(folder);
    std::string at;
    // Only the folder's "%" is doubled here. The pattern is passed on as it is, so a caller
    // doubles a literal "%" in it.
    for (char ch : (folder / "").string()) at += ch == '%' ? "%%" : std::string(1, ch);
    // At 10 frames a second, count / 10 seconds is count frames: 5 gives 0.5 s.
    ffmpeg({"-f", "lavfi", "-i", fmt::format("testsrc2=s=64x36:r=10:d={}", count / 10.0), "-vf",
            "format=rgba", "-start_number", std::to_string(start), "file:" + at + pattern});
  }
  size_t sources() { return p->View.Engine()->Project()->sources.size(); }
};

// The id asked for shows the name's space turned into an underscore and the extension dropped.
TEST_F(MediaOps, ImportWaitsForTheFilesAndAnswersThem) {
  const std::string path = clip("plate one.mp4");
  auto r = run("media.import", {{"paths", {path}}, {"bin", "Plates"}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Result["finished"], true);
  ASSERT_EQ(r->Result["imports"].size(), 1u);
  const json& imp = r->Result["imports"][0];
  EXPECT_EQ(imp["id"], "plate_one");
  EXPECT_EQ(imp["status"], "done");
  EXPECT_EQ(imp["path"], path);
  EXPECT_EQ(r->Note, "");
  ASSERT_EQ(sources(), 1u);
  EXPECT_EQ(p->View.Engine()->Project()->sources[0].id, "plate_one");

  // The same wait, through the slot the parts beside the runner call.
  server::OpCall call{.Srv = p->View};
  // A wait of 0 is enough here: the import has ended, so the first look finds nothing busy. All()
  // is the same single import, which makes the two lists comparable.
  auto again = projects::WaitImportsSlot()(call, projects::ImportsOf(p->View).All(),
                                           std::chrono::seconds(0));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(again->Result["imports"], r->Result["imports"]);
}

// With no wait the loop ends after its first look. The status is only required not to be "done",
// as how far the import has got by then isn't fixed.
TEST_F(MediaOps, ImportWithNoWaitAnswersTheImportsAsTheyStand) {
  auto r = run("media.import", {{"paths", {clip("a.mp4")}}, {"wait", 0}});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->Result["finished"], false);
  ASSERT_EQ(r->Result["imports"].size(), 1u);
  EXPECT_NE(r->Result["imports"][0]["status"], "done");
  EXPECT_EQ(r->Note, "Still coming in: inspect what=sources lists them when they are in");
}

// The good path comes first, so an op that queued paths while checking them would leave one in the
// queue.
TEST_F(MediaOps, ImportRefusesARelativePathAndQueuesNothing) {
  auto r = run("media.import", {{"paths", {clip("a.mp4"), "shoot/b.mp4"}}});
  EXPECT_EQ(error(r), "paths are full paths: shoot/b.mp4");
  EXPECT_TRUE(projects::ImportsOf(p->View).All().empty());
}

TEST_F(MediaOps, ImportTellsWhatDidNotComeIn) {
  auto some = run("media.import", {{"paths", {clip("good.mp4"), broken("bad.mov")}}});
  ASSERT_TRUE(some) << some.error().message();
  EXPECT_EQ(some->Result["finished"], true);
  EXPECT_EQ(some->Result["imports"].size(), 2u);
  // Only the start is compared, since the reason after the name comes from the import.
  EXPECT_TRUE(some->Note.starts_with("1 of 2 did not come in: bad.mov: ")) << some->Note;
  EXPECT_EQ(sources(), 1u);

  // With both files failing the op answers an error instead of a note, and the lines are joined
  // with "; " in the order of the paths.
  auto none = run("media.import", {{"paths", {broken("x.mov"), broken("y.mov")}}});
  ASSERT_FALSE(none);
  const std::string said = none.error().message();
  EXPECT_TRUE(said.starts_with("nothing came in: x.mov: ")) << said;
  EXPECT_NE(said.find("; y.mov: "), std::string::npos) << said;
  EXPECT_EQ(none.error().hint(),
            "check each path (full paths, the file's own name) and import again");
  // Two imports from the first call and two from the second.
  EXPECT_EQ(projects::ImportsOf(p->View).All().size(), 4u) << "the failed imports stay listed";
}

// "%" in a folder or a frame's name is the image reader's pattern character:
// it stands for itself.
TEST_F(MediaOps, SequenceMakesProRes4444FromFramesWhoseNamesHoldPercent) {
  // Between them the folders put "%" in both places that reach the pattern, the folder's name and
  // the stem.
  const fs::path sky = tmp / "100% sky";
  frames(sky, "%04d.png", 1, 5);  // 0001.png …: named after the folder
  const fs::path shots = tmp / "shots";
  frames(shots, "my%%shot_%04d.png", 7, 4);  // my%shot_0007.png … my%shot_0010.png

  const std::string tl = p->View.CurrentTimeline();
  ASSERT_FALSE(tl.empty());
  // The order matters: the second case gets "100% sky 2.mov" only because the first has already
  // taken the plain name. The third starts at frame 8 of 7 to 10, which leaves 8, 9 and 10, so 3
  // frames.
  struct Case {
    json args;
    std::string movie;
    int frames;
    std::string rate;  // the fps given, else the timeline's, else 24
  } cases[] = {
      {{{"path", sky.string()}, {"timeline", tl}}, "100% sky.mov", 5, "25/1"},
      {{{"path", sky.string()}, {"fps", 12.5}}, "100% sky 2.mov", 5, "25/2"},
      {{{"path", (shots / "my%shot_0008.png").string()}}, "my%shot.mov", 3, "24/1"},
  };
  const fs::path into = tmp / "proj/Media/Sequences";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.movie);
    auto r = run("media.sequence", c.args);
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(r->Result["imports"].size(), 1u);
    EXPECT_EQ(r->Result["imports"][0]["status"], "done") << r->Result.dump();
    EXPECT_EQ(r->Result["imports"][0]["path"], (into / c.movie).string());
    json v = probe(into / c.movie)["streams"][0];
    EXPECT_EQ(v["codec_name"], "prores");
    EXPECT_EQ(v["profile"], "4444");
    // The bit depth that follows in the name is left open; what counts is full chroma with an
    // alpha plane.
    EXPECT_TRUE(v["pix_fmt"].get<std::string>().starts_with("yuva444p")) << v["pix_fmt"];
    // ffprobe writes nb_frames as a string in its JSON, hence the to_string.
    EXPECT_EQ(v["nb_frames"], std::to_string(c.frames));
    EXPECT_EQ(v["r_frame_rate"], c.rate);
  }
  // One source for each case: the folder rendered twice gives two movies and so two sources.
  EXPECT_EQ(sources(), 3u);
}

// The cases follow the runner's checks in order: a relative path, a missing one, a folder without
// frames, then single files. take1.png fails both as a folder's content and by its own path, since
// a frame number needs two digits.
TEST_F(MediaOps, SequenceRefusesWhatIsNotANumberedFrame) {
  fs::create_directories(tmp / "one");
  std::ofstream(tmp / "one/take1.png") << "x";
  std::ofstream(tmp / "notes.txt") << "x";
  struct Case {
    std::string path, refusal;
  } cases[] = {
      {"frames/shot_0001.png", "path is a full path"},
      {tmp / "gone", "there is no " + tmp / "gone"},
      {tmp / "one", "no numbered frames in " + tmp / "one"},
      {tmp / "one/take1.png", "take1.png isn't numbered like name_0001.png"},
      {tmp / "notes.txt", "notes.txt isn't numbered like name_0001.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(error(run("media.sequence", {{"path", c.path}})), c.refusal);
  // The runner makes this folder only once its checks have passed, so its absence shows that none
  // of the cases got as far as ffmpeg.
  EXPECT_FALSE(fs::exists(tmp / "proj/Media/Sequences")) << "nothing was started";
}

// Sources that a clip uses stay; the op never takes clips with them.
TEST_F(MediaOps, RemoveRefusesSourcesInUse) {
  engine::Project record = server::testing::recordOf("p2", "Cut");
  for (const char* id : {"used", "spare"}) {
    engine::Source src;
    src.id = src.name = id;
    src.frames = 100;
    src.fps = 25;
    src.media.push_back(engine::Media{.key = "v1", .kind = "video"});
    record.sources.push_back(std::move(src));
  }
  server::testing::writeProject(tmp / "cut", record);
  auto opened = server::openProjectForce(h, tmp / "cut", false);
  ASSERT_TRUE(opened) << opened.error().message();
  // From here run() works on this project, whose record was written with two sources already in
  // it, so nothing has to be imported.
  p = *opened;
  auto e = p->View.Engine();
  auto made = e->NewTimeline("Cut", "");
  ASSERT_TRUE(made) << made.error().message();
  // Puts 50 frames of "used" on V1, picture only, which makes it a source in use while "spare"
  // stays unused.
  engine::Op clip;
  clip.op = "overwrite";
  clip.src = "used";
  clip.len = 50;
  clip.v = "V1";
  clip.a = "-";
  engine::Request place;
  place.ops = {clip};
  auto landed = e->Apply((*made)->id, place);
  ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);

  // "spare" could go by itself and is named first, yet it stays too: one source in use refuses the
  // whole call.
  auto refused = run("media.remove", {{"srcs", {"spare", "used"}}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "1 clips on the timeline use it");
  EXPECT_EQ(e->Project()->sources.size(), 2u) << "nothing was taken";
  EXPECT_EQ(e->Get((*made)->id)->timeline->clips.size(), 1u);

  auto taken = run("media.remove", {{"srcs", {"spare"}}});
  ASSERT_TRUE(taken) << taken.error().message();
  // The zero count and the empty timelines show that no clip was touched.
  EXPECT_EQ(taken->Result, json::parse(R"({"clips":0,"ok":true,"timelines":{}})"));
  ASSERT_EQ(e->Project()->sources.size(), 1u);
  EXPECT_EQ(e->Project()->sources[0].id, "used");
}

}  // namespace
}  // namespace tulvo::oprun
