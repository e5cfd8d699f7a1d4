// Looks and recordings end to end: the stage is the real backend, the
// recorder agent/record.mjs runs on Node in Debian's chromium, and what it
// films is read back with ffprobe.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/osproc/run.h"
#include "internal/server/agent/record/recorder.h"
#include "internal/server/agent/record/stage.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/http/client_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/services.h"
#include "internal/testdir/scoped_env.h"
#include "internal/textfmt/base64.h"

namespace tulvo::record {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kChromium = "/usr/bin/chromium";
const std::string kRecorder = TULVO_SOURCE_DIR "/agent/record.mjs";

// What ffprobe reads of a film: its container, codec, size and length.
json probe(const std::string& file) {
  // With -v error ffprobe leaves out its banner, so a good run gives JSON to parse.
  auto ran = osproc::Output({}, osproc::ProbeTime, "ffprobe",
                            {"-v", "error", "-print_format", "json", "-show_format",
                             "-show_streams", file});
  EXPECT_TRUE(ran.status) << ran.output;
  return json::parse(ran.output);
}

struct Screens : server::testing::HostFixture {
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    // A skip in SetUp keeps the test's body from running, but TearDown still runs; srv is null
    // then, and resetting it does nothing.
    if (!fs::exists(kChromium)) GTEST_SKIP() << "no chromium";
    h.Near.MakeServices = server::MakeServices;
    static std::once_flag runners;
    // SetUp runs again for each test, while the runners are to be started once in the process.
    std::call_once(runners, oprun::StartUp);
    HostFixture::SetUp();
    h.Node = "node";
    h.Chrome = kChromium;
    h.Recorder = kRecorder;
    TheStage().program = TULVO_BACKEND;
    p = open("Demo", "p1", "Demo");
    ASSERT_TRUE(p);
    srv = std::make_unique<server::testing::Served>(
        [this](server::Response& res, server::Request& req) { server::serveProject(h, res, req); });
  }
  void TearDown() override {
    // The server goes first because its handler uses h, which the base class then tears down.
    srv.reset();
    HostFixture::TearDown();
  }
  json post(const std::string& path, const json& body) {
    auto got = server::testing::Send(srv->Port(), server::http::verb::post, path, {}, body.dump());
    // A tool's failure also comes back as 200, with "status" and "error" in the body. The tests of
    // refusals therefore read the body; another HTTP status means the request itself went wrong.
    EXPECT_EQ(got.result_int(), 200) << got.body();
    return json::parse(got.body());
  }
};

TEST_F(Screens, ALookAnswersThePageAfterTheStepsAndLeavesNoPicture) {
  // The extra pair of braces matters: the inner ones make an object of the do and ms pairs, the
  // outer ones a list with that one step.
  auto looked = post("/api/stage/look", {{"steps", {{{"do", "wait"}, {"ms", 200}}}}});
  ASSERT_EQ(looked["status"], "ok") << looked.dump();
  EXPECT_EQ(looked["result"]["page"], json::parse(R"({"width":1600,"height":900})"));
  EXPECT_EQ(looked["result"]["project"], p->View.Dir());
  ASSERT_EQ(looked["result"]["steps"].size(), 1u);
  EXPECT_EQ(looked["result"]["steps"][0]["do"], "wait");
  EXPECT_TRUE(looked["note"].get<std::string>().starts_with("The page after the steps, on a stage"));
  ASSERT_EQ(looked["images"].size(), 1u);
  const std::string jpeg = *textfmt::FromBase64(looked["images"][0].get<std::string>());
  // A JPEG begins with these three bytes.
  EXPECT_EQ(jpeg.substr(0, 3), "\xFF\xD8\xFF");
  // The picture must be gone once the answer is here, since tempShot removes it when lookScreen
  // returns.
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_FALSE(e.path().filename().string().starts_with("tulvo-look-")) << e.path();

  // An unknown step fails the whole look, and the message counts steps from 1.
  auto failed = post("/api/stage/look", {{"steps", {{{"do", "fly"}}}}});
  EXPECT_EQ(failed["status"], "error");
  EXPECT_NE(failed["error"].get<std::string>().find("step 1 (fly)"), std::string::npos)
      << failed.dump();
}

