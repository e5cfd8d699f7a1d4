// The viewer routes over HTTP on loopback, with a small reader in Python
// standing in for the shell's: it takes slots by their sequence words and
// writes back the frame it shows.
#include "internal/server/picture/viewer/view_routes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/gpu/engine.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/viewer/frame_file.h"
#include "internal/server/picture/viewer/views.h"
#include "internal/server/projects/frames_fixture_test.h"
#include "internal/testdir/fresh_process.h"
#include "internal/textfmt/sha1.h"

namespace tulvo::viewer {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// The script is found through the source folder set at build time, so the tests do not depend on
// the folder they are started from.
const std::string kReader =
    std::string(TULVO_SOURCE_DIR) + "/internal/server/picture/viewer/testdata/reader.py";

// What the reader prints.
json reader(const std::string& args) {
  // The command is one string that a shell splits, so args must hold its words separated by
  // spaces, and a path with a space in it would come apart.
  FILE* out = ::popen(("python3 " + kReader + " " + args).c_str(), "r");
  std::string text;
  char b[4096];
  // The output is read to its end before pclose; a reader printing more than the pipe holds would
  // otherwise wait for room while the test waited for it to exit.
  for (size_t n; (n = std::fread(b, 1, sizeof b, out)) > 0;) text.append(b, n);
  // pclose gives the exit state, 0 for a reader that ended normally. What it printed goes into the
  // failure message.
  EXPECT_EQ(::pclose(out), 0) << args << ": " << text;
  // With exceptions turned off, text that is not JSON comes back as a discarded value rather than
  // as a throw from here.
  return json::parse(text, nullptr, false);
}

// This backend's frame files.
std::set<std::string> viewFiles() {
  // The paths come back as a set, so a test can compare the folder before and after a step
  // whatever order the directory lists them in.
  std::set<std::string> got;
  // The process id in the name keeps the files of other backends running on the same machine out
  // of the count.
  const std::string mine = "tulvo-view-" + std::to_string(::getpid()) + "-";
  for (const auto& f : fs::directory_iterator(plughost::sharedFolder()))
    if (f.path().filename().string().starts_with(mine)) got.insert(f.path().string());
  return got;
}

// Each clip goes on track v1, the one track that timeline() makes. A clip naming another track
// would belong to none.
engine::Clip clip(std::string id, std::string src, int64_t at, int64_t len) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = "v1";
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  return c;
}

// The fixture's project gets two sources. Bars is a real test film of the viewers' usual size, and
// broken is a text file under a film's name, so a clip of it can be placed on a timeline but fails
// once a frame of it is drawn.
struct ViewRoutes : projects::testing::FramesFixture {
  void SetUp() override {
    FramesFixture::SetUp();
    // 5 s at 25 fps make the 125 frames the source states. Broken states the same length, so
    // nothing about it looks wrong until it is decoded.
    add({source("bars", "Bars",
                media("bars.mp4", "-f lavfi -i testsrc2=s=64x36:r=25:d=5 -pix_fmt yuv420p"), 125,
                25),
         source("broken", "Broken", file("Media/broken.mp4", "no picture here"), 125, 25)});
  }

  // Adds a new timeline to the engine and returns its id for the routes' tl. Its 64 × 36 at 25 fps
  // is the size of bars and of openView's default, so a plain clip needs no scaling on the way to
  // a slot.
  std::string timeline(std::vector<engine::Clip> clips) {
    engine::Timeline t;
    t.fps = 25;
    t.w = 64;
    t.h = 36;
    t.tracks.push_back({.id = "v1", .kind = "video"});
    t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
    return e->NewTimelineFrom("Cut", std::move(t))->id;
  }

