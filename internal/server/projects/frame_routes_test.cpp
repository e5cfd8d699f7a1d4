/*
 * Drives the frame, scopes and index routes over HTTP against a small project whose media FFmpeg
 * makes during set-up. The pictures are plain black or white, so decoded means and scope figures
 * can be worked out by hand. The fixture's FFmpeg on PATH notes its runs, which lets a test tell a
 * cached answer from a new decode. The index test needs only the texts given to the sources.
 */
#include "internal/server/projects/frame_routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/projects/frames_fixture_test.h"

namespace tulvo::projects {
namespace {

using nlohmann::json;

// Ten frames of 64 × 36 at 10 a second: 0 to 4 black, 5 to 9 white; a
// white still; and a file that is no film.
struct SourceFrames : testing::FramesFixture {
  // The base set-up comes first: it finds the real FFmpeg and the engine that media() and add()
  // use. In the film, N is the frame number, so luma is 16, video black, up to frame 4 and 255
  // from frame 5 on.
  void SetUp() override {
    FramesFixture::SetUp();
    engine::Source bw =
        source("bw", "Door at night",
               media("bw.mp4",
                     "-f lavfi -i color=black:s=64x36:r=10:d=1 -vf "
                     "\"geq=lum='if(gte(N,5),255,16)':cb=128:cr=128\" -pix_fmt yuv420p"),
               10, 10);
    // This line and the shot below are what the index test searches; "open" has to be found inside
    // "opens".
    bw.lines = {engine::Line{.in = 0, .out = 10, .text = "She opens it slowly"}};
    bw.shots = {engine::Shot{.from = 0, .to = 10, .text = "a dark hall"}};
    engine::Source card =
        source("card", "Title card",
               media("card.png", "-f lavfi -i color=white:s=64x36 -frames:v 1"), 1, 25);
    card.still = true;
    // The file cannot be decoded, but the source still has a name, so the frame and scopes routes
    // fail on it while the index finds it.
    std::ofstream(dir() + "/Media/broken.mp4") << "not a film";
    add({bw, card, source("broken", "Open field", dir() + "/Media/broken.mp4", 10, 10)});
  }
};

// Covers the width rules and the failures in one table: a w of 10 is raised to 64, a missing or
// unreadable w gives 448, and one over 4096 is refused.
TEST_F(SourceFrames, AFrameIsAJPEGOfTheAskedWidthAndTheRouteSaysWhatStoodInTheWay) {
  struct Case {
    std::string target;
    int status;
    int width;  // of the picture, when one comes
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"/api/frame?src=bw&w=5000", 400, 0,
            "a frame is at most 4096 pixels wide, and w asks for 5000"},
           {"/api/frame?src=bw&w=10", 200, 64, ""},
           {"/api/frame?src=bw", 200, 448, ""},
           {"/api/frame?src=bw&w=half", 200, 448, ""},
           {"/api/frame?shot=bw&w=200", 200, 200, ""},
           {"/api/frame?src=nope", 404, 0, "no shot nope"},
           {"/api/frame?src=bw&media=proxy", 404, 0, "bw has no proxy"},
           {"/api/frame?src=broken", 404, 0, "no frame"},
           {"/api/frame?tl=nope", 404, 0, "no such timeline"},
       }) {
    auto r = get(c.target);
    ASSERT_EQ(r.result_int(), c.status) << c.target << ": " << r.body();
    if (c.status != 200) {
      EXPECT_EQ(errorOf(r), c.error) << c.target;
      continue;
    }
    EXPECT_EQ(server::testing::Field(r, "Content-Type"), "image/jpeg");
    EXPECT_EQ(server::testing::Field(r, "Cache-Control"), "max-age=3600");
    testing::Decoded pic = testing::decodeJPEG(r.body());
    EXPECT_EQ(pic.w, c.width) << c.target;
    // Whole pixels cannot keep 36:64 exactly: 200 wide would be 112.5 high. The tolerance takes up
    // that rounding.
    EXPECT_NEAR(double(pic.h) / pic.w, 36.0 / 64, 0.02) << c.target;
  }
}

// Frame 99 is read as 9 and -3 as 0. The bounds of 230 and 25 leave room for JPEG loss around
// white and black.
TEST_F(SourceFrames, FramesPastEitherEndReadTheEndsOnceAndAStillIsReadWithoutASeek) {
  auto last = get("/api/frame?src=bw&frame=99&w=64");
  ASSERT_EQ(last.result_int(), 200) << last.body();
  EXPECT_GT(testing::decodeJPEG(last.body()).mean(), 230);
  auto first = get("/api/frame?src=bw&frame=-3&w=64");
  ASSERT_EQ(first.result_int(), 200) << first.body();
  EXPECT_LT(testing::decodeJPEG(first.body()).mean(), 25);
  auto again = get("/api/frame?src=bw&frame=99&w=64");
  EXPECT_EQ(again.body(), last.body());
  auto card = get("/api/frame?src=card&frame=40&w=64");
  ASSERT_EQ(card.result_int(), 200) << card.body();

  // Four requests were made, but media() calls the real FFmpeg directly, so only the routes' own
  // decodes are listed, in the order asked: last, first, card.
  std::vector<std::string> runs = ffmpegRuns();
  ASSERT_EQ(runs.size(), 3u) << "the frame asked again comes from the cache";
  // Frame 9 stands at 0.9 s and the seek goes to 0.875, a quarter of a frame earlier, so that
  // frame 9 is the first one at or after it. For frame 0 the same step back is held at 0.
  EXPECT_NE(runs[0].find("-ss 0.875000 -i " + dir() + "/Media/bw.mp4"), std::string::npos)
      << runs[0];
  EXPECT_NE(runs[1].find("-ss 0.000000 -i"), std::string::npos) << runs[1];
  EXPECT_EQ(runs[2].find("-ss"), std::string::npos) << runs[2];
  EXPECT_NE(runs[2].find("card.png"), std::string::npos) << runs[2];
}

