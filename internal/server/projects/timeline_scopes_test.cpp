/*
 * Checks scope reading at three depths: the size rule by itself, ReadScopes called directly on a
 * small rendered timeline, and the HTTP route above it. The fixture encodes flat colours without
 * loss, so the expected levels can be worked out by hand from the colour's numbers. Grey covers
 * frames 0 to 49, red 50 to 99, and from 100 on lies a source whose file can't be decoded, which
 * gives the route a frame that fails. Returned pictures are decoded back to RGBA before single
 * pixels are compared.
 */
#include "internal/server/projects/timeline_scopes.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/projects/frames_fixture_test.h"
#include "internal/textfmt/base64.h"

namespace tulvo::projects {
namespace {

using testing::put;

using nlohmann::json;

// The longer side sets the scale and both sides follow it: 3000 × 1001 shrinks by 0.64, so 1001
// becomes 640.64, half of that rounds to 320, and doubling gives 640. For 4000 × 3 the short side
// is 1.44, half rounds to 1, giving 2. A size within the limit stays as it is even when odd, as
// 641 × 361 shows.
TEST(ScopeSize, LongSidesAbove1920AreScaledDownAndMadeEven) {
  struct Case {
    int64_t w, h;
    int wantW, wantH;
  };
  for (const Case& c : std::vector<Case>{
           {3840, 2160, 1920, 1080},
           {1080, 1920, 1080, 1920},
           {4096, 1716, 1920, 804},   // 804.375 halved rounds to 402
           {1921, 1081, 1920, 1080},  // 1080.4 halved is 540.2
           {3000, 1001, 1920, 640},   // 640.64 halved rounds to 320
           {4000, 3, 1920, 2},
           {641, 361, 641, 361},
       }) {
    DrawSize got = ScopeSize(c.w, c.h);
    EXPECT_EQ(got.w, c.wantW) << c.w << "x" << c.h;
    EXPECT_EQ(got.h, c.wantH) << c.w << "x" << c.h;
  }
}

// A 64 × 36 timeline: mid-grey for 50 frames, then pure red, then a file
// that holds no picture.
struct TimelineScopes : testing::FramesFixture {
  // Id of the timeline SetUp makes, used for engine lookups and in the route's paths.
  std::string tl;

  // The base fixture goes first, since the engine and the folder used below come from it. Sources
  // are added before the edits that name them.
  void SetUp() override {
    FramesFixture::SetUp();
    add({solid("grey", 128, 128, 128), solid("red", 255, 0, 0)});
    // The stream is a temporary, so the text is flushed and the file closed before the next line
    // registers it as a source.
    std::ofstream(dir() + "/Media/broken.mkv") << "no picture in here";
    add({source("broken", "broken", dir() + "/Media/broken.mkv", 50, 25)});
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    engine::Request r;
    // Each source is declared as 50 frames long, so starts at 0, 50 and 100 lay the three end to
    // end. The broken one must still land here: its failure belongs to drawing, not to editing.
    r.ops = {put("grey", 0), put("red", 50), put("broken", 100)};
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok);
  }

  // Two seconds at 25 frames a second make the 50 frames declared to source(). The colour is set
  // in RGB planes and stored with lossless FFV1, so 128 comes back as 128 ÷ 255 = 0.502, within
  // the 0.01 the tests allow around 0.5.
  engine::Source solid(const std::string& name, int r, int g, int b) {
    return source(name, name,
                  media(name + ".mkv",
                        "-f lavfi -i color=black:s=64x36:r=25:d=2 -vf format=gbrp,"
                        "geq=r=" +
                            std::to_string(r) + ":g=" + std::to_string(g) +
                            ":b=" + std::to_string(b) + ",format=bgr0 -c:v ffv1"),
                  50, 25);
  }
  // Calls ReadScopes without the route, with a stop token that can't be triggered and no HDR form.
  // The timeline is looked up afresh on each call and dereferenced at once, so tl must name one
  // that exists.
  errs::Result<FrameScopes> read(int64_t f, bool pictures) {
    return ReadScopes(server::Server{&h, p.get()}, {}, e, e->Get(tl)->timeline, f, "", pictures);
  }
};

// The picture's straight RGBA pixels; a failure for bytes that are no PNG.
std::vector<uint8_t> pixels(const std::string& bytes, int w, int h) {
  // libpng's simplified reader wants a zeroed struct with its version set before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return {};
  }
  // A wrong size is reported but reading goes on, so the buffer below is sized from the image's
  // own header and not from w and h. Callers check the returned length before they index into it.
  EXPECT_EQ(int(image.width), w);
  EXPECT_EQ(int(image.height), h);
  // The format has to be set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it: 256 ×
  // 256 in RGBA is 262144 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  // The null background and the null colour map suit RGBA output, and a stride of 0 means rows
  // packed without gaps.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) << image.message;
  return rgba;
}

