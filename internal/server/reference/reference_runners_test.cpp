// analyse.reference over the op route, on films made by FFmpeg's lavfi
// sources and kept hearings written beside their sources.
#include "internal/server/reference/reference_runners.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/look_path.h"
#include "internal/osproc/run.h"
#include "internal/server/host/projects_fixture_test.h"
#include "internal/server/oprun/runners.h"
#include "internal/server/reference/folder_name.h"
#include "internal/testdir/jpeg.h"
#include "internal/testdir/noted_program.h"
#include "internal/textfmt/base64.h"

namespace tulvo::server_reference {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Segments of a second each, 320 × 180 at 24 fps, on one time base so
// they join frame-exactly.
std::string seg(const std::string& source, const std::string& label) {
  // The size follows "=" when the source has no option yet and ":" when it has: "testsrc2" becomes
  // "testsrc2=s=320x180…", while "color=c=0x2050a0" becomes "color=c=0x2050a0:s=320x180…".
  return source + (source.find('=') == std::string::npos ? "=" : ":") +
         "s=320x180:r=24,trim=duration=1,setpts=PTS-STARTPTS,settb=1/24[" + label + "]";
}

// A hard cut at 72, a one-second dissolve from 120 to 144, and a fade out
// at 180 through 6 black frames into a fade in at 198: 270 frames. The
// shot that fades out is dim, so its fade is dark before it is 90 % done.
constexpr const char* kJoins =
    "testsrc2=s=320x180:r=24:d=3,settb=1/24[a];smptebars=s=320x180:r=24:d=3,settb=1/24[b];"
    "mandelbrot=s=320x180:r=24,trim=duration=3,setpts=PTS-STARTPTS,settb=1/24,"
    "colorchannelmixer=rr=0.5:gg=0.5:bb=0.5[c];"
    "color=c=0x2050a0:s=320x180:r=24:d=3,drawbox=x=40:y=30:w=120:h=90:color=yellow:t=fill,"
    "settb=1/24[d];[a][b]concat=n=2:v=1,settb=1/24[ab];"
    "[ab][c]xfade=transition=fade:duration=1:offset=5[abc];[abc]fade=t=out:st=7.5:d=0.5[abcf];"
    "color=c=black:s=320x180:r=24:d=0.25,settb=1/24[k];[d]fade=t=in:st=0:d=0.5[df];"
    "[abcf][k][df]concat=n=3:v=1";

// Hard cuts at 24, 48 and 72: 96 frames.
std::string cuts() {
  return seg("testsrc2", "a") + ";" + seg("smptebars", "b") + ";" + seg("mandelbrot", "c") + ";" +
         seg("color=c=0x2050a0", "d") + ";[a][b][c][d]concat=n=4:v=1";
}

// A flat dark grey whose middle third turns a little lighter at 24, across
// a colour bin: a change of about 0.19, between the thresholds at
// sensitivity 1 and 2.
constexpr const char* kFaint =
    "color=c=0x303030:s=320x180:r=24:d=2,settb=1/24,"
    "drawbox=x=80:y=30:w=160:h=120:color=0x505050:t=fill:enable='gte(n,24)'";

// Serves a project built in memory to the tests. film and heard only fill record and the folder,
// and open writes record out before opening the project, so sources have to be added and changed
// before open. op and analyse need the server that open starts.
struct ReferenceOps : server::testing::HostFixture {
  fs::path dir;
  engine::Project record = server::testing::recordOf("p1", "Reference");
  std::shared_ptr<server::Proj> p;
  std::unique_ptr<server::testing::Served> srv;

  void SetUp() override {
    HostFixture::SetUp();
    dir = tmp / "ref";
    fs::create_directories(dir / "films");
    // The project runs at the films' own 24 fps, so frame numbers in the answers are the films'
    // frame numbers too.
    record.fps = 24;
    oprun::StartUp();
  }