TEST_F(SourceFrames, ScopesMeasureFiveFramesSpreadOverTheClampedRange) {
  struct Case {
    std::string query;
    json want;
  };
  // Over 0 to 9 the five steps fall at 0, 2.25, 4.5, 6.75 and 9, cut to whole frames; two white of
  // five give the mean of 0.4. A to before from is raised to it, so 7 to 2 measures frame 7 alone.
  for (const Case& c : std::vector<Case>{
           {"src=bw&from=0&to=4",
            {{"src", "bw"},
             {"media", "plate"},
             {"from", 0},
             {"to", 4},
             {"mean", 0},
             {"lo", 0},
             {"hi", 0},
             {"crushed", 1},
             {"clipped", 0}}},
           {"shot=bw&from=5",
            {{"src", "bw"},
             {"media", "plate"},
             {"from", 5},
             {"to", 9},
             {"mean", 1},
             {"lo", 1},
             {"hi", 1},
             {"crushed", 0},
             {"clipped", 1}}},
           // Frames 0, 2, 4, 6 and 9: three black, two white.
           {"src=bw&from=-5&to=99",
            {{"src", "bw"},
             {"media", "plate"},
             {"from", 0},
             {"to", 9},
             {"mean", 0.4},
             {"lo", 0},
             {"hi", 1},
             {"crushed", 0.6},
             {"clipped", 0.4}}},
           {"src=bw&from=7&to=2",
            {{"src", "bw"},
             {"media", "plate"},
             {"from", 7},
             {"to", 7},
             {"mean", 1},
             {"lo", 1},
             {"hi", 1},
             {"crushed", 0},
             {"clipped", 1}}},
       }) {
    auto r = get("/api/scopes?" + c.query);
    ASSERT_EQ(r.result_int(), 200) << c.query << ": " << r.body();
    // Whole objects are compared, so an extra or missing key fails as well. The library compares
    // numbers by value, and 1 equals 1.0.
    EXPECT_EQ(json::parse(r.body()), c.want) << c.query;
  }
  for (auto [query, error] : std::vector<std::pair<std::string, std::string>>{
           {"src=broken", "no frames"},
           {"src=nope", "no shot nope"},
           {"src=bw&media=proxy", "bw has no proxy"}}) {
    auto r = get("/api/scopes?" + query);
    EXPECT_EQ(r.result_int(), 404) << query;
    EXPECT_EQ(errorOf(r), error) << query;
  }
}

TEST_F(SourceFrames, TheIndexFindsEveryWordAnywhereInASourcesText) {
  // Gives the hits' ids in the order of the answer, so the comparisons below check that order too.
  auto shots = [&](const std::string& query) {
    auto r = get("/api/index?" + query);
    EXPECT_EQ(r.result_int(), 200) << r.body();
    std::vector<std::string> ids;
    for (const json& hit : json::parse(r.body())) ids.push_back(hit["shot"]);
    return ids;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(shots("q=Door%20Open"), Ids{"bw"}) << "a name and a transcript line";
  EXPECT_EQ(shots("q=open"), (Ids{"bw", "broken"}));
  EXPECT_EQ(shots("q=hall+original"), Ids{"bw"}) << "a shot's text and a media label";
  // "door" is in one source and "field" in another; one source has to hold all the words.
  EXPECT_EQ(shots("q=door+field"), Ids{});
  // An empty q matches whatever the shots list lets through, and the empty id between the commas
  // is dropped.
  EXPECT_EQ(shots("q=&shots=card,,broken"), (Ids{"card", "broken"}));
  EXPECT_EQ(shots("q=open&shots=card,broken"), Ids{"broken"});

  auto r = get("/api/index?q=title");
  json hits = json::parse(r.body());
  ASSERT_EQ(hits.size(), 1u);
  // A source without lines answers null for them and has no shots key at all.
  EXPECT_EQ(hits[0], json({{"shot", "card"},
                           {"caption", ""},
                           {"luma", 0},
                           {"lines", nullptr},
                           {"media", {"plate (video: Original)"}}}));
  // The word stands only in the shot's text, yet the hit carries the source's lines as well.
  hits = json::parse(get("/api/index?q=dark").body());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["lines"], json({"She opens it slowly"}));
  EXPECT_EQ(hits[0]["shots"], json::parse(R"([{"from":0,"to":10,"text":"a dark hall"}])"));
}

}  // namespace
}  // namespace tulvo::projects
