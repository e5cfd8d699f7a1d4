// The renderer script itself, in real Node and Chromium, on small pages
// that animate each way a composition may.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "internal/motion/render/browser.h"
#include "internal/motion/render/renderer.h"
#include "internal/osproc/run.h"
#include "internal/testdir/processes.h"
#include "internal/testdir/testdir.h"

namespace tulvo::motionrender {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using ::testing::HasSubstr;

const std::string here = std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/";

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Width and height from a PNG's header.
std::pair<int, int> pngSize(const std::string& bytes) {
  // Joins four bytes, highest first: 00 00 00 A0 gives 160. The uint8_t cast matters where char is
  // signed, as A0 would otherwise widen to a negative number.
  auto be = [&](size_t at) {
    return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) |
               (uint8_t(bytes[at + 2]) << 8) | uint8_t(bytes[at + 3]));
  };
  // The 8-byte signature, the first chunk's length and its type fill bytes 0 to 15, so the width
  // lies at 16 and the height at 20. Data too short or not a PNG gives {0, 0}, which fails the
  // size comparison instead of reading past the end.
  if (bytes.size() < 24 || bytes.substr(1, 3) != "PNG") return {0, 0};
  return {be(16), be(20)};
}

// Calls runMotion with the real script on pages under testdata or made in the test. A failed
// assertion in SetUp keeps the test body from running, so missing packages show as that message
// and not as a failed draw.
class Script : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(here + "script/node_modules/playwright-core"))
        << "make deps installs the renderer's packages";
    resetBrowserForTest();
    UseStore({});
    r.script = here + "script/motion.mjs";
    r.browsers = tmp / "browsers";
  }
  // 3 frames at 3 frames a second cover one second of the page. The cache folder is named after
  // the page, so a test that draws one page in several ways has to keep its folders apart itself.
  Spec page(const std::string& name, int64_t frames = 3) {
    return Spec{.name = name,
                .dir = here + "testdata/pages/" + name,
                .w = 160,
                .h = 90,
                .fps = 3,
                .frames = frames,
                .cache = tmp / ("cache/" + name),
                .work = tmp / "work"};
  }

  testdir::TempDir tmp{"motion-script"};
  Renderer r;
};

TEST_F(Script, EachWayOfAnimatingDrawsItsFramesAtThePlanSize) {
  struct Case {
    std::string page;
    int64_t scale;
  } cases[] = {{"seek", 1}, {"seek", 2}, {"timelines", 1}, {"frames", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page + " at scale " + std::to_string(c.scale));
    Spec spec = page(c.page);
    spec.scale = c.scale;
    // The seek page is drawn at two scales, into cache/seek1 and cache/seek2, so that neither
    // meets the other's frames.
    spec.cache += std::to_string(c.scale);
    std::map<int64_t, std::string> sums;
    // A range is a start and an end that is not itself drawn: {0, 3} means frames 0, 1 and 2. In
    // these braces nlohmann::json makes an object of pairs that begin with a string and an array
    // of pairs of numbers, so ranges becomes [[0, 3]].
    auto res = runMotion(r, {}, spec, "render", {{"out", spec.cache}, {"ranges", {{0, 3}}}},
                         [&](int64_t f, const std::string& s) { sums[f] = s; });
    ASSERT_TRUE(res.ok()) << res.error().message();
    EXPECT_EQ(res->drawn, c.page);
    ASSERT_EQ(sums.size(), 3u);
    std::string frames[3];
    for (int f = 0; f < 3; ++f) {
      frames[f] = slurp(frameFile(spec.cache, f));
      EXPECT_EQ(pngSize(frames[f]), std::make_pair(int(160 * c.scale), int(90 * c.scale))) << f;
    }
    // Guards the comparisons below, which a page that did not move would pass as well.
    EXPECT_NE(frames[0], frames[2]);
    EXPECT_NE(sums[0], sums[2]);

    // Drawn alone, frame 2 comes out as it did in sequence.
    const std::string alone = tmp / "alone";
    auto again = runMotion(r, {}, spec, "render", {{"out", alone}, {"ranges", {{2, 3}}}});
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(slurp(frameFile(alone, 2)), frames[2]);
    EXPECT_FALSE(fs::exists(frameFile(alone, 0)));

    // Split into ranges drawn at once, each frame comes out as in sequence.
    const std::string split = tmp / ("split-" + c.page + std::to_string(c.scale));
    auto parts =
        runMotion(r, {}, spec, "render", {{"out", split}, {"ranges", {{0, 1}, {1, 2}, {2, 3}}}});
    ASSERT_TRUE(parts.ok()) << parts.error().message();
    for (int f = 0; f < 3; ++f) EXPECT_EQ(slurp(frameFile(split, f)), frames[f]) << f;
  }
}