  // The project travels in a header and not in the body, which is how a test can name one
  // project's viewer on behalf of another.
  server::testing::Reply post(const std::string& route, const json& body,
                              const std::string& project = "p1") {
    return server::testing::Send(served->Port(), server::http::verb::post, "/api/view/" + route,
                                 {{"X-Tulvo-Project", project}}, body.dump());
  }
  // A status other than 200 marks the test failed but does not stop it: the body is still parsed
  // and returned, and the caller goes on with whatever it holds.
  json ok(const std::string& route, const json& body, const std::string& project = "p1") {
    auto r = post(route, body, project);
    EXPECT_EQ(r.result_int(), 200) << route << " " << body << ": " << r.body();
    return json::parse(r.body(), nullptr, false);
  }
  json openView(int w = 64, int h = 36) { return ok("open", {{"w", w}, {"h", h}}); }

  // The frames of generation g in the file's slots, by slot.
  static std::map<int64_t, int> framesOf(const json& slots, int64_t g) {
    // A slot still at sequence 0 has not been written, so its other fields mean nothing yet. Slots
    // left over from earlier generations are passed over by the gen check. Were a frame in two
    // slots, the later slot would win.
    std::map<int64_t, int> got;
    for (int i = 0; i < int(slots["slot"].size()); ++i)
      if (slots["slot"][i]["gen"] == g && slots["slot"][i]["seq"] != 0)
        got[slots["slot"][i]["frame"].get<int64_t>()] = i;
    return got;
  }
  // Waits until the slots hold n frames of generation g.
  static std::map<int64_t, int> waitFrames(const std::string& file, int64_t g, size_t n) {
    // Looks every 20 ms for up to 30 s, each look being a run of the reader. When the time is up
    // it returns what the last look found, so a caller fails on its own comparison and does not
    // hang.
    std::map<int64_t, int> got;
    for (auto by = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < by;
         std::this_thread::sleep_for(20ms))
      if ((got = framesOf(reader("slots " + file), g)).size() >= n) break;
    return got;
  }

  // The SHA-1s of the compositor's own canvas of each frame, packed as the
  // file holds it; drawn in increasing order, as one compositor reads.
  std::map<int64_t, std::string> canvasSums(const std::string& tl, std::set<int64_t> frames) {
    // This compositor is separate from the viewer's and has the same size and rate, so equal sums
    // mean the viewer's route to a slot changed no byte.
    auto c = picture::NewComp(p->View, e, e->Get(tl)->timeline,
                              {.W = 64, .H = 36, .FPS = 25, .Dir = e->Dir()});
    std::map<int64_t, std::string> sums;
    std::vector<uint8_t> px(FrameBytes(64, 36));
    // The set walks its frames upwards, whatever order the caller met them in. After a frame that
    // fails, the rest are left out of the sums.
    for (int64_t f : frames) {
      auto canvas = c->Frame({}, f);
      EXPECT_TRUE(canvas) << canvas.error().message();
      if (!canvas) break;
      Pack(*canvas, px);
      sums[f] =
          textfmt::Sha1Hex(std::string_view(reinterpret_cast<const char*>(px.data()), px.size()));
    }
    return sums;
  }
};

