/*
 * Tests the search for burned-in text on real media made by FFmpeg, and the box mapping by numbers
 * alone. The media are drawn boxes over a moving picture, so where text should be found is known.
 * The two BurntInCut tests open a Project over those files and check which clips count, their
 * order and the limit. The BoxInFrame test needs no media and runs a table of cases.
 */
#include "internal/server/picture/finish/burnt_in_cut.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "internal/server/picture/finish/finish_fixture_test.h"

namespace tulvo::finish {
namespace {

using testing::MakeMedia;
using testing::SourceOf;

// A picture whose brightness sweeps across it, never still, at 384 × 216.
const std::string moving =
    "nullsrc=s=384x216:r=25:d=4,format=yuv420p,geq=lum='128+100*sin(X/40+T*4)':cb=128:cr=128";

struct Media {
  testdir::TempDir dir{"tulvo-burnt-media"};
  std::string caption, many, broken;
  Media() {
    // A black caption at x 100..199, y 200..209, in the bottom tenth.
    caption =
        MakeMedia(dir.path, "caption.mkv",
                  {"-f", "lavfi", "-i",
                   moving + ",drawbox=x=100:y=200:w=100:h=10:color=black:t=fill", "-c:v", "ffv1"});
    // 25 words along the top and 25 along the bottom.
    std::string boxes;
    // Words start at x 10, 22 and so on to 298, 6 wide with gaps of 6. The 50 boxes are more than
    // the 40 entries allowed.
    for (int i = 0; i < 25; ++i)
      for (int y : {4, 204})
        boxes += fmt::format(",drawbox=x={}:y={}:w=6:h=8:color=black:t=fill", 10 + 12 * i, y);
    many = MakeMedia(dir.path, "many.mkv", {"-f", "lavfi", "-i", moving + boxes, "-c:v", "ffv1"});
    broken = dir / "broken.mkv";
    // Plain text under a video's name, so FFmpeg fails on it.
    std::ofstream(broken) << "no picture in here";
  }
};

// Made on the first call and shared by the tests, as encoding takes time. The object is never
// deleted, so its folder lasts for each later test.
const Media& media() {
  static Media* m = new Media();
  return *m;
}

engine::Clip clipOf(std::string id, std::string track, std::string src, int64_t at, int64_t len) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.len = len;
  return c;
}

// One usable video track, one switched off and one for audio, so a clip's track alone can rule it
// out.
engine::Timeline timelineOf(std::vector<engine::Clip> clips) {
  engine::Timeline t;
  t.id = "t1";
  t.fps = 25;
  t.w = 384;
  t.h = 216;
  t.tracks = {{.id = "v1", .kind = "video"},
              {.id = "v2", .kind = "video", .off = true},
              {.id = "a1", .kind = "audio"}};
  t.clips = jsonform::SharedList<engine::Clip>(std::move(clips));
  return t;
}

TEST(BurntInCut, CaptionOverMovingPicture) {
  // The still uses the caption file too, so only its still flag keeps it out.
  testing::Project p({SourceOf("cap", media().caption, 384, 216, 100),
                      SourceOf("broken", media().broken, 384, 216, 100),
                      SourceOf("still", media().caption, 384, 216, 1, true)});
  engine::Clip title = clipOf("title", "v1", "cap", 0, 50);
  title.title = engine::Title{};
  engine::Clip off = clipOf("off", "v1", "cap", 0, 50);
  off.off = true;
  // "later" stands before "first" to show that entries are sorted by start. Of the rest, each has
  // one reason to be left out; "outside" starts at 600, just where the range ends.
  auto t = timelineOf({
      clipOf("later", "v1", "cap", 300, 50),
      clipOf("first", "v1", "cap", 100, 80),
      title,
      off,
      clipOf("hidden", "v2", "cap", 0, 50),
      clipOf("sound", "a1", "cap", 0, 50),
      clipOf("broken", "v1", "broken", 0, 50),
      clipOf("still", "v1", "still", 0, 50),
      clipOf("nosource", "v1", "gone", 0, 50),
      clipOf("outside", "v1", "cap", 600, 50),
  });
  auto entries = BurntInCut(p.Srv(), {}, *p.eng, t, 0, 600);
  // About one pixel wider than the drawn caption on each side: 0.258 × 384 is about 99 where the
  // caption starts at 100, and 0.266 × 384 is about 102 for its 100.
  const render::RecBox box{0.258, 0.921, 0.266, 0.056};
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (BurntEntry{"first", 100, 180, box}));
  EXPECT_EQ(entries[1], (BurntEntry{"later", 300, 350, box}));