TEST_F(TimelineScopes, AMidGreyFrameReadsHalfLevelsWithNoCastAndNoPictures) {
  auto got = read(10, false);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->At, 10);
  // Neutral grey has equal red, green and blue, and luma is their weighted mean, so one set of
  // bounds serves all four channels.
  for (const render::ChannelStats* c : {&got->Luma, &got->R, &got->G, &got->B}) {
    EXPECT_NEAR(c->mean, 0.5, 0.01);
    // A flat frame has no spread, so lo and hi must be the very same number; min and max get a
    // small allowance against the computed mean.
    EXPECT_EQ(c->lo, c->hi);
    EXPECT_NEAR(c->lo, 0.5, 0.01);
    EXPECT_NEAR(c->min, c->mean, 1e-4);
    EXPECT_NEAR(c->max, c->mean, 1e-4);
    EXPECT_EQ(c->crushed, 0);
    EXPECT_EQ(c->clipped, 0);
  }
  // Cb and Cr are scaled differences from luma, so they vanish when the three colours are equal.
  EXPECT_NEAR(got->Cast[0], 0, 0.005);
  EXPECT_NEAR(got->Cast[1], 0, 0.005);
  EXPECT_LT(got->Saturation, 0.005);
  EXPECT_TRUE(got->Raw.empty());
  json j = json::parse(jsonform::toJSON(*got));
  // Without pictures the maps stay empty and omitEmpty drops their keys altogether, which is how a
  // client can tell they were not asked for.
  EXPECT_FALSE(j.contains("histogram"));
  EXPECT_FALSE(j.contains("pictures"));
  EXPECT_FALSE(j.contains("hdr"));
}

TEST_F(TimelineScopes, ARedFramesCastPointsToRedAndItsFourPicturesComeAsPNGDataURLs) {
  auto got = read(60, true);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_NEAR(got->R.mean, 1, 0.005);
  EXPECT_NEAR(got->G.max, 0, 0.005);
  // Pure red's luma is red's BT.709 weight.
  EXPECT_NEAR(got->Luma.mean, 0.2126, 0.005);
  // Both are shares of the pixels, so 1 means the whole frame: red sits at the top of its range,
  // green at the bottom.
  EXPECT_NEAR(got->R.clipped, 1, 1e-9);
  EXPECT_NEAR(got->G.crushed, 1, 1e-9);
  // BT.709 gives Cb = (0 − 0.2126) ÷ 1.8556 = −0.11457 and Cr = (1 − 0.2126) ÷ 1.5748 = 0.5. The
  // saturation below is the length of that pair, about 0.513.
  EXPECT_NEAR(got->Cast[0], -0.11457, 0.005);
  EXPECT_NEAR(got->Cast[1], 0.5, 0.005);
  EXPECT_NEAR(got->Saturation, std::hypot(0.11457, 0.5), 0.005);

  ASSERT_EQ(got->Histogram.size(), 4u);
  for (const auto& [name, shares] : got->Histogram) {
    ASSERT_EQ(shares.size(), 256u) << name;
    EXPECT_NEAR(std::accumulate(shares.begin(), shares.end(), 0.0), 1, 1e-9) << name;
  }
  EXPECT_NEAR(got->Histogram["r"][255], 1, 1e-9);
  // Level 217 of 1024 falls in share 54 of 256, as 217 ÷ 4 = 54.25.
  EXPECT_NEAR(got->Histogram["luma"][54], 1, 1e-9) << "0.2126 × 1023 lands in bin 217";

  const std::map<std::string, std::pair<int, int>> sizes{{"waveform", {512, 256}},
                                                         {"parade", {512, 256}},
                                                         {"vectorscope", {256, 256}},
                                                         {"histogram", {512, 200}}};
  // The counts are checked before the loop because its [] lookups would add an empty entry for a
  // missing name.
  ASSERT_EQ(got->Raw.size(), 4u);
  ASSERT_EQ(got->Pictures.size(), 4u);
  for (const auto& [name, size] : sizes) {
    const std::string prefix = "data:image/png;base64,";
    const std::string& url = got->Pictures[name];
    // This has to stop the test on a mismatch: for a string shorter than the prefix, the substr on
    // the next line would throw.
    ASSERT_EQ(url.substr(0, prefix.size()), prefix) << name;
    EXPECT_EQ(textfmt::FromBase64(url.substr(prefix.size())), got->Raw[name]) << name;
    pixels(got->Raw[name], size.first, size.second);
  }
  // Every pixel lands at (98, 1), bright on the vectorscope.
  std::vector<uint8_t> vec = pixels(got->Raw["vectorscope"], 256, 256);
  ASSERT_EQ(vec.size(), 256u * 256 * 4);
  // Row 1, column 98, four bytes a pixel; the byte read is the red one.
  EXPECT_EQ(vec[(1 * 256 + 98) * 4], 255);
  // The 64 columns feed every eighth of the waveform's, 36 pixels each
  // (sqrt(36 × 12 ÷ 4050) × 255 = 83): red at the top, green and blue at
  // the bottom, over the level lines' 60.
  std::vector<uint8_t> wave = pixels(got->Raw["waveform"], 512, 256);
  ASSERT_EQ(wave.size(), 512u * 256 * 4);
  // Points at a pixel's four bytes, so [0] is red, [1] green and [2] blue. Row 0 is the top, where
  // full level is drawn.
  auto at = [&](int x, int y) { return &wave[(size_t(y) * 512 + x) * 4]; };
  // Column 8 holds the second picture column, as 512 ÷ 64 = 8. Red's trace outshines the level
  // line there, while green, with no pixel at full level, shows the line alone.
  EXPECT_EQ(at(8, 0)[0], 83);
  EXPECT_EQ(at(8, 0)[1], 60);
  EXPECT_EQ(at(8, 255)[1], 83);
  EXPECT_EQ(at(8, 255)[2], 83);
  EXPECT_EQ(at(10, 0)[0], 60) << "no pixel feeds that column";
  // Row 100 lies on no level line, and a flat red frame has no mid levels to draw.
  EXPECT_EQ(at(8, 100)[0], 0);

  json j = json::parse(jsonform::toJSON(*got));
  EXPECT_TRUE(j.contains("histogram"));
  EXPECT_EQ(j["pictures"].size(), 4u);
  // Nine keys are the seven fixed ones plus histogram and pictures: hdr is empty and so left out,
  // and Raw isn't listed in fields().
  EXPECT_EQ(j.size(), 9u) << "never the raw bytes: " << j.dump().substr(0, 300);
}

