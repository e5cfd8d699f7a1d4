/*
 * Tests the timeline frames served by /api/frame and /api/frame/full, together with the drawing
 * size and digest behind them. The fixture lays clips of known colours on a small timeline, so a
 * decoded pixel tells which clip was drawn. The count of FFmpeg runs tells a cached answer from a
 * fresh drawing, and edits in between must change what comes back.
 */
#include "internal/server/projects/record_frames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "internal/server/projects/frames_fixture_test.h"

namespace tulvo::projects {
namespace {

using testing::put;

TEST(RecordSize, TimelinesDrawNear1280OnTheLongSideAndUpToTheirOwnSizeAsTheWidthNeeds) {
  struct Case {
    int64_t w, h, width;
    int wantW, wantH;
  };
  // For 1920×1080 at 448 the 1280 floor decides: the scale is 0.667 although 448 needs just 0.233.
  // At 4096 the timeline's own size caps it at 1. The empty timeline scales to 0 and is raised to
  // 2 each way.
  for (const Case& c : std::vector<Case>{
           {1920, 1080, 448, 1280, 720},
           {1920, 1080, 4096, 1920, 1080},
           {3840, 2160, 1920, 1920, 1080},
           {3000, 1000, 2000, 2000, 666},
           {640, 360, 64, 1280, 720},
           {640, 360, 4096, 1280, 720},
           {1000, 1000, 448, 1280, 1280},
           {0, 0, 448, 2, 2},
       }) {
    DrawSize got = RecordSize(c.w, c.h, c.width);
    EXPECT_EQ(got.w, c.wantW) << c.w << "x" << c.h << " at " << c.width;
    EXPECT_EQ(got.h, c.wantH) << c.w << "x" << c.h << " at " << c.width;
  }
}

// A 64 × 36 timeline: pure red for its first 50 frames, then a still white
// on its left half and black on its right, a testsrc2 clip and a file that
// holds no picture.
struct TimelineFrames : testing::FramesFixture {
  std::string tl;

  void SetUp() override {
    FramesFixture::SetUp();
    // FFV1 is lossless, so the red reaches the compositor unaltered and a later difference comes
    // from drawing, scaling or JPEG.
    add({source("red", "red",
                media("red.mkv",
                      "-f lavfi -i color=black:s=64x36:r=25:d=2 -vf "
                      "format=gbrp,geq=r=255:g=0:b=0,format=bgr0 -c:v ffv1"),
                50, 25),
         still(),
         source("src2", "src2",
                media("src2.mkv", "-f lavfi -i testsrc2=s=64x36:r=25:d=2 -c:v ffv1"), 50, 25)});
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    // The source claims 50 frames, so its clip can be placed like the others, and the failure
    // shows when a frame of it is drawn.
    std::ofstream(dir() + "/Media/broken.mkv") << "no picture in here";
    add({source("broken", "broken", dir() + "/Media/broken.mkv", 50, 25)});
    // Frame 10 therefore falls in red, 60 in the still and 160 in the broken file, the positions
    // the tests ask for.
    edit({put("red", 0), put("still", 50), put("src2", 100), put("broken", 150)});
  }

