// motion.render and motion.export over a real host: every frame drawn by
// the real renderer in Chromium, written out by Debian's FFmpeg.
#include "internal/server/oprun/motion_export.h"

#include <gtest/gtest.h>

#include "internal/motion/hash.h"
#include "internal/osproc/run.h"
#include "internal/server/host/mode.h"
#include "internal/server/motiondraw/motion_pics.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/oprun/motion_fixture_test.h"

namespace tulvo::oprun {
namespace {

using testing::json;
using testing::MotionOps;
namespace fs = std::filesystem;

// Draws frame f's number as its red, but frames 10 to 19 all alike.
constexpr const char* kHeldPage = R"(<!doctype html>
<html><body style="margin: 0"><canvas id="c"></canvas><script>
  const c = document.getElementById("c");
  c.width = tulvo.width;
  c.height = tulvo.height;
  const ctx = c.getContext("2d");
  tulvo.onFrame((t, f) => {
    ctx.clearRect(0, 0, c.width, c.height);
    ctx.fillStyle = `rgb(${f >= 10 && f < 20 ? 200 : f * 5}, 0, 0)`;
    ctx.fillRect(0, 0, c.width, c.height);
  });
  tulvo.seek = () => {};
</script></body></html>
)";

// What ffprobe says of the file's first video stream.
json probed(const std::string& file) {
  // Counting frames makes ffprobe decode the stream, so nb_read_frames is what can really be read
  // and not what the container claims.
  osproc::Ran ran =
      osproc::Output({}, osproc::ProbeTime, "ffprobe",
                     {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                      "stream=codec_name,profile,pix_fmt,width,height,nb_read_frames:"
                      "stream_tags=alpha_mode:format=duration",
                      "-of", "json", file});
  EXPECT_TRUE(ran.status) << ran.output;
  // Parsing without exceptions turns bad output into a discarded value, which is no object; the
  // empty object returned then fails the caller's checks instead of ending the test run.
  json j = json::parse(ran.output, nullptr, false);
  if (!j.is_object() || j["streams"].empty()) return json::object();
  json s = j["streams"][0];
  // The duration is asked of the container, not of the stream, and is put beside the stream's
  // fields so that callers read one object.
  s["duration"] = j["format"].value("duration", "");
  return s;
}

// The first frame's alpha as a 4 × 4 grey picture, rows from the top; VP9
// keeps it where only libvpx's decoder reads it.
std::string alphaOf(const std::string& file, const std::string& decoder = "") {
  std::vector<std::string> args = {"-v", "error", "-nostdin"};
  // A decoder named before -i applies to reading the file; after it, the same option would choose
  // an encoder.
  if (!decoder.empty()) args.insert(args.end(), {"-c:v", decoder});
  // Nearest-neighbour scaling takes single pixels without blending, so the 16 bytes keep hard
  // edges: byte 0 comes from the upper left and byte 15 from the lower right.
  args.insert(args.end(),
              {"-i", file, "-frames:v", "1", "-vf", "alphaextract,scale=4:4:flags=neighbor", "-f",
               "rawvideo", "-pix_fmt", "gray", "-"});
  osproc::Ran ran = osproc::Output({}, osproc::ProbeTime, "ffmpeg", args);
  EXPECT_TRUE(ran.status) << ran.output;
  return ran.output;
}

// The rate must reach FFmpeg with its digits whole: 29.97002997 cut to 29.97 would slowly drift
// from the timeline.
TEST(ExportArgs, WriteTheRateAsStored) {
  for (auto [fps, text] :
       {std::pair{25.0, "25"}, {23.976, "23.976"}, {29.97002997, "29.97002997"}}) {
    const auto args = exportArgs("/c", fps, "prores4444", "/o.mov");
    auto it = std::find(args.begin(), args.end(), "-framerate");
    ASSERT_NE(it, args.end());
    EXPECT_EQ(*(it + 1), text);
    // From the flag on, the arguments are the flag, the rate, -i and the input pattern, so the
    // pattern is three places along.
    EXPECT_EQ(*(it + 3), "/c/%06d.png");
    EXPECT_NE(std::find(args.begin(), args.end(), "yuva444p10le"), args.end());
    EXPECT_EQ(args.back(), "/o.mov");
  }
}

TEST_F(MotionOps, RenderDrawsEveryFrameAndCountsTheHeldOnes) {
  const std::string clip = motionClipOf("held", kHeldPage, 30);
  auto out = run(runMotionRender, {{"clip", clip}});
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  EXPECT_EQ(r["clip"], clip);
  EXPECT_EQ(r["frames"], 30);
  EXPECT_EQ(r["size"], json({1920, 1080}));
  // Frames 10 to 19 are all drawn with red 200, while the others get five times their number, from
  // 0 to 45 and from 100 to 145. No other neighbours match, so the one run gives 10.
  EXPECT_EQ(r["held_frames"], 10) << r.dump();
  EXPECT_GE(r["seconds"].get<double>(), 0);

  // The spec is built again from the stored clip, apart from the op, and has to lead to the same
  // filled cache.
  const engine::Clip c = *clip_(clip);
  auto spec = motiondraw::MotionSpec(p->View, *e->Get(tl)->timeline, *c.motion, c.id, c.len, "");
  ASSERT_TRUE(spec);
  EXPECT_TRUE(motiondraw::motionComplete(*spec));
  // Drawn already: the cache answers the op, with the same count.
  json again = op("motion.render", {{"clip", clip}});
  ASSERT_EQ(again["status"], "ok") << again.dump();
  EXPECT_EQ(again["result"]["held_frames"], 10);
}

// Both runners are tried in Lite before the mode changes, so the missing cache folder shows that
// neither got as far as drawing. In Pro the size doubles on each side, from 1920 × 1080 to 3840 ×
// 2160.
TEST_F(MotionOps, FourKIsRefusedInLiteAndDrawnAtTwiceTheScaleInPro) {
  const std::string clip = motionClipOf("box", testing::kBoxPage, 1);
  ASSERT_TRUE(server::SetMode(p->View, "lite"));
  for (const server::OpRunner& runner :
       {server::OpRunner(runMotionRender), server::OpRunner(runMotionExport)}) {
    // Both runners get the same arguments; the render op does not read the format.
    auto refused = run(runner, {{"clip", clip}, {"size", "4k"}, {"format", "png"}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "4K motion clips are part of Pro (Settings → Mode): Lite draws them at 1080p");
  }
  EXPECT_FALSE(fs::exists(dir1() / "cache" / "motion")) << "nothing was drawn";

  ASSERT_TRUE(server::SetMode(p->View, "pro"));
  auto out = run(runMotionExport, {{"clip", clip}, {"size", "4k"}, {"format", "png"}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result["size"], json({3840, 2160}));
  // The clip is one frame long, so frame 0 is the whole export. Reading the file's own size proves
  // the pixels were drawn at 4K and not just reported so.
  auto png = motiondraw::ReadPNG((dir1() / "Renders" / "box" / "box_000000.png").string());
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(png->W, 3840);
  EXPECT_EQ(png->H, 2160);
}

TEST_F(MotionOps, ExportWritesProResWithAlphaIntoRendersAndWebMWhereAsked) {
  const std::string clip = motionClipOf("box", testing::kBoxPage, 10);
  auto mov = run(runMotionExport, {{"clip", clip}});
  ASSERT_TRUE(mov) << mov.error().message();
  const std::string file = (dir1() / "Renders" / "box.mov").string();
  // No path was given, so the file takes the composition's name and the format's ending under
  // Renders.
  EXPECT_EQ(
      mov->Result,
      json({{"path", file}, {"frames", 10}, {"size", {1920, 1080}}, {"format", "prores4444"}}));
  json s = probed(file);
  EXPECT_EQ(s["codec_name"], "prores") << s.dump();
  EXPECT_EQ(s["profile"], "4444");
  // Comparing eight characters checks for the alpha plane and full chroma but leaves the bit depth
  // open, since a decoder may report another depth than was encoded.
  EXPECT_EQ(s["pix_fmt"].get<std::string>().substr(0, 8), "yuva444p") << "it carries alpha";
  EXPECT_EQ(s["width"], 1920);
  EXPECT_EQ(s["nb_read_frames"], "10");
  EXPECT_NEAR(std::stod(s.value("duration", "0")), 0.4, 0.001) << "10 frames at 25 fps";
  // Clear but for the box over the lower right quarter.
  std::string alpha = alphaOf(file);
  ASSERT_EQ(alpha.size(), 16u);
  // The corners are checked against bounds near 0 and 255, not the exact values, which leaves room
  // for conversion and coding.
  EXPECT_LT(uint8_t(alpha[0]), 8);
  EXPECT_GT(uint8_t(alpha[15]), 247);

  // A full path outside the project is written as given, and the op makes its folder where needed.
  const std::string webm = fs::path(tmp / "out").string() + "/box.webm";
  auto vp9 = run(runMotionExport, {{"clip", clip}, {"format", "webm_alpha"}, {"path", webm}});
  ASSERT_TRUE(vp9) << vp9.error().message();
  EXPECT_EQ(vp9->Result["path"], webm);
  s = probed(webm);
  EXPECT_EQ(s["codec_name"], "vp9") << s.dump();
  // The tag's name may come back in lower or upper case, so both spellings are tried.
  EXPECT_EQ(s["tags"].value("alpha_mode", s["tags"].value("ALPHA_MODE", "")), "1") << s.dump();
  EXPECT_EQ(s["nb_read_frames"], "10");
  // The duration may be off by 0.02 s here, half a frame at 25 fps, against 0.001 s for the MOV.
  EXPECT_NEAR(std::stod(s.value("duration", "0")), 0.4, 0.02);
  alpha = alphaOf(webm, "libvpx-vp9");
  ASSERT_EQ(alpha.size(), 16u);
  EXPECT_LT(uint8_t(alpha[0]), 8);
  EXPECT_GT(uint8_t(alpha[15]), 247);
}

// Goes through motion.create with a starter, so it also covers a composition whose page the
// fixture did not write.
TEST_F(MotionOps, ExportOfAStarterAsPNGsWritesEachFrameInItsFolder) {
  json made = op("motion.create", {{"template", "lower-third"}, {"len", 3}});
  ASSERT_EQ(made["status"], "ok") << made.dump();
  auto out = run(runMotionExport, {{"clip", made["result"]["clip"]}, {"format", "png"}});
  ASSERT_TRUE(out) << out.error().message();
  const fs::path folder = dir1() / "Renders" / "lower-third";
  // The whole result is compared, which also holds that a PNG export names a folder and has no
  // format entry.
  EXPECT_EQ(out->Result, json({{"path", folder.string()}, {"frames", 3}, {"size", {1920, 1080}}}));
  std::vector<std::string> names;
  for (const auto& f : fs::directory_iterator(folder)) names.push_back(f.path().filename());
  // A directory iterator gives its entries in no set order, so the names are sorted before the
  // comparison. Comparing the full list also catches stray files.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"lower-third_000000.png", "lower-third_000001.png",
                                             "lower-third_000002.png"}));
  auto png = motiondraw::ReadPNG((folder / names.back()).string());
  ASSERT_TRUE(png) << png.error().message();
  EXPECT_EQ(png->W, 1920);
  EXPECT_EQ(png->H, 1080);
  EXPECT_EQ(fs::status(folder / names[0]).permissions() & fs::perms::all, fs::perms(0644));
}

// Each case fails on one argument: an unknown format, a relative path and a clip that does not
// exist.
TEST_F(MotionOps, ExportRefusesWhatItCannotWriteBeforeDrawing) {
  const std::string clip = motionClipOf("box", testing::kBoxPage, 10);
  struct Case {
    json args;
    std::string error;
  } cases[] = {
      {{{"clip", clip}, {"format", "mp4"}}, "format is prores4444, webm_alpha or png"},
      {{{"clip", clip}, {"path", "Renders/box.mov"}}, "path is a full path"},
      {{{"clip", "c99"}}, "no clip c99"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto out = run(runMotionExport, c.args);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.error);
  }
  // Looked at once after all the cases, so a single one that drew or made a folder too early fails
  // the test.
  EXPECT_FALSE(fs::exists(dir1() / "cache" / "motion")) << "nothing was drawn";
  EXPECT_FALSE(fs::exists(dir1() / "Renders"));
}

}  // namespace
}  // namespace tulvo::oprun