TEST_F(TimelineScopes, TheRouteReadsTheFrameOrTheProposalsViewAndSaysWhatStoodInTheWay) {
  // The proposal puts red at frame 0, where the timeline itself stays grey, so the same frame 10
  // tells by its red mean which of the two was drawn.
  auto begun = e->Begin(tl, "Red first", "agent", "r1", {put("red", 0)}, false, "");
  ASSERT_TRUE(begun) << begun.error().message();
  const std::string base = "/api/timelines/" + tl + "/scopes";
  struct Case {
    std::string target;
    int status;
    int64_t at = 0;
    double rMean = 0;
    bool pictures = false;
    std::string error;
  };
  // An absent or unreadable frame number reads as 0, "pictures" counts as asked for even with the
  // value 0, and an unknown proposal falls back to the timeline. Frame 110 lies in the undecodable
  // source, so it ends in a 400.
  for (const Case& c : std::vector<Case>{
           {base + "?at=10", 200, 10, 0.5},
           {base + "?at=abc", 200, 0, 0.5},
           {base, 200, 0, 0.5},
           {base + "?at=60&pictures=0", 200, 60, 1, true},
           {base + "?at=10&proposal=" + begun->id, 200, 10, 1},
           {base + "?at=10&proposal=nope", 200, 10, 0.5},
           {"/api/timelines/nope/scopes?at=10", 404, 0, 0, false, "no such timeline"},
           {base + "?at=110", 400},
       }) {
    auto r = get(c.target);
    ASSERT_EQ(r.result_int(), c.status) << c.target << ": " << r.body().substr(0, 300);
    json j = json::parse(r.body());
    if (c.status != 200) {
      ASSERT_TRUE(j.contains("error")) << c.target;
      EXPECT_FALSE(j.contains("code")) << c.target;
      // The text is pinned for the unknown timeline alone; for the frame that can't be drawn it is
      // enough that some message comes.
      if (!c.error.empty()) {
        EXPECT_EQ(j["error"], c.error) << c.target;
      }
      EXPECT_FALSE(j["error"].get<std::string>().empty()) << c.target;
      continue;
    }
    EXPECT_EQ(j["at"], c.at) << c.target;
    EXPECT_NEAR(j["r"]["mean"].get<double>(), c.rMean, 0.01) << c.target;
    EXPECT_EQ(j.contains("pictures"), c.pictures) << c.target;
    EXPECT_EQ(j.contains("histogram"), c.pictures) << c.target;
    EXPECT_FALSE(j.contains("hdr")) << c.target;
  }

  // The HDR form goes to the compositor, which draws in PQ, and comes back.
  auto pq = get(base + "?at=10&hdr=pq");
  // A mean more than 0.02 from 0.5 lies outside the 0.01 allowed for the SDR rows above, so a
  // reply that echoed "pq" but drew in SDR would fail here.
  ASSERT_EQ(pq.result_int(), 200) << pq.body().substr(0, 300);
  json j = json::parse(pq.body());
  EXPECT_EQ(j["hdr"], "pq");
  EXPECT_GT(std::abs(j["r"]["mean"].get<double>() - 0.5), 0.02) << "SDR grey is not PQ grey";
}

}  // namespace
}  // namespace tulvo::projects