  // A source of the film made from the lavfi graph, without sound.
  engine::Source& film(const std::string& id, const std::string& graph) {
    const std::string path = (dir / "films" / (id + ".mkv")).string();
    // FFV1 is lossless and bgr0 keeps full colour for each pixel, so the decoded frames hold the
    // colours the graph drew and the measured changes do not depend on an encoder.
    auto ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "ffmpeg",
        {"-v", "error", "-y", "-nostdin", "-filter_complex", graph + ",format=bgr0[out]", "-map",
         "[out]", "-c:v", "ffv1", "file:" + path});
    // An ASSERT would not compile here, as it returns without a value; a failed run is reported
    // and the source is added all the same.
    EXPECT_TRUE(ran.status) << ran.output;
    engine::Source s;
    s.id = id;
    s.name = id + " film";
    s.fps = 24;
    s.w = 320;
    s.h = 180;
    s.media = {{"plate", "video", "", 0, path}};
    record.sources.push_back(s);
    // The reference points into the vector, so it may dangle once another source is added. Finish
    // changing one film before making the next.
    return record.sources.back();
  }
  // Gives the source sound whose hearing is kept at 24 fps.
  void heard(engine::Source& s, const json& hearing) {
    // A channel count above 0 is what makes the runner ask for the hearing; without it the film
    // counts as silent.
    s.channels = 2;
    s.poster = "cache/" + s.id + "/poster.jpg";
    fs::create_directories(dir / "cache" / s.id);
    json h = {
        {"src", s.id}, {"fps", 24}, {"from_s", 0}, {"to_s", 0}, {"loudness_db", json::array()},
        {"note", ""}};
    // The test's keys replace these defaults or join them, so a test gives only the parts of the
    // hearing it is about.
    h.update(hearing);
    std::ofstream(dir / "cache" / s.id / "heard.json") << h.dump();
  }
  void open() {
    server::testing::writeProject(dir, record);
    auto opened = server::openProjectForce(h, dir, false);
    ASSERT_TRUE(opened) << opened.error().message();
    p = *opened;
    srv = serveGuarded();
  }
  json op(const json& args) {
    auto r =
        server::testing::Send(srv->Port(), server::http::verb::post, "/api/ops/analyse.reference",
                              {{"Authorization", "Bearer tok"}}, args.dump());
    // A refused op answers 200 as well. Its failure is in the "status" and "error" of the body, so
    // tests of errors can use this helper too.
    EXPECT_EQ(r.result_int(), 200) << r.body();
    // With exceptions off, a body that is not JSON gives a discarded value, and the test fails on
    // its checks instead of on a throw.
    return json::parse(r.body(), nullptr, false);
  }
  // The structure of a successful analysis.
  json analyse(const json& args) {
    json env = op(args);
    EXPECT_EQ(env["status"], "ok") << env.dump();
    return env["result"]["structure"];
  }
};

std::vector<std::string> reasons(const json& structure) {
  std::vector<std::string> out;
  for (const json& s : structure["shots"]) out.push_back(s["reason"]);
  return out;
}

// The first phrase of a reason.
std::string first(const std::string& reason) { return reason.substr(0, reason.find("; ")); }