// The three sizes reach the three rules: 1 is raised to the least side of 16, odd sides go up to
// the next even number (17 to 18, 1081 to 1082), and 10000 is cut to 8192.
TEST_F(ViewRoutes, OpenHoldsTheSizeMakesTheFileWholeAndNumbersViewersOnward) {
  struct {
    int w, h, wantW, wantH;
  } cases[] = {{1, 1, 16, 16}, {17, 1081, 18, 1082}, {10000, 1, 8192, 16}};
  const auto before = viewFiles();
  std::vector<std::string> ids;
  for (auto c : cases) {
    json a = openView(c.w, c.h);
    ids.push_back(a["id"]);
    EXPECT_EQ(a["w"], c.wantW);
    EXPECT_EQ(a["h"], c.wantH);
    EXPECT_EQ(a["form"], "rgb48le");
    EXPECT_EQ(a["slots"], 12);
    const std::string file = a["file"];
    EXPECT_EQ(fs::path(file).parent_path(), plughost::sharedFolder());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
    EXPECT_EQ(uint64_t(st.st_size), FileSize(c.wantW, c.wantH));
    // st_blocks counts units of 512 bytes really set aside. A file merely stretched to its length
    // would pass the size check above with hardly any blocks, and could run out of room later, in
    // the middle of a write.
    EXPECT_GE(uint64_t(st.st_blocks) * 512, FileSize(c.wantW, c.wantH)) << "reserved whole";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    json head = reader("slots " + file);
    EXPECT_EQ(head["w"], c.wantW);
    EXPECT_EQ(head["h"], c.wantH);
    EXPECT_EQ(head["slots"], 12);
    // This is the state before the first show: generation 0, nothing shown (-1), and each slot's
    // sequence still 0.
    EXPECT_EQ(head["gen"], 0);
    EXPECT_EQ(head["shown"], -1);
    EXPECT_EQ(head["reserved"], true);
    for (const json& s : head["slot"]) EXPECT_EQ(s["seq"], 0);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"v1", "v2", "v3"}));
  EXPECT_EQ(ok("close", {{"id", "v1"}}), json({{"ok", true}}));
  EXPECT_EQ(ok("close", {{"id", "v3"}}), json({{"ok", true}}));
  // v1 and v3 are free again by now, yet the next id is v4: numbers go onward, so an id kept from
  // a closed viewer cannot come to mean a new one.
  EXPECT_EQ(openView()["id"], "v4");
  // Four opens less two closes leave two files more than before.
  EXPECT_EQ(viewFiles().size(), before.size() + 2) << "closing deletes the file";
}

// Frame 3 is generation 1 in slot 0, and frame 7 is generation 2 in slot 1: a new generation goes
// on round the slots and does not start again at the first.
TEST_F(ViewRoutes, EachShowIsANewGenerationWithItsFrameInTheNextSlotAndShownCleared) {
  const std::string tl = timeline({clip("a", "bars", 0, 100)});
  json v = openView();
  const std::string file = v["file"];
  for (int64_t at : {3, 7}) {
    json a = ok("show", {{"id", v["id"]}, {"tl", tl}, {"at", at}});
    const int64_t g = at == 3 ? 1 : 2;
    EXPECT_EQ(a, json({{"gen", g}, {"frame", at}}));
    json head = reader("slots " + file);
    EXPECT_EQ(head["gen"], g);
    // In the second round the reader has already written 3 as shown, so -1 here proves that the
    // show cleared it.
    EXPECT_EQ(head["shown"], -1);
    EXPECT_EQ(framesOf(head, g), (std::map<int64_t, int>{{at, int(g - 1)}}));
    // The words after the file are the generation, the first and last frame, the step and the
    // seconds allowed, so this scan takes a single frame.
    json took = reader(fmt::format("scan {} {} {} {} 1 10", file, g, at, at));
    ASSERT_EQ(took["frames"].size(), 1u) << took;
    EXPECT_EQ(took["frames"][0]["sha1"], canvasSums(tl, {at})[at]);
    EXPECT_EQ(took["frames"][0]["flag"], 0);
    EXPECT_EQ(reader("slots " + file)["shown"], at) << "the reader wrote what it shows";
  }
}

// The flag needs both the viewer opened with hdr and a project in PQ. The SDR case has to come
// first, because the change of colour space stays with the project for the rest of the test.
TEST_F(ViewRoutes, FramesAreMarkedPQOnlyForAnHDRViewerOfAnHDRProject) {
  const std::string tl = timeline({clip("a", "bars", 0, 10)});
  auto flagOf = [&](bool hdr) {
    // A fresh viewer for each case puts its first frame in slot 0, so the flag can be read there
    // without a search.
    json v = ok("open", {{"w", 64}, {"h", 36}, {"hdr", hdr}});
    const int64_t g = ok("show", {{"id", v["id"]}, {"tl", tl}, {"at", 0}})["gen"];
    json slot = reader("slots " + v["file"].get<std::string>())["slot"][0];
    EXPECT_EQ(slot["gen"], g);
    return slot["flag"].get<int>();
  };
  EXPECT_EQ(flagOf(true), 0) << "an SDR project";
  auto r = server::testing::Send(served->Port(), server::http::verb::patch, "/api/project",
                                 {{"X-Tulvo-Project", "p1"}}, R"({"colour_space":"rec2100_pq"})");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(flagOf(true), 1);
  EXPECT_EQ(flagOf(false), 0);
}

