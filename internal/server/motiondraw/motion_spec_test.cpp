// The drawing spec of a motion clip: its page, inputs, values and key.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/server/motiondraw/motion_draw_fixture_test.h"
#include "internal/server/motiondraw/motion_spec.h"

namespace tulvo::motiondraw {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A timeline with one empty video track. motionPage and the spec read its size, rate and clips; a
// test that needs an input clip pushes one itself.
engine::Timeline timeline(int64_t w, int64_t h, double fps = 24) {
  engine::Timeline t;
  t.id = "t1";
  t.w = w;
  t.h = h;
  t.fps = fps;
  t.tracks = {{.id = "V1", .kind = "video", .name = "V1"}};
  return t;
}

// 1000x333 gives 1080 * 1000 / 333 = 3243.2, whose half, 1621.6, rounds to 1622: a side of 3244.
// 0x0 is raised to 16x16 first, so it is a square and nothing divides by zero. An aspect that
// names a frame wins over the timeline's shape; an unknown one falls back to it.
TEST(MotionPage, TheShortSideIs1080AndTheLongOneEven) {
  struct Case {
    int64_t w, h;
    std::string aspect;
    int pw, ph;
  } cases[] = {
      {1920, 1080, "", 1920, 1080}, {1080, 1920, "", 1080, 1920}, {500, 500, "", 1080, 1080},
      {0, 0, "", 1080, 1080},       {1000, 333, "", 3244, 1080},  {1920, 1080, "9:16", 1080, 1920},
      {1920, 1080, "nonsense", 1920, 1080},
  };
  for (const Case& c : cases) {
    auto [w, h] = motionPage(timeline(c.w, c.h), c.aspect);
    EXPECT_EQ(w, c.pw) << c.w << "x" << c.h << " " << c.aspect;
    EXPECT_EQ(h, c.ph) << c.w << "x" << c.h << " " << c.aspect;
  }
}

struct Spec : testing::DrawFixture {
  std::string name;
  void SetUp() override {
    DrawFixture::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check a
    // composition would be written into a project that was not set up.
    if (HasFatalFailure()) return;
    name = composition("box", testing::boxPage("#f00"));
  }
  errs::Result<Mspec> spec(const engine::Motion& m, const engine::Timeline& t, int64_t frames = 10,
                           const std::string& size = "") {
    return MotionSpec(p->View, t, m, "m1", frames, size);
  }
};

// "big" is scaled by min(1, 1920/4000, 1080/3000) = 0.36 to 1440x1080. "small" would stay at 100,
// under a quarter of the longer side (1920 / 4 = 480), so it is enlarged to 480. "unsized" takes
// the drawn frame's size. "fast" turns 300 frames at 30 into 240 at 24, and "same" is cut to the
// spec's 500.
TEST_F(Spec, MediaInputsFitTheDrawnFrameAndCountAtItsRate) {
  auto src = [](std::string id, int64_t w, int64_t h, int64_t frames, double fps, bool still) {
    engine::Source s = source(id, id, "/nowhere.mov", frames, fps);
    s.w = w, s.h = h, s.still = still;
    return s;
  };
  add({src("big", 4000, 3000, 100, 24, false), src("small", 100, 100, 100, 24, false),
       src("still", 640, 480, 1, 0, true), src("fast", 1920, 1080, 300, 30, false),
       src("same", 1920, 1080, 800, 24.0004, false), src("unsized", 0, 0, 10, 24, false)});
  // With no media set, the source is found but refused, which is a different error from an unknown
  // id.
  engine::Source bare;
  bare.id = "bare";
  add({bare});
  struct Case {
    std::string src;
    int w, h;
    int64_t frames;
  } cases[] = {
      {"big", 1440, 1080, 100},    {"small", 480, 480, 100},       {"still", 640, 480, 1},
      {"fast", 1920, 1080, 240},   {"same", 1920, 1080, 500},      {"unsized", 1920, 1080, 10},
  };
  Mspec s{.W = 1920, .H = 1080, .Fps = 24, .Frames = 500};
  for (const Case& c : cases) {
    auto in = mediaInput(p->View, c.src, s);
    ASSERT_TRUE(in) << in.error().message();
    EXPECT_EQ(in->W, c.w) << c.src;
    EXPECT_EQ(in->H, c.h) << c.src;
    EXPECT_EQ(in->Frames, c.frames) << c.src;
    EXPECT_EQ(in->Clip.id, "media-" + c.src);
    EXPECT_EQ(in->Clip.len, c.frames);
  }
  auto none = mediaInput(p->View, "gone", s);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "no source gone (inspect what=sources lists them)");
  auto blank = mediaInput(p->View, "bare", s);
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message(), "bare has no picture");
}