// One film holds each kind of join, so the test can tell a cut, a dissolve and a passage through
// black apart by their reasons, and then checks the saved files against the answer.
TEST_F(ReferenceOps, FindsEachJoinOfItsKindAndSavesTheShots) {
  film("joins", kJoins);
  open();
  json env = op({{"src", "joins"}});
  ASSERT_EQ(env["status"], "ok") << env.dump();
  const json& st = env["result"]["structure"];
  ASSERT_EQ(st["shots"].size(), 4u) << st.dump();
  const json& shots = st["shots"];

  EXPECT_EQ(shots[0]["reason"], "the first shot");
  EXPECT_EQ(shots[0]["change"], 0);
  EXPECT_EQ(shots[1]["at"], 72);
  // A hard cut has no "soft" key at all, rather than an empty one.
  EXPECT_FALSE(shots[1].contains("soft"));
  EXPECT_THAT(
      shots[1]["reason"].get<std::string>(),
      ::testing::Not(::testing::AnyOf(StartsWith("a soft join"), StartsWith("through black"))));
  // A soft join is placed at its middle: (120 + 144) / 2 = 132.
  EXPECT_NEAR(shots[2]["at"].get<double>(), 132, 1);
  ASSERT_TRUE(shots[2].contains("soft")) << shots[2].dump();
  const json& soft = shots[2]["soft"];
  EXPECT_NEAR(soft["from"].get<double>(), 121, 2);
  EXPECT_NEAR(soft["to"].get<double>(), 143, 2);
  // Both ends belong to the join, so 121 to 143 would be 23 frames.
  EXPECT_EQ(soft["frames"], soft["to"].get<int64_t>() - soft["from"].get<int64_t>() + 1);
  EXPECT_THAT(shots[2]["reason"].get<std::string>(),
              StartsWith("a soft join over " + std::to_string(soft["frames"].get<int64_t>()) +
                         " frames (a dissolve or a wipe)"));
  // The middle of the black between the fades.
  EXPECT_NEAR(shots[3]["at"].get<double>(), 195, 1);
  EXPECT_THAT(shots[3]["reason"].get<std::string>(), StartsWith("through black"));
  EXPECT_FALSE(shots[3].contains("soft"));
  EXPECT_EQ(st["cuts"], json({shots[1]["at"], shots[2]["at"], shots[3]["at"]}));

  int64_t frames = 0;
  for (const json& s : shots) {
    // Each shot must start where the one before ended, so the shots cover the film without a gap
    // or an overlap.
    EXPECT_EQ(s["at"], frames);
    frames += s["len"].get<int64_t>();
  }
  EXPECT_EQ(frames, 270);
  EXPECT_EQ(st["frames"], 270);
  EXPECT_EQ(
      st["format"],
      json({{"width", 320}, {"height", 180}, {"aspect", "16:9"}, {"fps", 24}, {"seconds", 11.25}}));
  EXPECT_EQ(st["pacing"]["shots"], 4);
  // Only the dissolve counts as soft; the join through black does not.
  EXPECT_EQ(st["pacing"]["soft_joins"], 1);
  // Three joins in 270 / 24 = 11.25 s are 3 / 11.25 * 60 = 16 a minute.
  EXPECT_EQ(st["pacing"]["cuts_a_minute"], 16);
  EXPECT_EQ(st["notes"], json({"no sound: no beat grid"}));
  EXPECT_FALSE(st.contains("music"));
  // Without a hearing, no reason may speak of the sound.
  for (const std::string& why : reasons(st)) {
    EXPECT_THAT(why, ::testing::Not(HasSubstr("beat")));
    EXPECT_THAT(why, ::testing::Not(HasSubstr("hit")));
  }

  // Saved as answered, with its sheets beside it.
  const fs::path folder = env["result"]["folder"].get<std::string>();
  EXPECT_EQ(folder, dir / "Structures" / "joins film");
  EXPECT_EQ(env["result"]["path"], (folder / "structure.json").string());
  std::ifstream saved(folder / "structure.json");
  EXPECT_EQ(json::parse(saved), st);
  // The mask leaves only the permission bits, so special mode bits do not enter the comparison.
  EXPECT_EQ(fs::status(folder / "structure.json").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_THAT(env["note"].get<std::string>(),
              StartsWith("Frames count from the reference's start"));

  // Three samples of each shot side by side, and one of every shot in the
  // overview.
  for (size_t k = 0; k < 4; ++k) {
    const fs::path sheet = folder / ("shot-00" + std::to_string(k + 1) + ".jpg");
    EXPECT_EQ(shots[k]["sheet"], sheet.string());
    testdir::Decoded pic = testdir::DecodeJPEG(server::testing::slurp(sheet));
    // Three pictures 320 wide with two gaps of 4 between them make 968.
    EXPECT_EQ(pic.w, 3 * 320 + 2 * 4) << sheet;
    EXPECT_EQ(pic.h, 180) << sheet;
  }
  ASSERT_EQ(env["images"].size(), 1u);
  auto overview = textfmt::FromBase64(env["images"][0].get<std::string>());
  ASSERT_TRUE(overview);
  testdir::Decoded all = testdir::DecodeJPEG(*overview);
  // Four columns of 204 less the gap after the last make 812. A 320 × 180 picture brought to 200
  // wide is 112.5 high, which agrees with the 112 below.
  EXPECT_EQ(all.w, 4 * 204 - 4);
  EXPECT_EQ(all.h, 112);
}

TEST_F(ReferenceOps, ReasonsFollowTheBeatGrid) {
  // Beat 2 lies two frames before the cut at 24, beat 3 on the cut at 48
  // and on a bar; the cut at 72 is three frames from beat 4 but one from a
  // hit.
  heard(film("cuts", cuts()), {{"bpm", 120},
                               {"beat_frames", 12},
                               {"tempo_sure", 0.8},
                               {"beats", {10, 22, 48, 75}},
                               {"bars", {48}},
                               {"hits", {{{"frame", 73}, {"strength", 0.9}}}},
                               {"sections", {48}}});
  open();
  json st = analyse({{"src", "cuts"}});
  ASSERT_EQ(st["shots"].size(), 4u) << st.dump();
  // The cuts stay where the picture changes; the beats only explain them and never move them.
  EXPECT_EQ(st["cuts"], json({24, 48, 72}));
  const std::vector<std::string> why = reasons(st);
  EXPECT_EQ(why[0], "the first shot");
  // The offset is the cut less the beat, 24 - 22 = +2, and beats are numbered from 1.
  EXPECT_EQ(first(why[1]), "on beat 2 (+2 fr)");
  EXPECT_EQ(first(why[2]), "on beat 3, a bar's first beat");
  // The offset turns negative when the cut comes first: 72 - 73 = -1. Beat 4 would be -3, so the
  // nearer hit gives the reason.
  EXPECT_EQ(first(why[3]), "on a hit in the sound (-1 fr)");
  std::vector<json> beats;
  // A shot without a beat has no "beats" key and reads as null here. Beats 10 and 22 fall in the
  // first shot, none in 24 to 47, 48 in the third and 75 in the last.
  for (const json& s : st["shots"]) beats.push_back(s.value("beats", json()));
  EXPECT_THAT(beats, ElementsAre(2, json(), 1, 1));
  // Hits keep only their frames, without the strength. Two of the three cuts, at 24 and 48, lie on
  // a beat, so the share is 2 / 3, rounded to 0.667.
  EXPECT_EQ(st["music"], json({{"bpm", 120},
                               {"beat_frames", 12},
                               {"tempo_sure", 0.8},
                               {"beats", {10, 22, 48, 75}},
                               {"bars", {48}},
                               {"hits", {73}},
                               {"sections", {48}},
                               {"cuts_on_beat", 0.667}}));
  EXPECT_TRUE(st["notes"].empty()) << st.dump();
}

// The hearing is there so that "music" appears even though no cut exists to compare with it.
TEST_F(ReferenceOps, AFilmWithoutACutIsOneShot) {
  heard(film("calm", "testsrc2=s=320x180:r=24:d=3"), {{"beats", {5, 17}}});
  open();
  json st = analyse({{"src", "calm"}});
  ASSERT_EQ(st["shots"].size(), 1u) << st.dump();
  EXPECT_EQ(st["shots"][0]["reason"], "the first shot");
  EXPECT_EQ(st["shots"][0]["len"], 72);
  // The list is present and empty, not left out.
  EXPECT_EQ(st["cuts"], json::array());
  EXPECT_EQ(st["pacing"]["cuts_a_minute"], 0);
  ASSERT_TRUE(st.contains("music"));
  // A share of no cuts has no value, so the key is left out instead of being given as 0.
  EXPECT_FALSE(st["music"].contains("cuts_on_beat"));
}

TEST_F(ReferenceOps, ARangeCountsFromItsFirstFrame) {
  heard(film("cuts", cuts()), {{"beats", {10, 22, 48, 75}}});
  open();
  // This comes after film, which runs FFmpeg itself, so the noted runs are the analysis's two
  // passes alone.
  testdir::NotedProgram ffmpeg(tmp.path, "ffmpeg", osproc::LookPath("ffmpeg"));
  json st = analyse({{"src", "cuts"}, {"from", 48}, {"to", 95}});
  const std::vector<std::string> runs = ffmpeg.Runs();
  ASSERT_EQ(runs.size(), 2u);
  // Frame 48 is at 48 / 24 = 2 s, and the last frame is included, so the length is 96 / 24 - 2 = 2
  // s. Both passes must read the same stretch for their frames and samples to agree.
  for (const std::string& run : runs) EXPECT_THAT(run, HasSubstr("-ss 2.000000 -t 2.000000 -i"));
  EXPECT_EQ(st["frames"], 48);
  // The film's cut at 72 becomes 72 - 48 = 24. Its cut at 48 is now the first frame, which is the
  // start of a shot and not a join.
  EXPECT_EQ(st["cuts"], json({24}));
  ASSERT_EQ(st["shots"].size(), 2u) << st.dump();
  EXPECT_EQ(st["shots"][0]["at"], 0);
  EXPECT_EQ(st["shots"][1]["at"], 24);
  EXPECT_EQ(st["shots"][1]["start_s"], 1);
  EXPECT_EQ(st["format"]["seconds"], 2);
  // Listening to a stretch is the hearing's to give; until it can, the
  // analysis goes on without a beat grid.
  if (!st.contains("music")) {
    ASSERT_EQ(st["notes"].size(), 1u);
    EXPECT_THAT(st["notes"][0].get<std::string>(), StartsWith("the sound could not be read: "));
  }
}

TEST_F(ReferenceOps, WordsOnScreenAreSpansAndReasons) {
  // A band of hard stripes, like a line of letters, comes on with the cut
  // at 24 and goes at 2.5 s.
  film("titles",
       "color=c=0x2050a0:s=320x180:r=24:d=1,settb=1/24[a];"
       "color=c=0xa05020:s=320x180:r=24:d=2,settb=1/24[b];[a][b]concat=n=2:v=1[ab];"
       "color=c=white:s=200x16:r=24:d=3,drawgrid=w=4:h=32:t=2:color=black[w];"
       "[ab][w]overlay=x=60:y=120:enable='between(t,1,2.5)'");
  open();
  json st = analyse({{"src", "titles"}});
  ASSERT_EQ(st["words"].size(), 1u) << st.dump();
  const json& w = st["words"][0];
  // Samples are 24 / 6 = 4 frames apart, so either end of a span can be off by about that much.
  EXPECT_NEAR(w["from"].get<double>(), 24, 4);
  EXPECT_NEAR(w["to"].get<double>(), 61, 4);
  EXPECT_EQ(w["y"], 0.667);  // the band's first row of cells, 8 × 15 of 180
  // The band is 16 pixels high, and 16 / 180 rounds to 0.089.
  EXPECT_EQ(w["h"], 0.089);
  ASSERT_EQ(st["shots"].size(), 2u) << st.dump();
  // The first shot ends as the words appear, so the flag must not reach back into it.
  EXPECT_FALSE(st["shots"][0].contains("words"));
  EXPECT_EQ(st["shots"][1]["words"], true);
  EXPECT_EQ(first(st["shots"][1]["reason"]), "as words come on");
}

TEST_F(ReferenceOps, SensitivityScalesTheChangeThreshold) {
  film("faint", kFaint);
  open();
  // The threshold is 0.28 here and 0.28 / 2 = 0.14 below, so the same faint change is passed over
  // once and found once.
  EXPECT_EQ(analyse({{"src", "faint"}})["cuts"], json::array());
  EXPECT_EQ(analyse({{"src", "faint"}, {"sensitivity", 2}})["cuts"], json({24}));
  // The op's schema keeps sensitivity to 0.25 … 4; the runner itself takes
  // one not above 0 as 1.
  for (double s : {0.0, -1.0}) {
    // The call is built by hand because the route would turn these values down before they reached
    // the runner.
    server::OpCall c{server::Server{&h, p.get()},
                     {},
                     {},
                     p->View.CurrentTimeline(),
                     json{{"src", "faint"}, {"sensitivity", s}}.get<registry::Args>(),
                     ""};
    auto out = runAnalyseReference(c);
    ASSERT_TRUE(out) << out.error().message();
    // Falling back to 1 means the faint change is again not a cut.
    EXPECT_EQ(out->Result["structure"]["cuts"], json::array()) << s;
  }
}

TEST_F(ReferenceOps, TheFolderIsTheCleanedName) {
  film("cuts", cuts());
  open();
  struct Case {
    json name;
    std::string folder;
  };
  // Names made of dots alone, before or after the slashes are removed, give way to the source's
  // name. In " a/../b " the slashes go and the dots stay inside the name, where they no longer
  // climb to a parent folder.
  for (const Case& c : {Case{"Opening: take two!", "Opening take two"}, Case{"..", "cuts film"},
                        Case{"../../..", "cuts film"}, Case{" a/../b ", "a..b"}}) {
    // Ending at frame 23 reads only the first second of the film, which is enough for a folder and
    // a structure.
    json env = op({{"src", "cuts"}, {"to", 23}, {"name", c.name}});
    ASSERT_EQ(env["status"], "ok") << env.dump();
    EXPECT_EQ(env["result"]["folder"], (dir / "Structures" / c.folder).string()) << c.name;
    // The structure carries the cleaned name, not the one asked for, so it always matches its
    // folder.
    EXPECT_EQ(env["result"]["structure"]["name"], c.folder);
    EXPECT_TRUE(fs::exists(dir / "Structures" / c.folder / "structure.json")) << c.name;
  }
}

TEST_F(ReferenceOps, RefusesWhatIsNoFilm) {
  // One frame has nothing to be compared with, and the runner asks for at least two.
  film("one", "color=c=red:s=320x180:r=24:d=1,trim=end_frame=1");
  engine::Source& pic = film("pic", "color=c=red:s=320x180:r=24:d=1,trim=end_frame=1");
  // The flag is set before bare is added below, while the reference still holds. A still is
  // refused before its file is read, so its single frame never matters.
  pic.still = true;
  // A source with an id and nothing else: no media, no size and no rate.
  engine::Source bare;
  bare.id = "bare";
  record.sources.push_back(bare);
  open();
  struct Case {
    std::string src, error;
  };
  for (const Case& c : {Case{"pic", "pic is a still: a reference is a piece with time in it"},
                        Case{"one", "one gave too few frames to read"},
                        Case{"bare", "bare has no picture"}, Case{"nope", "no source nope"}}) {
    json env = op({{"src", c.src}});
    EXPECT_EQ(env["status"], "error") << env.dump();
    // The whole message is compared, since each case must fail for its own reason and name its
    // source.
    EXPECT_EQ(env["error"], c.error) << env.dump();
  }
}

TEST(CleanName, NeverLeavesItsFolder) {
  struct Case {
    std::string in, out;
  };
  // Removing the slashes from "/..\\.." leaves four dots, which count as no name, while "..a" has
  // a letter and is kept whole.
  for (const Case& c : {Case{"Opening: take two!", "Opening take two"}, Case{"..", ""},
                        Case{" . ", ""}, Case{"/..\\..", ""}, Case{"..a", "..a"},
                        Case{"été 2024", "t 2024"}, Case{"a_b-c.d", "a_b-c.d"}})
    EXPECT_EQ(CleanName(c.in), c.out) << c.in;
  // The first two candidates clean to nothing, one for its dots and one for its colon, so the id
  // is used.
  EXPECT_EQ(FolderName("..", ":", "s1"), "s1");
  // An id can clean to nothing as well, and then the fixed name is the last resort.
  EXPECT_EQ(FolderName("", "", "//"), "reference");
}

}  // namespace
}  // namespace tulvo::server_reference