// Speed 0 counts as 1, so the first case writes 3 to 12; speed 2 from 4 writes 4, 6 and on to 22;
// speed -3 from 40 writes 40, 37 and on down to 13.
TEST_F(ViewRoutes, PlayWithoutTheShellShowingWritesTenStepsAheadAndWaits) {
  const std::string tl = timeline({clip("a", "bars", 0, 120)});
  json v = openView();
  const std::string file = v["file"];
  struct {
    int64_t at, speed, step;
  } cases[] = {{3, 0, 1}, {4, 2, 2}, {40, -3, -3}};
  for (auto c : cases) {
    json a = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", c.at}, {"speed", c.speed}});
    const int64_t g = a["gen"];
    // From the second case on, the reader has written a shown frame for the play before, so -1
    // proves that a play clears it too.
    EXPECT_EQ(reader("slots " + file)["shown"], -1);
    waitFrames(file, g, 10);
    // Ten frames being there does not prove that play stopped at ten. The pause gives an eleventh
    // time to turn up before the sets are compared.
    std::this_thread::sleep_for(300ms);
    std::set<int64_t> got, want;
    for (auto [f, slot] : framesOf(reader("slots " + file), g)) got.insert(f);
    for (int k = 0; k < 10; ++k) want.insert(c.at + k * c.step);
    EXPECT_EQ(got, want) << "from " << c.at << " at " << c.speed;
    // Showing the first frame lets one more through.
    reader(fmt::format("show {} {} {} ", file, g, c.at + c.step));
    // In the play from 40 at -3 the reader shows 37, and the frame waited for is 40 - 30 = 10, the
    // eleventh. The 12 slots hold all eleven at once, so the count of 11 can be reached.
    EXPECT_TRUE(waitFrames(file, g, 11).contains(c.at + 10 * c.step)) << c.at;
  }
  EXPECT_EQ(ok("stop", {{"id", v["id"]}}), json({{"ok", true}}));
}

// Behind is meant in the direction of play: 10 lies behind a start at 50 going forwards, 90 behind
// a start at 60 going backwards. Counted as it stands, 10 is 40 steps before the start, and ten
// steps on from there would not reach the first frame.
TEST_F(ViewRoutes, AShownFrameBehindTheStartCountsFromTheStart) {
  const std::string tl = timeline({clip("a", "bars", 0, 120)});
  json v = openView();
  const std::string file = v["file"];
  struct {
    int64_t at, speed, shown;
  } cases[] = {{50, 1, 10}, {60, -1, 90}};
  for (auto c : cases) {
    const int64_t at = c.at, speed = c.speed, shown = c.shown;
    // The play raises the generation by one, so its number is known beforehand and the reader can
    // be started to wait for it.
    const int64_t g = reader("slots " + file)["gen"].get<int64_t>() + 1;
    // Written as soon as the play's generation is there, before its first
    // frame has been drawn.
    auto shows = std::async(std::launch::async, [&file, g, shown] {
      return reader(fmt::format("show {} {} {}", file, g, shown));
    });
    // The head start lets Python come up and begin waiting, so that its write can land before the
    // first frame is drawn.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", at}, {"speed", speed}})["gen"], g);
    // The reader has to be done before the frames are counted; otherwise the set might be taken
    // before its shown frame had any effect.
    shows.get();
    std::set<int64_t> got, want;
    for (auto [f, slot] : waitFrames(file, g, 10)) got.insert(f);
    for (int k = 0; k < 10; ++k) want.insert(at + k * speed);
    EXPECT_EQ(got, want) << at;
  }
}