// The cache is one for the whole process, so entries left by other tests may be in it. Asking for
// 70 compositions, more than the 64 kept, pushes those out first, as they were asked longest ago,
// and makes the counts below exact.
TEST_F(Spec, OnlyTheLastAskedCompositionsKeepTheirWatches) {
  // Each has a folder under it: two watches apiece, more than the cache keeps.
  std::vector<std::string> names;
  for (int i = 0; i < 70; i++) {
    names.push_back(composition("c" + std::to_string(i), testing::boxPage("#f00")));
    fs::create_directory(fs::path(dir()) / "Motion" / names.back() / "assets");
    engine::Motion m;
    m.name = names.back();
    ASSERT_TRUE(spec(m, timeline(1920, 1080))) << names.back();
  }
  // The folders above them are watched once for all of them.
  std::size_t above = 0;
  // Steps up as the cache does, stopping before the root. The count holds only while no folder on
  // this path is a link, since the cache stops adding watches at the first one.
  for (fs::path at = fs::path(dir()) / "Motion"; at != at.root_path(); at = at.parent_path())
    above++;
  auto [kept, watches] = keptFacts();
  EXPECT_EQ(kept, 64u);
  EXPECT_EQ(watches, 128u + above) << "the forgotten ones' watches are removed";
  // A forgotten composition edited meanwhile is read again.
  std::string page = testing::boxPage("#f00");
  // The replaced text is 7 characters with its quotes. If the page lacked it, find would give npos
  // and replace would throw.
  page.replace(page.find("\"hello\""), 7, "\"howdy\"");
  std::ofstream(fs::path(dir()) / "Motion" / names[0] / "index.html") << page;
  engine::Motion m;
  m.name = names[0];
  auto got = spec(m, timeline(1920, 1080));
  ASSERT_TRUE(got);
  EXPECT_THAT(got->Params.dump(), HasSubstr("howdy"));
  // Asking for it again forgot another composition to make room.
  EXPECT_EQ(keptFacts().first, 64u);
}

TEST_F(Spec, AnEditUnderItsFoldersChangesTheKey) {
  const fs::path assets = fs::path(dir()) / "Motion" / name / "assets";
  fs::create_directory(assets);
  engine::Motion m;
  m.name = name;
  // EXPECT is used because a gtest ASSERT returns no value and cannot stand in a lambda that
  // returns a string.
  auto key = [&] {
    auto got = spec(m, timeline(1920, 1080));
    EXPECT_TRUE(got);
    return got ? got->Key : "";
  };
  std::string was = key();
  ASSERT_EQ(key(), was);
  // A file in a folder watched from the start, then one in a folder made later.
  for (const fs::path& file : {assets / "a.txt", assets / "deep" / "b.txt"}) {
    fs::create_directories(file.parent_path());
    // Asks once more after the folder is made, so that "deep" has its own watch before the write.
    // Otherwise the write could be noticed merely through the event of the folder's creation.
    was = key();
    std::ofstream(file) << "one";
    const std::string written = key();
    EXPECT_NE(written, was) << file;
    // Both texts are three bytes long, so the file's size alone cannot tell them apart.
    std::ofstream(file) << "two";
    EXPECT_NE(key(), written) << file;
    was = key();
  }
}