  // A range that only touches a clip's end does not take it.
  EXPECT_TRUE(BurntInCut(p.Srv(), {}, *p.eng, t, 180, 300).empty());
}

TEST(BurntInCut, StopsAtForty) {
  testing::Project p({SourceOf("many", media().many, 384, 216, 100),
                      SourceOf("cap", media().caption, 384, 216, 100)});
  // The first clip fills the limit by itself, so nothing of "cap" may appear.
  auto t = timelineOf({clipOf("many", "v1", "many", 0, 100), clipOf("cap", "v1", "cap", 100, 100)});
  auto entries = BurntInCut(p.Srv(), {}, *p.eng, t, 0, 200);
  ASSERT_EQ(entries.size(), 40u);
  for (const BurntEntry& e : entries) {
    EXPECT_EQ(e.clip, "many");
    // The rows start at 4 / 216, about 0.02, and 204 / 216, about 0.94.
    EXPECT_TRUE(e.box.y < 0.15 || e.box.y > 0.85) << e.box.y;
  }
}

TEST(BoxInFrame, FittedScaledAndMoved) {
  engine::Source same = SourceOf("s", "", 384, 216, 1);
  engine::Source narrow = SourceOf("s", "", 288, 216, 1);  // 4:3 in 16:9
  engine::Source unknown = SourceOf("s", "", 0, 0, 1);
  auto placed = [](double scale, double x, double y) {
    engine::Clip c = clipOf("c", "v1", "s", 0, 10);
    c.layer = engine::Layer{.opacity = 1, .scale = scale, .x = x, .y = y};
    return c;
  };
  const engine::Timeline t = timelineOf({});
  // In the moved case x 0.5..1 becomes 0.75..1.25 and is cut at 1, leaving a width of 0.25. A move
  // of 0.25 both ways leaves 0.0625 of an area of 0.25, exactly a quarter, which is kept; a move
  // of 0.3 leaves 0.04, which is not.
  struct Case {
    const char* what;
    render::RecBox in;
    engine::Clip clip;
    const engine::Source& src;
    std::optional<render::RecBox> want;
  } cases[] = {
      {"as it is",
       {0.1, 0.9, 0.5, 0.05},
       placed(1, 0, 0),
       same,
       render::RecBox{0.1, 0.9, 0.5, 0.05}},
      {"half size at the centre: inside the middle half",
       {0, 0.9, 0.1, 0.1},
       placed(0.5, 0, 0),
       same,
       render::RecBox{0.25, 0.7, 0.05, 0.05}},
      {"pillar-boxed", {0, 0, 1, 1}, placed(1, 0, 0), narrow, render::RecBox{0.125, 0, 0.75, 1}},
      {"no size: the timeline's aspect",
       {0, 0, 1, 1},
       placed(1, 0, 0),
       unknown,
       render::RecBox{0, 0, 1, 1}},
      {"moved: the visible part",
       {0.5, 0.5, 0.5, 0.5},
       placed(1, 0.25, 0),
       same,
       render::RecBox{0.75, 0.5, 0.25, 0.5}},
      {"exactly a quarter inside",
       {0.5, 0.5, 0.5, 0.5},
       placed(1, 0.25, 0.25),
       same,
       render::RecBox{0.75, 0.75, 0.25, 0.25}},
      {"less than a quarter inside", {0.5, 0.5, 0.5, 0.5}, placed(1, 0.3, 0.3), same, std::nullopt},
      {"off the frame", {0.5, 0.5, 0.5, 0.5}, placed(1, 1, 0), same, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = BoxInFrame(c.in, c.clip, c.src, t);
    // Stops here if only one side has a box, so that both can be read below; the next line passes
    // over cases where neither has.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got) continue;
    EXPECT_NEAR(got->x, c.want->x, 1e-12);
    EXPECT_NEAR(got->y, c.want->y, 1e-12);
    EXPECT_NEAR(got->w, c.want->w, 1e-12);
    EXPECT_NEAR(got->h, c.want->h, 1e-12);
  }
}

}  // namespace
}  // namespace tulvo::finish