// A plain cut's frames go straight from the decoder into their slots; a
// fading one's first frames are drawn into theirs band by band, and a clip
// with an effect on is drawn and packed in turn beside the next.
TEST_F(ViewRoutes, EverySlotTheReaderTakesAtFullSpeedIsTheCompositorsFrame) {
  // The clip of 101 frames covers 0 to 100, several rounds of the 12 slots. In the last case mono
  // covers 0 to 49 and the plain clip 50 to 100, so play crosses from one way of drawing to the
  // other.
  engine::Clip fading = clip("a", "bars", 0, 101), mono = clip("a", "bars", 0, 50);
  fading.fade_in = 50;
  mono.fx = {{.kind = "mono", .amount = 0.9}};
  struct {
    int64_t at, speed, last;
    std::vector<engine::Clip> clips;
  } cases[] = {{100, -1, 0, {clip("a", "bars", 0, 101)}},
               {0, 0, 100, {clip("a", "bars", 0, 101)}},
               {0, 1, 100, {fading}},
               {0, 1, 100, {mono, clip("b", "bars", 50, 51)}}};
  for (const auto& c : cases) {
    const std::string tl = timeline(c.clips);
    json v = openView();
    const std::string file = v["file"];
    const int64_t g =
        ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", c.at}, {"speed", c.speed}})["gen"];
    // The route takes speed 0 as 1, but the reader needs the real step to know which frame comes
    // next.
    const int64_t step = c.speed == 0 ? 1 : c.speed;
    // The seconds only guard against a hang: a loaded machine draws slowly.
    json took = reader(fmt::format("scan {} {} {} {} {} 240", file, g, c.at, c.last, step));
    // All 101 must be taken; a frame lost or overwritten before the reader got to it shows up
    // here, with the reader's count of drops.
    ASSERT_EQ(took["frames"].size(), 101u) << "from " << c.at << ", drops " << took["drops"];
    std::map<int64_t, json> byFrame;
    std::set<int64_t> all;
    for (const json& f : took["frames"]) {
      byFrame[f["frame"]] = f;
      all.insert(f["frame"].get<int64_t>());
    }
    const auto sums = canvasSums(tl, all);
    for (int64_t k = 0; k <= 100; ++k) {
      const int64_t f = c.at + k * step;
      ASSERT_TRUE(byFrame.contains(f)) << f;
      // The slots go round: the frame after slot 11's is in slot 0.
      EXPECT_EQ(byFrame[f]["slot"], k % 12) << f;
      EXPECT_EQ(byFrame[f]["sha1"], sums.at(f)) << f;
    }
    // Time for a play that ignored the timeline's ends to write a frame below 0 or above 100,
    // which the loop then finds in the slots.
    std::this_thread::sleep_for(200ms);
    for (auto [f, slot] : framesOf(reader("slots " + file), g))
      EXPECT_TRUE(f >= 0 && f <= 100) << "played past the end: " << f;
  }
}

// A show packs a plain cut's decoded bytes straight into its frame, and a
// frame drawn in bands (fading in, made smaller) into it band by band:
// either is the bytes of the canvas packed. A frame with an effect on, or
// with nothing showing (the fade's first), is drawn on the canvas and
// packed.
TEST_F(ViewRoutes, AShowGoesIntoItsFrameWithTheBytesOfTheCanvasPacked) {
  // smaller and mono copy the clip here, while it is still plain. The fade is set on the next line
  // and so stays out of both.
  engine::Clip fading = clip("a", "bars", 0, 8), smaller = fading, mono = fading;
  fading.fade_in = 3;
  engine::Layer half;
  half.opacity = 1;
  half.scale = 0.5;
  smaller.layer = half;
  mono.fx = {{.kind = "mono", .amount = 0.9}};
  struct {
    const char* name;
    engine::Clip clip;
    int into;
  } cases[] = {{"plain", clip("a", "bars", 0, 8), 8},
               {"fading", fading, 7},
               {"smaller", smaller, 8},
               {"mono", mono, 0}};
  for (const auto& c : cases) {
    const std::string tl = timeline({c.clip});
    // The viewer is built by hand on a file of its own, without the routes, so the test can look
    // at its compositor and its buffer after each frame.
    auto file = plughost::SharedFile::Make("tulvo-view");
    ASSERT_TRUE(file) << file.error().message();
    NativeView shows("v0", "p1", std::move(*file), 64, 36, false);
    auto comp = shows.comp(p->View, e, e->Get(tl)->timeline, false);
    const auto sums = canvasSums(tl, {0, 1, 2, 3, 4, 5, 6, 7});
    int into = 0;
    for (int64_t f = 0; f < 8; ++f) {
      ASSERT_TRUE(shows.frameInto({}, *comp, f)) << c.name;
      // IntoF equal to f marks a frame that the compositor wrote straight into the buffer. Fading
      // reaches 7 of 8, as its frame 0 shows nothing and takes the way over the canvas; mono
      // reaches 0.
      into += comp->IntoF == f;
      EXPECT_EQ(textfmt::Sha1Hex(std::string_view(reinterpret_cast<const char*>(shows.buf.data()),
                                                  shows.buf.size())),
                sums.at(f))
          << c.name << " at " << f;
    }
    EXPECT_EQ(into, c.into) << c.name;
  }
}