  engine::Source still() {
    engine::Source s =
        source("still", "still",
               media("still.png",
                     "-f lavfi -i \"color=black:s=64x36,format=gbrp,geq=r='255*lt(X,32)':g='255*"
                     "lt(X,32)':b='255*lt(X,32)'\" -frames:v 1"),
               1, 25);
    s.still = true;
    s.media[0].kind = "image";
    return s;
  }
  void edit(std::vector<engine::Op> ops) {
    engine::Request r;
    r.ops = std::move(ops);
    // Apply can return a result whose status is not ok, so both the result and its status are
    // checked.
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);
  }
};

// Whether the pixel is the colour within a few steps.
::testing::AssertionResult near(const unsigned char* px, int r, int g, int b) {
  // JPEG is lossy, hence 8 levels of room in each channel: 247 still passes for 255, while 246
  // does not.
  if (std::abs(px[0] - r) <= 8 && std::abs(px[1] - g) <= 8 && std::abs(px[2] - b) <= 8)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << int(px[0]) << ", " << int(px[1]) << ", " << int(px[2]) << ") is not (" << r
         << ", " << g << ", " << b << ")";
}

TEST_F(TimelineFrames, AFrameIsDrawnOnceUntilAnEditAndScaledToTheAskedWidth) {
  auto red = get("/api/frame?tl=" + tl + "&at=10&w=448");
  ASSERT_EQ(red.result_int(), 200) << red.body();
  EXPECT_EQ(server::testing::Field(red, "Content-Type"), "image/jpeg");
  EXPECT_EQ(server::testing::Field(red, "Cache-Control"), "max-age=3600");
  testing::Decoded pic = testing::decodeJPEG(red.body());
  EXPECT_EQ(pic.w, 448);
  // The height follows the timeline's shape: 36 × 448 / 64 = 252.
  EXPECT_EQ(pic.h, 252);
  EXPECT_TRUE(near(pic.at(10, 10), 255, 0, 0));
  EXPECT_TRUE(near(pic.at(440, 245), 255, 0, 0));

  auto still = get("/api/frame?tl=" + tl + "&at=60&w=200");
  ASSERT_EQ(still.result_int(), 200) << still.body();
  pic = testing::decodeJPEG(still.body());
  EXPECT_EQ(pic.w, 200);
  // The still changes colour at half its width, which is x = 100 here, so the two samples lie well
  // to either side of it.
  EXPECT_TRUE(near(pic.at(20, 50), 255, 255, 255));
  EXPECT_TRUE(near(pic.at(180, 50), 0, 0, 0));

  // Taken after both frames are drawn. An equal count later means the cache answered, and a higher
  // one means FFmpeg ran again.
  const size_t runs = ffmpegRuns().size();
  EXPECT_GT(runs, 0u);
  auto again = get("/api/frame?tl=" + tl + "&at=10&w=448");
  EXPECT_EQ(again.body(), red.body());
  EXPECT_EQ(ffmpegRuns().size(), runs) << "the frame came from the cache";

  auto broken = get("/api/frame?tl=" + tl + "&at=160");
  EXPECT_EQ(broken.result_int(), 404) << broken.body();
  EXPECT_FALSE(errorOf(broken).empty());

  // Puts the still over frame 10. The timeline's digest changes, so the same URL no longer finds
  // the red JPEG.
  edit({put("still", 0)});
  auto edited = get("/api/frame?tl=" + tl + "&at=10&w=448");
  ASSERT_EQ(edited.result_int(), 200) << edited.body();
  EXPECT_GT(ffmpegRuns().size(), runs) << "an edit draws the frame anew";
  pic = testing::decodeJPEG(edited.body());
  EXPECT_TRUE(near(pic.at(10, 10), 255, 255, 255));
}

TEST_F(TimelineFrames, TheFullFrameIsA16BitPNGOfTheTimelinesOwnSize) {
  auto r = get("/api/frame/full?tl=" + tl + "&at=10");
  ASSERT_EQ(r.result_int(), 200) << r.body();
  EXPECT_EQ(server::testing::Field(r, "Content-Type"), "image/png");
  const std::string& png = r.body();
  // The 8 byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4 checksum) take 33
  // bytes, so the header reads below stay in range.
  ASSERT_GT(png.size(), 33u);
  ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  auto be32 = [&](size_t at) {
    // PNG integers are big-endian. Each char passes through uint8_t first, because a negative char
    // would be sign-extended and spoil the higher bytes.
    return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
           (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
  };
  // The IHDR data starts at byte 16: width, then height at 20, bit depth at 24 and colour type at
  // 25.
  EXPECT_EQ(be32(16), 64u);
  EXPECT_EQ(be32(20), 36u);
  EXPECT_EQ(int(png[24]), 16) << "bits a sample";
  EXPECT_EQ(int(png[25]), 6) << "RGBA";
  // FFmpeg reads the samples back: the first pixel is opaque pure red.
  const std::string file = tmp / "full.png";
  std::ofstream(file, std::ios::binary) << png;
  const std::string raw = tmp / "full.raw";
  ASSERT_EQ(std::system((real + " -v error -y -i '" + file + "' -f rawvideo -pix_fmt rgba64le '" +
                         raw + "'")
                            .c_str()),
            0);
  std::ifstream in(raw, std::ios::binary);
  // One rgba64le pixel is four 16-bit samples, read straight into host integers, so this counts on
  // a little-endian machine. PNG loses nothing, so the values are compared exactly.
  uint16_t first[4] = {};
  in.read(reinterpret_cast<char*>(first), sizeof first);
  EXPECT_EQ(first[0], 65535);
  EXPECT_EQ(first[1], 0);
  EXPECT_EQ(first[2], 0);
  EXPECT_EQ(first[3], 65535);

  auto none = get("/api/frame/full?tl=nope");
  EXPECT_EQ(none.result_int(), 404);
  EXPECT_EQ(errorOf(none), "no such timeline");
}

TEST_F(TimelineFrames, AFullFrameIsBoundInPixelsAndInHowManyAreDrawnAtOnce) {
  // The second size is barely over the limit: 8194 × 4320 = 35398080, which is 8640 pixels more
  // than 35389440.
  for (auto [w, h] : {std::pair{16384, 16384}, std::pair{8194, 4320}}) {
    auto made = e->NewTimelineAs("Big", "", w, h, 25);
    ASSERT_TRUE(made) << made.error().message();
    auto r = get("/api/frame/full?tl=" + (*made)->id);
    EXPECT_EQ(r.result_int(), 413) << w << "x" << h;
    EXPECT_EQ(errorOf(r),
              "a full frame is drawn up to 35389440 pixels (8192×4320), and this "
              "timeline's is " +
                  std::to_string(w) + "×" + std::to_string(h) +
                  ": read it smaller from /api/frame, or render it");
  }

  // FFmpeg holds its frames back until told: two full frames wait drawing.
  const std::string go = tmp / "go";
  // The script polls for the go file and then becomes the real FFmpeg with the same arguments, so
  // the drawings resume normally once the file exists.
  std::ofstream(tmp / "bin/ffmpeg") << "#!/bin/sh\nwhile [ ! -e '" << go
                                    << "' ]; do sleep 0.05; done\nexec '" << real << "' \"$@\"\n";
  std::vector<std::thread> drawing;
  // Sized before the threads start, so each writes an element of its own and the vector never
  // reallocates under them.
  std::vector<int> statuses(2);
  for (int i = 0; i < 2; ++i)
    drawing.emplace_back(
        [&, i] { statuses[i] = get("/api/frame/full?tl=" + tl + "&at=10").result_int(); });
  // Gives both requests time to take their places; the third must arrive while they are held.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto third = get("/api/frame/full?tl=" + tl + "&at=10");
  EXPECT_EQ(third.result_int(), 503);
  EXPECT_EQ(errorOf(third), "the editor is drawing 2 full frames already: ask again in a moment");
  EXPECT_EQ(server::testing::Field(third, "Retry-After"), "1");
  // Creates the empty go file. Braces are needed, since with parentheses this would declare a
  // variable named go.
  std::ofstream{go};
  // The statuses may be read after the joins, when both threads have finished writing.
  for (auto& t : drawing) t.join();
  EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
  EXPECT_EQ(get("/api/frame/full?tl=" + tl + "&at=10").result_int(), 200) << "the places are free";
}

TEST_F(TimelineFrames, TheDigestOfTheCurrentTimelineIsKeptUntilItChanges) {
  auto live = e->Get(tl);
  ASSERT_TRUE(live);
  const std::string sum = SumOf(p->View, *e, live->timeline);
  // SHA-1 is 20 bytes, so 40 hex digits.
  EXPECT_EQ(sum.size(), 40u);
  auto kept = p->Sums.Get(e->Dir() + "|" + tl);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->of, live->timeline);
  EXPECT_EQ(kept->sum, sum);
  // A copy, as a proposal's version is, digests the same but is not kept.
  auto copy = std::make_shared<const engine::Timeline>(*live->timeline);
  EXPECT_EQ(SumOf(p->View, *e, copy), sum);
  // Still the live object, so digesting the copy did not replace the kept entry, though both use
  // the same key.
  EXPECT_EQ(p->Sums.Get(e->Dir() + "|" + tl)->of, live->timeline);

  edit({put("src2", 0)});
  auto after = e->Get(tl)->timeline;
  const std::string changed = SumOf(p->View, *e, after);
  EXPECT_NE(changed, sum);
  // The edit made a new timeline object, and its digest has taken the place of the old one under
  // the unchanged key.
  EXPECT_EQ(p->Sums.Get(e->Dir() + "|" + tl)->of, after);
}

TEST_F(TimelineFrames, AnEditInsideACompoundClipDrawsItsFramesAnew) {
  auto inner = e->NewTimelineAs("Inner", "", 64, 36, 25);
  ASSERT_TRUE(inner) << inner.error().message();
  const std::string nested = (*inner)->id;
  // Applies one op to the timeline named, whereas edit is tied to tl.
  auto putIn = [&](const std::string& id, engine::Op op) {
    auto landed = e->Apply(id, engine::Request{.ops = {std::move(op)}});
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);
  };
  putIn(nested, put("red", 0));
  auto compound = e->AsSource(nested);
  ASSERT_TRUE(compound) << compound.error().message();
  auto outer = e->NewTimelineAs("Outer", "", 64, 36, 25);
  ASSERT_TRUE(outer) << outer.error().message();
  putIn((*outer)->id, put(compound->id, 0));
  const std::string frame = "/api/frame?tl=" + (*outer)->id + "&at=10&w=200";

  auto red = get(frame);
  ASSERT_EQ(red.result_int(), 200) << red.body();
  EXPECT_TRUE(near(testing::decodeJPEG(red.body()).at(20, 50), 255, 0, 0));
  // Changes the inner timeline alone. The outer record and its digest stay equal, so the new
  // picture depends on the compound signatures in the cache key.
  putIn(nested, put("still", 0));
  auto still = get(frame);
  ASSERT_EQ(still.result_int(), 200) << still.body();
  const testing::Decoded pic = testing::decodeJPEG(still.body());
  EXPECT_TRUE(near(pic.at(20, 50), 255, 255, 255)) << "not the frame drawn before the edit";
  EXPECT_TRUE(near(pic.at(180, 50), 0, 0, 0));
}

}  // namespace
}  // namespace tulvo::projects