TEST_F(Script, ThePageIsGivenItsInputsKeyedParamsAndSeededRandom) {
  Spec spec = page("inputs");
  // Chosen with the two input frames so that one of them changes at a time: from frame 0 to 1 x
  // stays 10 while the input turns from red to blue; from 1 to 2 the input is held at blue while x
  // goes from 10 to 60.
  spec.keyed["x"] = {10, 10, 60};
  const std::string host = tmp / "inputs/host";
  fs::create_directories(host);
  for (auto [f, colour] : {std::pair{0, "red"}, {1, "blue"}}) {
    auto made = osproc::CombinedOutput(
        {}, 1min, "ffmpeg",
        {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
         std::string("color=") + colour + ":s=40x20", "-frames:v", "1", frameFile(host, f)});
    ASSERT_TRUE(made.status.ok()) << made.output;
  }
  // Two input frames for three drawn: the last is held.
  spec.inputs["host"] = {.dir = host, .w = 40, .h = 20, .frames = 2};
  auto res = runMotion(r, {}, spec, "render", {{"out", spec.cache}});
  ASSERT_TRUE(res.ok()) << res.error().message();
  std::string frames[3];
  for (int f = 0; f < 3; ++f) frames[f] = slurp(frameFile(spec.cache, f));
  EXPECT_NE(frames[0], frames[1]);  // the input moved on
  EXPECT_NE(frames[1], frames[2]);  // the keyed bar grew

  const std::string alone = tmp / "alone";
  auto again = runMotion(r, {}, spec, "render", {{"out", alone}, {"ranges", {{1, 2}}}});
  ASSERT_TRUE(again.ok()) << again.error().message();
  // Drawn on its own, frame 1 must pick its input picture and keyed value by frame number, not by
  // the order of drawing.
  EXPECT_EQ(slurp(frameFile(alone, 1)), frames[1]);

  spec.seed = 7;  // the speck lands elsewhere
  // The frame, input and keyed value are those of the earlier draw, so the seed alone can account
  // for a difference.
  auto seeded = runMotion(r, {}, spec, "render", {{"out", tmp / "seeded"}, {"ranges", {{1, 2}}}});
  ASSERT_TRUE(seeded.ok()) << seeded.error().message();
  EXPECT_NE(slurp(frameFile(tmp / "seeded", 1)), frames[1]);
}

// The processes whose command line names the folder.
std::vector<pid_t> naming(const std::string& folder) {
  std::vector<pid_t> out;
  for (const auto& p : testdir::Processes())
    if (p.cmdline.find(folder) != std::string::npos) out.push_back(p.pid);
  return out;
}

TEST_F(Script, APageThatNeverSettlesIsStoppedWithItsBrowser) {
  r.stall = 3s;
  Spec spec = page("stuck");
  bool browserSeen = false;
  auto res = std::async(std::launch::async, [&] {
    return runMotion(r, {}, spec, "render", {{"out", spec.cache}});
  });
  // Unless the browser was seen alive, finding no process at the end would prove nothing. The 50
  // ms wait also paces the polling.
  while (res.wait_for(50ms) != std::future_status::ready)
    if (!naming(spec.work + "/profile-").empty()) browserSeen = true;
  auto ended = res.get();
  EXPECT_TRUE(browserSeen);
  ASSERT_FALSE(ended.ok());
  EXPECT_TRUE(Stalled(ended.error())) << ended.error().message();
  EXPECT_EQ(
      ended.error().message(),
      "a motion draw stalled: the motion clip stuck drew nothing new for 3s (0 of its 3 frames "
      "are drawn and kept)");
  // The browser's processes may take a moment to vanish after runMotion returns, so the list is
  // read again for up to 3 s before the last check.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while (!naming(spec.work + "/profile-").empty() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(naming(spec.work + "/profile-").empty());
}

TEST_F(Script, WhatThePageReachesForOutsideItsFolderIsRefusedAndSaid) {
  Spec spec = page("timelines", 1);
  auto res = runMotion(r, {}, spec, "render", {{"out", spec.cache}});
  ASSERT_TRUE(res.ok()) << res.error().message();
  // A refused request does not fail the render. It is listed in the result, an outside address
  // whole and an absent file by its path in the folder.
  EXPECT_EQ(res->blocked, json::array({"https://example.test/picture.png"}));
  EXPECT_EQ(res->missing, json::array({"lib/absent.js"}));
}