// On the GPU helper, play hands the helper's packed frames to the slots
// without copying them: each slot still holds its own frame, as a show
// draws it. The helper is chosen once a process, so this runs in one of
// its own.
TEST_F(ViewRoutes, OnTheHelperEverySlotIsThePackedFrameAShowDraws) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  // The body reports by returning text, empty when all agrees, and uses no EXPECT.
  auto drawn = [&]() -> std::string {
    if (!gpu::Get()) return "no GPU helper: " + gpu::Why();
    const std::string tl = timeline({clip("a", "bars", 0, 31)});
    json v = openView();
    const int64_t g = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", 0}, {"speed", 1}})["gen"];
    const json took = reader(fmt::format("scan {} {} 0 30 1 240", v["file"].get<std::string>(), g));
    auto file = plughost::SharedFile::Make("tulvo-view");
    if (!file) return file.error().message();
    NativeView shows("v0", "p1", std::move(*file), 64, 36, false);
    auto c = shows.comp(p->View, e, e->Get(tl)->timeline, false);
    std::map<int64_t, std::string> sums;
    std::string faults;
    for (int64_t f = 0; f <= 30; ++f) {
      if (auto st = shows.frameInto({}, *c, f); !st) return st.error().message();
      // Checks that the reference itself was packed on the helper. A frame drawn another way could
      // have the right bytes and say nothing about the helper.
      if (c->PackedF != f) faults += fmt::format("frame {} was not packed on the helper\n", f);
      sums[f] = textfmt::Sha1Hex(
          std::string_view(reinterpret_cast<const char*>(shows.buf.data()), shows.buf.size()));
    }
    // The clip's 31 frames are 0 to 30, the same range that the scan asks for.
    if (took["frames"].size() != 31u) faults += "frames taken: " + took.dump() + "\n";
    // A frame number without a sum looks up an empty string, which no SHA-1 equals, so a stray
    // frame is reported as a difference.
    for (const json& f : took["frames"])
      if (f["sha1"] != sums[f["frame"].get<int64_t>()])
        faults += fmt::format("frame {} differs from its show\n", f["frame"].dump());
    return faults;
  };
  // Both variables are set before this call and removed after it, so the tests that follow in this
  // process do not see them.
  testdir::InFreshProcess(drawn);
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

// With no clips the one frame to play is 0. A play from 5 starts beyond it, gets its generation
// and writes nothing.
TEST_F(ViewRoutes, PlayOnATimelineWithoutClipsWritesFrameZeroOnlyFromZero) {
  const std::string tl = timeline({});
  json v = openView();
  const std::string file = v["file"];
  const int64_t g1 = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", 0}})["gen"];
  EXPECT_EQ(waitFrames(file, g1, 1).size(), 1u);
  const int64_t g2 = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", 5}})["gen"];
  // No frame is expected, so there is nothing to wait for, and a fixed pause has to do.
  std::this_thread::sleep_for(400ms);
  json head = reader("slots " + file);
  // The first play's frame is still in slot 0, since the second play wrote nothing over it.
  EXPECT_EQ(framesOf(head, g1), (std::map<int64_t, int>{{0, 0}}));
  EXPECT_TRUE(framesOf(head, g2).empty());
}

