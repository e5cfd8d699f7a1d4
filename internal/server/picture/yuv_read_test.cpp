/*
 * Tests the choice of a raw YUV reading and the file probe it rests on. The first test feeds
 * made-up probe results to YUVReadOf, so it needs neither a GPU nor a media file. The ProbeFile
 * tests make small real files with FFmpeg and check what is read from them, including files that
 * are broken, replaced at the same path, or probed with a stop already requested.
 */
#include "internal/server/picture/yuv_read.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "internal/server/picture/comp_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::picture {
namespace {

using Args = std::vector<std::string>;

TEST(YUVRead, HowAProbedStreamIsRead) {
  // Not kRenderNode, so a path written into the arguments by mistake instead of the one passed in
  // would show.
  const std::string node = "/dev/dri/renderD129";
  const Args vaapi = {"-hwaccel", "vaapi", "-hwaccel_device", node};
  auto probed = [](std::string codec, std::string pix, int w = 1920, int h = 1080) {
    return Probed{.codec = std::move(codec), .pix = std::move(pix), .w = w, .h = h};
  };
  // The defaults describe a 1080p decode in software that gives YUV of video range. An empty node
  // means there is no render node.
  struct Case {
    const char* name;
    Probed p;
    bool hardware = true;
    std::string node;
    int dw = 1920, dh = 1080;
    bool yuv = true;
    std::string pix = "";
    Args hw = {};
    bool full = false;
  };
  // Only the name says full range here, while fullRange below says it by the flag alone; both must
  // end as a full form.
  Probed jpeg = probed("h264", "yuvj420p");
  Probed rotated = probed("h264", "yuv420p");
  rotated.turn = true;
  Probed fullRange = probed("h264", "yuv420p");
  fullRange.full = true;
  // The size limit is tried on both sides at 1920 × 1080: 0.7 · 3840 = 2688 is too wide, while
  // 2742 × 1542 gives 1919.4 × 1079.4 and just fits. The 12-bit case has hardware off, so it is
  // the layout itself that is refused.
  const std::vector<Case> cases = {
      {"8-bit 4:2:0 in hardware", probed("h264", "yuv420p"), true, node, 1920, 1080, true, "nv12",
       vaapi},
      {"10-bit 4:2:0 in hardware", probed("hevc", "yuv420p10le"), true, node, 1920, 1080, true,
       "p010le", vaapi},
      {"the range of a full-range stream in hardware", fullRange, true, node, 1920, 1080, true,
       "nv12", vaapi, true},
      {"a full-range 4:2:0 name in hardware", jpeg, true, node, 1920, 1080, true, "nv12", vaapi,
       true},
      {"no render node: software", probed("av1", "yuv420p"), true, "", 1920, 1080, true, "yuv420p"},
      {"hardware not asked (not streaming, or TULVO_HWDEC=0)", probed("vp9", "yuv420p"), false,
       node, 1920, 1080, true, "yuv420p"},
      {"a codec not decoded in hardware", probed("ffv1", "yuv420p"), true, node, 1920, 1080, true,
       "yuv420p"},
      {"4:2:2 is not decoded in hardware", probed("h264", "yuv422p10le"), true, node, 1920, 1080,
       true, "yuv422p10le"},
      {"a full-range name in software", jpeg, false, node, 1920, 1080, true, "yuvj420p", {}, true},
      {"yuvj444p", probed("mjpeg", "yuvj444p"), true, node, 1920, 1080, true, "yuvj444p", {}, true},
      {"4K decoded at 1080p is scaled by the decoder", probed("h264", "yuv420p", 3840, 2160), true,
       node, 1920, 1080, false},
      {"just within 0.7 of the decode size", probed("h264", "yuv420p", 2742, 1542), false, "", 1920,
       1080, true, "yuv420p"},
      {"a rotated stream", rotated, true, node, 1920, 1080, false},
      {"no pixel format found", probed("h264", ""), true, node, 1920, 1080, false},
      {"no size found", probed("h264", "yuv420p", 0, 0), true, node, 1920, 1080, false},
      {"RGB", probed("ffv1", "gbrp"), true, node, 1920, 1080, false},
      {"12-bit 4:2:0 is not read", probed("hevc", "yuv420p12le"), false, node, 1920, 1080, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = YUVReadOf(c.p, "709", c.dw, c.dh, c.hardware, c.node);
    ASSERT_EQ(r.has_value(), c.yuv);
    // A refused stream has nothing more to compare.
    if (!r) continue;
    EXPECT_EQ(r->pix, c.pix);
    EXPECT_EQ(r->hw, c.hw);
    EXPECT_EQ(r->form.full, c.full);
    // At the stream's own size, in the layout of the format written.
    std::string layout = c.pix;
    // Drops the j, as yuvj420p has the layout of yuv420p; the range is passed apart, as c.full.
    if (layout.starts_with("yuvj")) layout.erase(3, 1);
    EXPECT_EQ(r->form, gpu::FormOf(layout, uint32_t(c.p.w), uint32_t(c.p.h), "709", c.full).first);
  }
  // The matrix name must reach the form: 0.299 is the red weight of BT.601, where the cases above
  // all use 709.
  auto bt601 = YUVReadOf(probed("h264", "yuv420p"), "601", 1920, 1080, false, "");
  ASSERT_TRUE(bt601);
  EXPECT_EQ(bt601->form.kr, 0.299);
}

// Each test gets a fixture, and so a directory, of its own.
class ProbeFile : public ::testing::Test {
 protected:
  // The extra arguments go between input and output, so FFmpeg applies them to the output. The
  // clip is 64 × 36 and 5 frames long (0.2 s at 25 a second).
  std::string make(const std::string& name, const Args& more) {
    const std::string path = (std::filesystem::path(dir.path) / name).string();
    Args args = {"-f", "lavfi", "-i", "testsrc2=s=64x36:r=25:d=0.2"};
    args.insert(args.end(), more.begin(), more.end());
    args.push_back(path);
    testing::MakeMedia(args);
    return path;
  }
  testdir::TempDir dir{"tulvo-probe-file"};
};

TEST_F(ProbeFile, TellsHowTheFirstVideoStreamIsStored) {
  // The turned file below is copied from this one, so it has to be made first.
  const Probed plain = probeFile({}, make("plain.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}));
  EXPECT_EQ(plain.codec, "h264");
  EXPECT_EQ(plain.pix, "yuv420p");
  EXPECT_EQ(plain.w, 64);
  EXPECT_EQ(plain.h, 36);
  EXPECT_FALSE(plain.full);
  EXPECT_FALSE(plain.turn);

  const Probed jpeg = probeFile({}, make("jpeg.mp4", {"-c:v", "libx264", "-pix_fmt", "yuvj420p"}));
  EXPECT_EQ(jpeg.pix, "yuvj420p");
  EXPECT_TRUE(jpeg.full);

  const std::string turned = (std::filesystem::path(dir.path) / "turned.mp4").string();
  // The stream is copied, not encoded again, so the turn can be known only from what the file says
  // about itself.
  testing::MakeMedia({"-i", (std::filesystem::path(dir.path) / "plain.mp4").string(), "-c", "copy",
                      "-metadata:s:v:0", "rotate=90", turned});
  EXPECT_TRUE(probeFile({}, turned).turn);

  const std::string broken = (std::filesystem::path(dir.path) / "broken.mp4").string();
  // The unnamed stream closes at the end of the statement, so the text is on disk before the
  // probe.
  std::ofstream(broken) << "no picture in here";
  EXPECT_TRUE(probeFile({}, broken).pix.empty());
  // A missing file answers as an unreadable one does, with an empty pixel format, for which
  // YUVReadOf gives no reading.
  EXPECT_TRUE(probeFile({}, broken + ".missing").pix.empty());
}

// A proxy made again at the same path is not taken for the old one.
TEST_F(ProbeFile, AFileMadeAgainAtTheSamePathIsProbedAgain) {
  const Args h264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p"};
  const std::string path = make("proxy.mp4", h264);
  // This first probe matters: without it there would be no earlier answer to be wrongly given
  // again.
  EXPECT_EQ(probeFile({}, path).pix, "yuv420p");
  // Both format and width change, so an answer kept from the first file would fail on either.
  make("proxy.mp4", {"-vf", "scale=32:18", "-c:v", "libx264", "-pix_fmt", "yuv444p"});
  const Probed again = probeFile({}, path);
  EXPECT_EQ(again.pix, "yuv444p");
  EXPECT_EQ(again.w, 32);
}

// A probe stopped before it ends is not kept as the file's answer.
TEST_F(ProbeFile, AStoppedProbeIsNotKept) {
  const std::string path = make("stopped.mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  std::stop_source stopped;
  // Stop is requested before the probe begins, so the outcome does not hang on timing.
  stopped.request_stop();
  EXPECT_TRUE(probeFile(stopped.get_token(), path).pix.empty());
  // Same path and same file, now with a token that never stops: an empty answer kept from the call
  // above would show here.
  EXPECT_EQ(probeFile({}, path).pix, "yuv420p");
}

}  // namespace
}  // namespace tulvo::picture