// The RGBA pixels of a PNG, through FFmpeg.
std::string rgbaOf(const std::string& png) {
  // Raw video has no header: 4 bytes a pixel, row after row from the top, so a pixel's offset can
  // be computed.
  auto raw = osproc::Output(
      {}, std::chrono::minutes(1), "ffmpeg",
      {"-nostdin", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
  EXPECT_TRUE(raw.status.ok()) << png;
  return raw.output;
}

TEST_F(Script, ALinkInTheFolderServesOnlyWhatStaysInside) {
  const fs::path dir = tmp / "Motion/linked", other = tmp / "Motion/other";
  fs::create_directories(dir / "pics");
  fs::create_directories(other);
  for (auto [file, colour] :
       {std::pair{dir / "pics/green.png", "green"}, {other / "red.png", "red"}}) {
    auto made = osproc::CombinedOutput(
        {}, 1min, "ffmpeg",
        {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
         std::string("color=") + colour + ":s=16x16", "-frames:v", "1", file.string()});
    ASSERT_TRUE(made.status.ok()) << made.output;
  }
  // in.png and shelf stay in the composition's folder. out.png and sibling lead to the folder next
  // to it, one by a relative path to a file, the other by an absolute path to a folder.
  fs::create_symlink("pics/green.png", dir / "in.png");
  fs::create_directory_symlink("pics", dir / "shelf");
  fs::create_symlink("../other/red.png", dir / "out.png");
  fs::create_directory_symlink(other, dir / "sibling");
  // The target is no picture, so the pixels would look the same either way; the missing list is
  // what shows that it was not served.
  fs::create_symlink("/etc/passwd", dir / "passwd.png");
  // The right half shows what the links inside give, the left what those
  // out of the folder would.
  std::ofstream(dir / "index.html") << R"(<!doctype html>
<html><head><style>html, body { margin: 0; background: transparent; } img { display: none; }</style></head>
<body><div id="root" data-duration="1"><canvas id="c"></canvas></div>
<img id="in" src="in.png"><img id="shelf" src="shelf/green.png">
<img id="out" src="out.png"><img id="sibling" src="sibling/red.png"><img id="passwd" src="passwd.png">
<script>
  const c = document.getElementById("c");
  c.width = tulvo.width;
  c.height = tulvo.height;
  const ctx = c.getContext("2d");
  const put = (id, x, y) => {
    const img = document.getElementById(id);
    if (img.complete && img.naturalWidth) ctx.drawImage(img, x, y, c.width / 2, c.height / 3);
  };
  tulvo.seek = () => {
    ctx.clearRect(0, 0, c.width, c.height);
    put("in", c.width / 2, 0);
    put("shelf", c.width / 2, c.height / 3);
    put("out", 0, 0);
    put("sibling", 0, c.height / 3);
    put("passwd", 0, 2 * c.height / 3);
  };
</script></body></html>
)";
  Spec spec = page("seek", 1);
  spec.dir = dir.string();
  auto res = runMotion(r, {}, spec, "render", {{"out", spec.cache}});
  ASSERT_TRUE(res.ok()) << res.error().message();
  auto missing = res->missing.get<std::vector<std::string>>();
  // Sorted because the order in which the page's pictures are asked for is not what is tested.
  std::sort(missing.begin(), missing.end());
  EXPECT_EQ(missing, (std::vector<std::string>{"out.png", "passwd.png", "sibling/red.png"}));

  const std::string px = rgbaOf(frameFile(spec.cache, 0));
  ASSERT_EQ(px.size(), 160u * 90 * 4);
  // Pixel (120, 15) starts at byte (15 * 160 + 120) * 4 = 10080; its four bytes are red, green,
  // blue and alpha.
  auto at = [&](int x, int y) { return px.substr((std::size_t(y) * 160 + x) * 4, 4); };
  // The page draws in thirds of 30 rows, with middles at 15, 45 and 75; x 40 and 120 are the
  // middles of the left and right halves.
  for (int y : {15, 45}) {
    SCOPED_TRACE(y);
    EXPECT_GT(uint8_t(at(120, y)[1]), 100) << "the link inside draws its green";
    EXPECT_EQ(uint8_t(at(120, y)[0]), 0);
    EXPECT_EQ(uint8_t(at(40, y)[3]), 0) << "the link out draws nothing";
  }
  // The last third has a place for passwd.png on the left and nothing on the right, so the left
  // alone is looked at.
  EXPECT_EQ(uint8_t(at(40, 75)[3]), 0);
}

TEST_F(Script, APageWhoseScriptThrowsFailsWithItsMessage) {
  Spec spec = page("throws");
  const auto start = std::chrono::steady_clock::now();
  auto res = runMotion(r, {}, spec, "render", {{"out", spec.cache}});
  ASSERT_FALSE(res.ok());
  EXPECT_EQ(res.error().message(), "the composition's script failed: the page broke on purpose");
  // Well under the default stall limit of 180 s, so the failure must come from the page's error
  // and not from silence.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  EXPECT_FALSE(fs::exists(frameFile(spec.cache, 0)));
}

TEST_F(Script, AProbeTellsWhatTheCompositionDeclares) {
  auto res = runMotion(r, {}, page("seek"), "probe", json::object());
  ASSERT_TRUE(res.ok()) << res.error().message();
  EXPECT_EQ(res->probe["duration"], 1);
  EXPECT_EQ(res->probe["schema"]["color"]["default"], "#e33");
  EXPECT_EQ(res->probe["sound"], false);
  EXPECT_EQ(res->drawn, "seek");
}

TEST_F(Script, TheCheckFindsFramesThatAreNoFunctionOfTheirTime) {
  struct Case {
    std::string page;
    bool steady;
  } cases[] = {{"frames", true}, {"random", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Spec spec = page(c.page, 6);
    const std::string out = spec.cache + "/check";
    auto res = runMotion(r, {}, spec, "check", {{"at", {1, 4}}, {"out", out}});
    ASSERT_TRUE(res.ok()) << res.error().message();
    // Frames 1 and 4 of the 6 are drawn in three passes: into out itself, into again and into
    // seek.
    for (const char* pass : {"", "again/", "seek/"})
      for (int f : {1, 4}) EXPECT_TRUE(fs::exists(frameFile(out + "/" + pass, f))) << pass << f;
    if (c.steady) {
      // An empty list, not null: the check has to report that it compared the frames and found no
      // difference.
      EXPECT_EQ(res->differs, json::array());
      EXPECT_EQ(res->seek_differs, json::array());
      EXPECT_EQ(res->seekable, true);
    } else {
      EXPECT_EQ(res->differs, json::array({1, 4}));
      EXPECT_EQ(res->seekable, false);
    }
  }
}

TEST_F(Script, TheCheckNamesLayoutFaultsAndTheRealClocksUse) {
  Spec spec = page("lint");
  auto res = runMotion(r, {}, spec, "check", {{"at", {1}}, {"out", spec.cache + "/check"}});
  ASSERT_TRUE(res.ok()) << res.error().message();
  // Checks on the same thing are joined, with a space after each, so a second finding shows up as
  // extra text instead of being lost.
  std::map<std::string, std::string> found;  // what → check
  for (const auto& l : res->lint) found[l["what"]] += l["check"].get<std::string>() + " ";
  EXPECT_EQ(found,
            (std::map<std::string, std::string>{{"edge", "safe_area "},
                                                {"a line far too long for its box", "overflow "},
                                                {"faint", "contrast "},
                                                {"face", "font "}}));
  // The json delimiter is needed because the text holds a closing bracket followed by a quote
  // after "new Date(", which would end a plain raw string.
  EXPECT_EQ(res->notes, json::parse(R"json([{"kind": "clock", "what": "new Date()"},
                                            {"kind": "clock", "what": "setInterval"}])json"));
}

TEST_F(Script, TheSoundIsTheCompositionsMediaLaidAtTheirTimes) {
  const std::string dir = tmp / "Motion/sounding";
  fs::create_directories(dir);
  auto tone = osproc::CombinedOutput({}, 1min, "ffmpeg",
                                     {"-nostdin", "-v", "error", "-f", "lavfi", "-i",
                                      "sine=frequency=440:duration=0.5", dir + "/tone.wav"});
  ASSERT_TRUE(tone.status.ok()) << tone.output;
  // The half-second tone starts at 0.5 s and ends at 1 s, so a sound of 2 s has to include the
  // silence after it.
  std::ofstream(dir + "/index.html")
      << "<div id=root data-duration=2></div><audio src=\"tone.wav\" data-start=\"0.5\"></audio>"
         "<script>tulvo.seek = () => {};</script>";
  Spec spec = page("seek", 6);
  spec.dir = dir;
  auto res = runMotion(r, {}, spec, "sound", {{"out", dir + "/.sound"}});
  ASSERT_TRUE(res.ok()) << res.error().message();
  ASSERT_EQ(res->sound, dir + "/.sound/sound.wav");
  // These options print the bare number, without section or key, so that stod can read it.
  auto probe = osproc::Output(
      {}, 1min, "ffprobe",
      {"-v", "error", "-show_entries", "format=duration", "-of", "default=nw=1:nk=1", res->sound});
  ASSERT_TRUE(probe.status.ok());
  EXPECT_NEAR(std::stod(probe.output), 2.0, 0.05);  // the drawing's length: 6 frames at 3
}

}  // namespace
}  // namespace tulvo::motionrender
