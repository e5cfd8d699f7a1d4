/*
 * Runs the look tool's watch and review modes over a short cut with a one-frame flash in it. Each
 * test builds the same 40 frames through the timeline.insert route, then asks for a span and
 * compares flags, frame picks and step texts. Most expected values follow from 25 frames a second
 * and the timeline's start at one hour.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "internal/server/agent/tools/look_fixture_test.h"

namespace tulvo::tools {
namespace {

using nlohmann::json;
using testing::jpegWidth;

// Two seconds of a moving test picture cut at 10 and 11 round a one-frame
// flash, the timeline 40 frames long.
struct LookWatch : testing::LookFixture {
  std::string src;
  void SetUp() override {
    LookFixture::SetUp();
    src = imported("moving.mp4", {"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=25:d=2",
                                  "-pix_fmt", "yuv420p"});
    // Each entry is the place in the cut, the first source frame and the length: 10 + 1 + 29 = 40.
    // Outside frame 10 the source frame equals the cut's frame, so the picture moves on smoothly
    // and the lone source frame 20 stands out as the flash.
    for (auto [at, in, len] : {std::tuple{0, 0, 10}, {10, 20, 1}, {11, 11, 29}})
      ASSERT_EQ(post("/api/ops/timeline.insert",
                     json{{"src", src}, {"in", in}, {"len", len}, {"at", at}, {"a", "-"}}.dump())
                    ["status"],
                "ok");
  }
};

TEST_F(LookWatch, FlagsFlashesFromTheFirstFrameOnAndNotAtTheEnd) {
  addRun("r1");
  auto out = look({{"what", "watch"}, {"from", 10}, {"to", 20}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  EXPECT_EQ(r["from"], 10);
  EXPECT_EQ(r["to"], 20);
  ASSERT_EQ(r["flags"]["flash"].size(), 1u) << r.dump();
  EXPECT_EQ(r["flags"]["flash"][0]["at"], 10);
  EXPECT_EQ(r["flags"]["flash"][0]["timecode"], "01:00:00:10") << "the timeline starts at 1 h";
  EXPECT_TRUE(r["flags"]["still"].is_array());
  EXPECT_TRUE(r["flags"]["jumps"].is_array());
  EXPECT_FALSE(r.contains("note"));
  // Ten frames are less than a second, so the sheet falls back to its least count of four.
  EXPECT_EQ(r["picture"], "4 frames spread evenly over the range");
  ASSERT_EQ(out->Images.size(), 1u);
  EXPECT_EQ(lastStep("r1"), "Watched the cut 01:00:00:10–01:00:00:20");

  // The flash sits at 10, the end of this span, and the end is not part of it.
  out = look({{"what", "watch"}, {"from", 0}, {"to", 10}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result["flags"]["flash"], json::array());
}

TEST_F(LookWatch, TwoFramesMakeASheetOfTwo) {
  auto out = look({{"what", "watch"}, {"from", 0}, {"to", 2}});
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(out->Result["picture"], "2 frames spread evenly over the range");
  // Two frames have one movement between them, hence a single number.
  EXPECT_EQ(out->Result["motion"].size(), 1u);
  // Without "to" the span runs to the end of the cut, so starting at 40 leaves nothing.
  EXPECT_EQ(lookFails({{"what", "watch"}, {"from", 40}}),
            "the range is empty: from 40 to 40 of a 40-frame timeline");
}

TEST_F(LookWatch, ReviewGathersTheNumbersOfTheSpan) {
  addRun("r1");
  auto out = look({{"what", "review"}, {"from", 0}, {"to", 40}}, "r1");
  ASSERT_TRUE(out) << out.error().message();
  const json& r = out->Result;
  EXPECT_EQ(r["cut"], "your proposal");
  EXPECT_EQ(r["from"], "01:00:00:00");
  EXPECT_EQ(r["to"], "01:00:01:15");
  // Four shares of ten frames, each shown by its middle.
  EXPECT_EQ(r["frames"], json({5, 15, 25, 35}));
  EXPECT_EQ(r["pictures"], "4 frames, about one a second, left to right then down, in 1 sheet");
  EXPECT_EQ(r["numbers"]["seconds"], 1.6);
  EXPECT_EQ(r["numbers"]["cuts"], 2);
  // Two cuts, at 10 and 11, in 40 / 25 = 1.6 seconds: 2 × 60 / 1.6 = 75.
  EXPECT_EQ(r["numbers"]["cuts_per_minute"], 75);
  EXPECT_EQ(r["numbers"]["longest_still"], 0);
  EXPECT_TRUE(r["review"].get<std::string>().starts_with("Judge this cut alone"));
  // The flash at 10 is inside; nothing past the span.
  bool flash = false;
  for (const json& f : r["checks"]) flash = flash || f["check"] == "flash";
  EXPECT_TRUE(flash) << r["checks"].dump();
  EXPECT_EQ(out->Images.size(), 1u);
  // The step gives the span's length, without the start.
  EXPECT_EQ(lastStep("r1"), "Reviewed your proposal · 00:00:01:15");

  // An unknown variant is refused alike with a run and without one.
  EXPECT_EQ(lookFails({{"what", "review"}, {"variant", "zz"}}, "r1"), "no variant zz");
  EXPECT_EQ(lookFails({{"what", "review"}, {"variant", "zz"}}), "no variant zz");
}

}  // namespace
}  // namespace tulvo::tools