TEST_F(Screens, ARecordingComesInAsASourceWithItsStepsFrames) {
  fs::create_directories(fs::path(p->View.Dir()) / "Media" / "Recordings");
  // Takes the name the recording would get. The slash and the colon in "My/Demo:1" each turn into
  // a space, and freeFile then moves on to "My Demo 1 2.mp4".
  std::ofstream(fs::path(p->View.Dir()) / "Media" / "Recordings" / "My Demo 1.mp4") << "taken";
  auto rec = post("/api/stage/record",
                  {{"name", "My/Demo:1"},
                   {"steps", {{{"do", "mark"}, {"name", "start"}}, {{"do", "wait"}, {"ms", 2000}}}}});
  ASSERT_EQ(rec["status"], "ok") << rec.dump();
  const json& r = rec["result"];
  const std::string file = r["file"];
  EXPECT_EQ(fs::path(file).filename(), "My Demo 1 2.mp4");
  EXPECT_EQ(r["fps"], 25) << "the timeline's rate";
  // The default page of 1600 by 900 points at scale 2.
  EXPECT_EQ(r["size"], "3200×1800");
  EXPECT_TRUE(r["names"].get<std::string>().starts_with("kept out of the picture ("));
  ASSERT_EQ(r["steps"].size(), 2u);
  EXPECT_EQ(r["steps"][0]["from"], 0) << "the first frame is a frame too";
  // 2000 ms at 25 frames a second is 50 frames. from and to are rounded separately, so the
  // difference may be one off: 0.01 s and 2.03 s give 0 and 51.
  EXPECT_NEAR(r["steps"][1]["to"].get<int64_t>() - r["steps"][1]["from"].get<int64_t>(), 50, 1)
      << "two seconds at 25 frames a second";
  EXPECT_GE(r["frames"].get<int64_t>(), 50);

  const json got = probe(file);
  EXPECT_NE(got["format"]["format_name"].get<std::string>().find("mp4"), std::string::npos);
  EXPECT_EQ(got["streams"][0]["codec_name"], "h264");
  auto e = p->View.Engine();
  // Looked up in the open project's engine, which shows that the film reached the real project and
  // not just the stage's copy.
  const engine::Source* src = e->Src().find(r["source"].get<std::string>());
  ASSERT_NE(src, nullptr);
  auto project = e->Project();
  auto bin = std::find_if(project->bins.begin(), project->bins.end(),
                          [](const engine::Bin& b) { return b.id == "recordings"; });
  ASSERT_NE(bin, project->bins.end());
  EXPECT_EQ(bin->name, "Screen recordings");
  EXPECT_NE(std::find(bin->sources.begin(), bin->sources.end(), src->id), bin->sources.end());

  auto none = post("/api/stage/record", {{"steps", json::array()}});
  EXPECT_EQ(none["error"],
            "give the steps to record (tulvo.stage.look first shows what is on the page)");
  // It has a step because missing steps are refused before the rate is looked at.
  auto slow = post("/api/stage/record", {{"fps", 10}, {"steps", {{{"do", "wait"}, {"ms", 1}}}}});
  EXPECT_EQ(slow["error"], "fps is 12 to 60");
}

TEST_F(Screens, TwoSecondsFilmedToWebMReadBackAtTheirLength) {
  testdir::TempDir tmp2("webm");
  const std::string page = tmp2 / "page.html", out = tmp2 / "two.webm";
  std::ofstream(page) << "<!doctype html><body style='background:#123'><p id=t>Claude</p>"
                         "<script>let n=0;setInterval(()=>t.textContent=n++,50)</script>";
  // Calls runRecorder directly with a plan written by hand, so neither recPlan nor the stage takes
  // part; p->View supplies the host's Node, Chrome and recorder. The output name ends in .webm,
  // and VP8 is expected where the .mp4 above held H.264.
  auto got = runRecorder(p->View, {{"url", "file://" + page},
                                   {"width", 800},
                                   {"height", 500},
                                   {"scale", 2},
                                   {"setup", json::array()},
                                   {"steps", {{{"do", "wait"}, {"ms", 2000}}}},
                                   {"out", out},
                                   {"fps", 30}});
  ASSERT_TRUE(got) << got.error().message();
  const json read = probe(out);
  // ffprobe has one name for Matroska and WebM files, so this is what a WebM file reads as.
  EXPECT_EQ(read["format"]["format_name"], "matroska,webm");
  EXPECT_EQ(read["streams"][0]["codec_name"], "vp8");
  EXPECT_EQ(read["streams"][0]["width"], 1600) << "filmed at twice the page's size";
  const double seconds = std::stod(read["format"]["duration"].get<std::string>());
  // The wait alone takes two seconds; the upper bound leaves room for what is filmed around it.
  EXPECT_GE(seconds, 2.0);
  EXPECT_LT(seconds, 4.0);
}

}  // namespace
}  // namespace tulvo::record