// Stopping or closing a viewer that is not there succeeds, so a page may repeat either; showing or
// playing needs the viewer and answers 404. The case with at -1 has a good viewer and timeline,
// which leaves at as the one thing to refuse.
TEST_F(ViewRoutes, UnknownViewersTimelinesAndBodies) {
  const std::string tl = timeline({clip("a", "bars", 0, 10)});
  const std::string v = openView()["id"];
  for (const char* route : {"stop", "close"})
    EXPECT_EQ(ok(route, {{"id", "v99"}}), json({{"ok", true}})) << route;
  struct {
    std::string route;
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"show", json({{"id", "v99"}, {"tl", tl}}).dump(), 404, "no such viewer"},
      {"play", json({{"id", "v99"}, {"tl", tl}}).dump(), 404, "no such viewer"},
      {"show", json({{"id", v}, {"tl", "nope"}}).dump(), 404, "no such timeline"},
      {"play", json({{"id", v}, {"tl", "nope"}}).dump(), 404, "no such timeline"},
      {"show", json({{"id", v}, {"tl", tl}, {"at", -1}}).dump(), 400,
       "at is a frame from 0 on, not -1"},
  };
  for (const auto& c : cases) {
    auto r = server::testing::Send(served->Port(), server::http::verb::post, "/api/view/" + c.route,
                                   {{"X-Tulvo-Project", "p1"}}, c.body);
    EXPECT_EQ(r.result_int(), c.status) << c.route << " " << c.body;
    EXPECT_EQ(errorOf(r), c.error) << c.route << " " << c.body;
  }
  // The body breaks off in the middle of an object. Each of the five routes must answer 400, even
  // stop and close, which accept an unknown id.
  for (const char* route : {"open", "show", "play", "stop", "close"}) {
    auto r = server::testing::Send(served->Port(), server::http::verb::post,
                                   std::string("/api/view/") + route, {{"X-Tulvo-Project", "p1"}},
                                   "{\"id\":");
    EXPECT_EQ(r.result_int(), 400) << route;
  }
}

// The other project gets the same answers as for an id that was not given out: 404 from show and
// play, and an ok without effect from stop and close.
TEST_F(ViewRoutes, AnotherProjectSeesAViewerAsUnknown) {
  ASSERT_TRUE(open("other", "p2", "Other"));
  const std::string tl = timeline({clip("a", "bars", 0, 10)});
  json v = openView();
  for (const char* route : {"show", "play"}) {
    auto r = post(route, {{"id", v["id"]}, {"tl", tl}}, "p2");
    EXPECT_EQ(r.result_int(), 404) << route;
    EXPECT_EQ(errorOf(r), "no such viewer") << route;
  }
  for (const char* route : {"stop", "close"})
    EXPECT_EQ(ok(route, {{"id", v["id"]}}, "p2"), json({{"ok", true}})) << route;
  EXPECT_TRUE(fs::exists(v["file"].get<std::string>())) << "the other project's close left it";
  // Generation 1 proves that the refused show and play from p2 did not use up a number of this
  // viewer.
  EXPECT_EQ(ok("show", {{"id", v["id"]}, {"tl", tl}, {"at", 1}})["gen"], 1);
}

