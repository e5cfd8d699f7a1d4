// How motion.check tells pictures apart and words what the renderer found.
#include "internal/server/oprun/motion_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "internal/motion/hash.h"
#include "internal/server/oprun/motion_fixture_test.h"
#include "internal/testdir/testdir.h"
#include "internal/text/png.h"

namespace tulvo::oprun {
namespace {

using motiondraw::RGBA8;
using nlohmann::json;
using testing::MotionOps;
namespace fs = std::filesystem;

// Opaque grey of level v.
RGBA8 grey(int w, int h, uint8_t v) {
  // Fills all four channels with v; the loop below then sets each alpha, the fourth byte, to 255.
  RGBA8 pic{.W = w, .H = h, .P = std::vector<uint8_t>(std::size_t(w) * h * 4, v)};
  for (std::size_t i = 3; i < pic.P.size(); i += 4) pic.P[i] = 255;
  return pic;
}

// The picture with its first n pixels' red raised by levels.
RGBA8 touched(RGBA8 pic, int n, int levels) {
  // The sum is cut to 8 bits, so level plus levels must stay within 255. The highest used here is
  // 80 + 90 = 170.
  for (int i = 0; i < n; i++)
    pic.P[std::size_t(i) * 4] = uint8_t(pic.P[std::size_t(i) * 4] + levels);
  return pic;
}

TEST(MotionNear, AllowsAFewPixelsOffByLittle) {
  // 1920 x 1080 is 2073600 pixels, and a 20000th of that is 103. The cases stand on both sides of
  // that count, and of the largest gap a single pixel may show.
  const RGBA8 base = grey(1920, 1080, 100);
  struct Case {
    const char* what;
    RGBA8 other;
    bool near;
  } cases[] = {
      {"the same", base, true},
      {"103 pixels by 20 levels", touched(base, 103, 20), true},
      {"104 pixels by 20 levels", touched(base, 104, 20), false},
      {"one pixel by 31 levels", touched(base, 1, 31), true},
      {"one pixel by 40 levels", touched(base, 1, 40), false},
      {"another size", grey(1920, 1081, 100), false},
  };
  for (const Case& c : cases) EXPECT_EQ(motionNear(base, c.other), c.near) << c.what;
  // Clear pixels differ in nothing however their colour differs.
  RGBA8 clearA = grey(10, 10, 0), clearB = grey(10, 10, 0);
  // Alpha becomes 0 in both pictures while only clearB gets full red. All 100 pixels would be too
  // far apart if the colours were compared before alpha is applied.
  for (std::size_t i = 0; i < clearB.P.size(); i += 4)
    clearA.P[i + 3] = 0, clearB.P[i + 3] = 0, clearB.P[i] = 255;
  EXPECT_TRUE(motionNear(clearA, clearB));
}

TEST(MotionDiffer, NamesFramesThatDifferOrCannotBeRead) {
  testdir::TempDir tmp;
  const std::string dir = tmp.path;
  fs::create_directories(tmp / "again");
  // A failed ASSERT_TRUE returns from this lambda only; the test is marked as failed but goes on.
  auto put = [](const std::string& file, const RGBA8& pic) {
    auto png = text::RGBA8PNG(pic.P.data(), pic.W, pic.H);
    ASSERT_TRUE(png);
    std::ofstream(file, std::ios::binary) << *png;
  };
  // At 64 x 36 the allowance is a single pixel, so the cases below turn on how far that pixel is
  // off.
  const RGBA8 a = grey(64, 36, 80);
  put(motion::Frame(dir, 0), a);
  // One pixel off by 5 levels is within the allowance, so frame 0 is not named.
  put(motion::Frame(dir + "/again", 0), touched(a, 1, 5));
  put(motion::Frame(dir, 1), a);
  // One pixel again, but 90 levels is too far for any allowance.
  put(motion::Frame(dir + "/again", 1), touched(a, 1, 90));
  put(motion::Frame(dir, 2), a);  // its second drawing is missing
  // The file exists but does not decode, which counts the same as a missing one.
  std::ofstream(motion::Frame(dir, 3)) << "not a picture";
  put(motion::Frame(dir + "/again", 3), a);
  // The "x" is not a number and is skipped without an error.
  EXPECT_EQ(motionDiffer(dir, "again", json({0, 1, 2, 3, "x"})), (std::vector<int64_t>{1, 2, 3}));
  // A null list, as when the renderer names no frames, gives no differences.
  EXPECT_TRUE(motionDiffer(dir, "again", json()).empty());
}

TEST(CheckProblems, WordEachFindingOnceInOrder) {
  motionrender::MotionResult r;
  r.blocked = {"https://x.test/a.js"};
  r.missing = {"gone.png"};
  // Only the note of kind "clock" becomes a problem.
  r.notes = {{{"kind", "clock"}, {"what", "new Date()"}}, {{"kind", "other"}, {"what", "x"}}};
  r.errors = {"broken"};
  // The second contrast entry repeats the check and the words of the first, so its 1.2 is not
  // told. The overflow entry has the same words under another check and stays. No wording exists
  // for "sparkle", so it is dropped.
  r.lint = {
      {{"check", "contrast"}, {"what", "Late news"}, {"ratio", 1.5}},
      {{"check", "contrast"}, {"what", "Late news"}, {"ratio", 1.2}},
      {{"check", "overflow"}, {"what", "Late news"}, {"frame", 4}},
      {{"check", "safe_area"}, {"what", "Top"}, {"frame", 0}, {"box", {2, 3, 40, 20}}},
      {{"check", "font"}, {"what", "Top"}, {"font", "Nope Sans"}},
      {{"check", "sparkle"}, {"what", "Top"}},
  };
  // The differing frames are passed in directly, so no pictures are needed here.
  const json got = checkProblems(r, {3, 7});
  // The whole array is compared, so the order counts: determinism, network, missing, clock and
  // page errors, then the lint entries as they came. Only safe_area carries a box.
  const json want = json::array({
      {{"check", "determinism"},
       {"problem",
        "frames [3 7] came out different when drawn again: something reads the real clock, races "
        "a load, or keeps state outside the clock"}},
      {{"check", "network"},
       {"problem", "it reaches for the network (https://x.test/a.js): put the file in its folder"}},
      {{"check", "missing"}, {"problem", "it asks for gone.png, which isn't in its folder"}},
      {{"check", "clock"}, {"problem", "it uses new Date(), which runs on the real clock"}},
      {{"check", "error"}, {"problem", "the page: broken"}},
      {{"check", "contrast"},
       {"problem", "“Late news” is hard to read against its background (contrast 1.5)"}},
      {{"check", "overflow"}, {"problem", "“Late news” is cut off by its box (frame 4)"}},
      {{"check", "safe_area"},
       {"problem", "“Top” runs outside the title-safe area (frame 0)"},
       {"box", {2, 3, 40, 20}}},
      {{"check", "font"},
       {"problem",
        "“Top” asks for the face Nope Sans, which isn't loaded: it shows in a fallback (put the "
        "font file in the folder with @font-face)"}},
  });
  EXPECT_EQ(got, want) << got.dump(2);
  // No findings give an empty array and not null, so a caller can take its size.
  EXPECT_EQ(checkProblems(motionrender::MotionResult{}, {}), json::array());
}

// A page that does most things wrong: it throws, loads from the network
// and a file it lacks, reads the real clock and random numbers, and sets
// a line in the corner in a face it never loads.
constexpr const char* kWrongPage = R"(<!doctype html>
<html><body style="margin: 0; background: #000">
<img src="gone.png"><script src="https://x.test/a.js"></script>
<div id="t" style="position: absolute; left: 8px; top: 8px; color: #fff; font: 40px 'Nope Sans'">Late news</div>
<canvas id="c" style="position: absolute; left: 0; top: 200px"></canvas>
<script>
  const c = document.getElementById("c");
  c.width = 400;
  c.height = 200;
  const ctx = c.getContext("2d");
  tulvo.seek = () => {
    const born = new Date();
    ctx.fillStyle = `rgb(${Math.floor(Math.random() * 255)}, ${born.getMilliseconds() % 255}, 0)`;
    ctx.fillRect(0, 0, c.width, c.height);
  };
  throw new Error("broken on purpose");
</script></body></html>
)";

TEST_F(MotionOps, CheckFindsWhatAPageDoesWrong) {
  // A clip of 20 frames, so both frames asked for, 2 and 12, lie inside it.
  const std::string clip = motionClipOf("wrong", kWrongPage, 20);
  auto out = run(runMotionCheck, {{"clip", clip}, {"at", {2, 12}}});
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  EXPECT_EQ(r["at"], json({2, 12}));
  EXPECT_EQ(r["ok"], false);
  // The canvas is filled from random numbers and the real clock, so a picture drawn after a seek
  // does not match either.
  EXPECT_EQ(r["seekable"], false);
  EXPECT_EQ(r["capture"], "screenshot");
  EXPECT_EQ(r["drawn"], "seek");
  // The page's error comes once for each time the page was loaded.
  std::vector<std::string> checks;
  for (const json& p : r["problems"]) checks.push_back(p["check"]);
  // std::unique removes only neighbouring repeats. That is enough for the repeated page errors,
  // which are added one after another, and without sorting the order of the checks is still
  // tested.
  checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
  EXPECT_EQ(checks, (std::vector<std::string>{"determinism", "network", "missing", "clock", "error",
                                              "safe_area", "font"}))
      << r.dump(2);
  // Gives the first problem of that check, or an empty object if there is none.
  auto problem = [&](const std::string& check) {
    for (const json& p : r["problems"])
      if (p["check"] == check) return p;
    return json::object();
  };
  // The first 33 characters end just after "different ", which covers the frame list; the full
  // sentence is compared in the test of checkProblems.
  EXPECT_EQ(problem("determinism")["problem"].get<std::string>().substr(0, 33),
            "frames [2 12] came out different ");
  EXPECT_EQ(problem("missing")["problem"], "it asks for gone.png, which isn't in its folder");
  EXPECT_EQ(problem("error")["problem"], "the page: broken on purpose");
  EXPECT_EQ(problem("safe_area")["problem"],
            "“Late news” runs outside the title-safe area (frame 2)");
  EXPECT_EQ(problem("safe_area")["box"].size(), 4u);
  const json& problems = r["problems"];
  // The count is taken from the result because page errors repeat, and each repeat is a problem of
  // its own.
  EXPECT_EQ(out->Note,
            fmt::format("{} problem(s): fix them with motion.edit_source or motion.set and "
                        "check again",
                        problems.size()));
  const engine::Clip c = *clip_(clip);
  // Built again from the same clip to learn the cache folder that the check drew into.
  auto spec = motiondraw::MotionSpec(p->View, *e->Get(tl)->timeline, *c.motion, c.id, c.len, "");
  ASSERT_TRUE(spec);
  // The first drawing lies in check itself, the second in again and the one after a seek in seek.
  for (const char* sub : {"", "again", "seek"})
    EXPECT_TRUE(fs::exists(motion::Frame(spec->Cache + "/check/" + sub, 12))) << sub;
}

TEST_F(MotionOps, CheckOfAGoodClipIsClean) {
  const std::string clip = motionClipOf("box", testing::kBoxPage, 100);
  auto out = run(runMotionCheck, {{"clip", clip}});
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  // With no frames given, five are spread over 0 to 99. The even steps are 24.75, 49.5 and 74.25,
  // which round to 25, 50 and 74.
  EXPECT_EQ(r["at"], json({0, 25, 50, 74, 99}));
  EXPECT_EQ(r["ok"], true) << r.dump(2);
  EXPECT_EQ(r["problems"], json::array());
  EXPECT_EQ(r["seekable"], true);
  EXPECT_EQ(out->Note, "Clean: it draws the same every time, inside the safe area, readable");

  // Frames past its end leave nothing to check.
  auto none = run(runMotionCheck, {{"clip", clip}, {"at", {250}}});
  ASSERT_TRUE(none) << none.error().message();
  EXPECT_EQ(none->Result["at"], json::array());
  EXPECT_EQ(none->Result["ok"], true);
}

}  // namespace
}  // namespace tulvo::oprun