TEST_F(Spec, ItsFaultsAreNamed) {
  engine::Timeline t = timeline(1920, 1080);
  // "media:" passes the prefix check with an empty source id, hence the two spaces in its message.
  // "../up" is refused for its name before its source is looked up.
  struct Case {
    engine::Motion m;
    std::string want;
  } cases[] = {
      {{.name = "absent"}, "the composition absent is not in the project's Motion folder (it needs an index.html)"},
      {{.name = "../box"}, "the composition ../box is not in the project's Motion folder (it needs an index.html)"},
      {{.name = name, .inputs = {{"host", "c9"}}}, "the input host names no clip (c9) on this timeline"},
      {{.name = name, .inputs = {{"host", "media:"}}},
       "the input host: no source  (inspect what=sources lists them)"},
      {{.name = name, .inputs = {{"../up", "media:x"}}}, "the input \"../up\" is not a plain name"},
  };
  for (const Case& c : cases) {
    auto got = spec(c.m, t);
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

TEST_F(Spec, ParamsTakeTheSchemasDefaultsUnderTheMotionsAndKeysStartFromNumbers) {
  engine::Motion m{.name = name, .params = {{"x", 10}, {"extra", "e"}}};
  m.keys["x"] = {{.f = 0, .v = 0}, {.f = 9, .v = 9}};
  // The default of "label" is text, so its keys start from base 0. Frame 2 lies halfway between 2
  // and 6, giving 4, and frames after the last key hold 6. A parameter with an empty key list gets
  // no values at all.
  m.keys["label"] = {{.f = 0, .v = 2}, {.f = 4, .v = 6}};
  m.keys["empty"] = {};
  auto s = spec(m, timeline(1920, 1080, 0), 10);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->Params, nlohmann::json({{"label", "hello"}, {"x", 10}, {"extra", "e"}}));
  ASSERT_EQ(s->Keyed.size(), 2u);
  EXPECT_EQ(s->Keyed["x"].size(), 10u);
  EXPECT_DOUBLE_EQ(s->Keyed["x"][3], 3);
  EXPECT_DOUBLE_EQ(s->Keyed["label"][2], 4);
  EXPECT_DOUBLE_EQ(s->Keyed["label"][9], 6);
  EXPECT_EQ(s->Fps, 24) << "a timeline without a rate draws at 24";
  EXPECT_EQ(s->Dir, dir() + "/Motion/" + name);
  EXPECT_THAT(s->Key, ::testing::MatchesRegex("[0-9a-f]{24}"));
  EXPECT_EQ(s->Cache, dir() + "/cache/motion/" + s->Key);
}

TEST_F(Spec, TheKeyFollowsWhatShapesTheFrames) {
  engine::Timeline t = timeline(1920, 1080);
  // The clip is 4 frames long, yet its input is drawn for the spec's 10: a clip input takes the
  // spec's frame count, not its own length.
  engine::Clip host{.id = "c1", .track = "V1", .src = "s1", .at = 40, .len = 4};
  t.clips.push_back(host);
  engine::Motion m{.name = name, .inputs = {{"host", "c1"}}};
  auto base = spec(m, t);
  ASSERT_TRUE(base) << base.error().message();
  EXPECT_EQ(base->Inputs["host"].W, 1920);
  EXPECT_EQ(base->Inputs["host"].Frames, 10);
  EXPECT_EQ(base->Inputs["host"].Dir, base->Cache + "/inputs/host");
  EXPECT_EQ(spec(m, t)->Key, base->Key) << "the same spec has the same key";

  engine::Timeline moved = timeline(1920, 1080);
  // The spec sets the clip's position to 0 before it enters the key, so 40 and 90 give the same
  // one. Its other fields stay in, as the fade below shows.
  host.at = 90;
  moved.clips.push_back(host);
  EXPECT_EQ(spec(m, moved)->Key, base->Key) << "where the input clip lies does not count";
  engine::Timeline faded = timeline(1920, 1080);
  host.fade_in = 3;
  faded.clips.push_back(host);
  EXPECT_NE(spec(m, faded)->Key, base->Key);

  auto big = spec(m, t, 10, "4k");
  EXPECT_EQ(big->Scale, 2);
  EXPECT_EQ(big->Pw(), 3840);
  EXPECT_EQ(big->Ph(), 2160);
  EXPECT_NE(big->Key, base->Key);
  // The size is compared exactly, so "4K" draws at scale 1. An empty size leaves the choice to the
  // motion's own.
  EXPECT_EQ(spec(m, t, 10, "4K")->Scale, 1);
  EXPECT_EQ(spec(engine::Motion{.name = name, .size = "4k"}, t)->Scale, 2);
  EXPECT_EQ(spec(m, t, 0)->Frames, 1);
  EXPECT_NE(spec(m, t, 11)->Key, base->Key);

  // The facts of this folder are already kept by now, so the new key depends on the write's event
  // marking them unread.
  std::ofstream(base->Dir + "/more.js") << "1";
  EXPECT_NE(spec(m, t)->Key, base->Key) << "a composition file changes the key";
}

}  // namespace
}  // namespace tulvo::motiondraw