// The limits are changed on the registry that the routes themselves use, so they hold from the
// next open on.
TEST_F(ViewRoutes, AnOpenIsRefusedWhenTheFileWouldNotFitOrTooManyAreOpen) {
  Views& vs = ViewsOf(h);
  const auto before = viewFiles();
  // Asking for 2^62 bytes to stay free is more than a folder can offer, so even a tiny file is
  // refused.
  vs.Margin = uint64_t(1) << 62;
  auto r = post("open", {{"w", 64}, {"h", 36}});
  EXPECT_EQ(r.result_int(), 507);
  EXPECT_NE(errorOf(r).find("the viewer's frame file needs 1 MB and " + plughost::sharedFolder()),
            std::string::npos)
      << errorOf(r);
  // A refused open leaves no file behind.
  EXPECT_EQ(viewFiles(), before);
  // With the margin gone, the number of open viewers is the limit that the next opens meet.
  vs.Margin = 0;
  vs.Most = 2;
  openView();
  openView();
  r = post("open", {{"w", 64}, {"h", 36}});
  EXPECT_EQ(r.result_int(), 409);
  EXPECT_EQ(errorOf(r), "2 native viewers are open, the most the editor holds: close one first");
  ok("close", {{"id", "v1"}});
  // v1 and v2 were opened and two opens refused, so v3 shows that a refusal takes no number.
  EXPECT_EQ(openView()["id"], "v3");
}

TEST_F(ViewRoutes, AFrameThatFailsEndsPlayWithAnEventAndFailsAShow) {
  const std::string tl = timeline({clip("a", "broken", 0, 50)});
  json v = openView();
  // Subscribed before the play starts, so that an event sent as soon as its first frame fails is
  // not missed.
  auto [told, end] = p->Told.Subscribe();
  auto r = post("show", {{"id", v["id"]}, {"tl", tl}, {"at", 0}});
  EXPECT_EQ(r.result_int(), 500);
  EXPECT_FALSE(errorOf(r).empty());
  const int64_t g = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", 0}})["gen"];
  // The failed show had already taken generation 1.
  EXPECT_EQ(g, 2);
  json ev;
  // Other events may come on the same channel and are passed over. The loop also ends when Next
  // gives nothing within 30 s, and the check below then fails.
  for (std::string m; told->Next(m, 30s);)
    if ((ev = json::parse(m))["type"] == "view") break;
  ASSERT_EQ(ev["type"], "view") << "no event";
  EXPECT_EQ(ev["type"], "view");
  EXPECT_EQ(ev["id"], v["id"]);
  EXPECT_EQ(ev["gen"], g);
  EXPECT_FALSE(ev["error"].get<std::string>().empty());
  // A frame that failed must not show up in a slot as if it had been drawn.
  EXPECT_TRUE(framesOf(reader("slots " + v["file"].get<std::string>()), g).empty());
  end();
}

TEST_F(ViewRoutes, AFrameFileTheShellCutsShortFailsItsWritesAndKeepsTheBackend) {
  const std::string tl = timeline({clip("a", "bars", 0, 120)});
  json v = openView();
  const std::string file = v["file"];
  auto [told, end] = p->Told.Subscribe();
  const int64_t g = ok("play", {{"id", v["id"]}, {"tl", tl}, {"at", 0}})["gen"];
  // Ten frames written and none shown means that play is now waiting, so the cut falls between two
  // writes.
  ASSERT_EQ(waitFrames(file, g, 10).size(), 10u);
  // Cut while play waits for the shell, then let it write on.
  ASSERT_EQ(::truncate(file.c_str(), 100), 0);
  // Showing frame 1 makes room for the eleventh frame, whose write then meets the shortened file.
  reader(fmt::format("show {} {} 1", file, g));
  json ev;
  for (std::string m; told->Next(m, 30s);)
    if ((ev = json::parse(m))["type"] == "view") break;
  ASSERT_EQ(ev["type"], "view") << "no event";
  EXPECT_EQ(ev["gen"], g);
  EXPECT_NE(ev["error"].get<std::string>().find("cut to 100 bytes"), std::string::npos) << ev;
  end();

  // The backend still answers after the failed write, and a show on the same viewer is told the
  // same reason.
  auto r = post("show", {{"id", v["id"]}, {"tl", tl}, {"at", 5}});
  EXPECT_EQ(r.result_int(), 500) << r.body();
  EXPECT_NE(errorOf(r).find("cut to 100 bytes"), std::string::npos) << r.body();
  // A write at a slot's place past the end could have stretched the file again; 100 bytes means
  // that neither try did.
  EXPECT_EQ(fs::file_size(file), 100u) << "not grown again with holes";
}

}  // namespace
}  // namespace tulvo::viewer
