/*
 * Checks the summary of a small timeline built by hand at 25 fps, with two picture tracks and one
 * for sound. The tests lay clips on it with add and read the result through summary, which runs
 * Summarize afresh on the timeline as it stands at that moment. A test can therefore change the
 * rate or add clips between two reads and see how the numbers move.
 */
#include "internal/server/agent/tools/summary.h"

#include <gtest/gtest.h>

#include <functional>

#include "internal/server/agent/tools/tools_fixture_test.h"

namespace tulvo::tools {
namespace {

using testing::json;

struct Summary : testing::ToolsFixture {
  engine::Timeline t;
  void SetUp() override {
    ToolsFixture::SetUp();
    t.id = "t1";
    t.fps = 25;
    t.w = 1080;
    t.h = 1920;
    t.tracks = {{.id = "V1", .kind = "video"},
                {.id = "V2", .kind = "video"},
                {.id = "A1", .kind = "audio"}};
  }
  // A clip of s1, changed by set before it goes on the timeline.
  void add(std::string id, std::string track, int64_t at, int64_t len,
           const std::function<void(engine::Clip&)>& set = {}) {
    engine::Clip c;
    c.id = std::move(id);
    c.track = std::move(track);
    c.src = "s1";
    c.at = at;
    c.len = len;
    // set runs after the placing fields are filled, so it may override those as well.
    if (set) set(c);
    t.clips.push_back(std::move(c));
  }
  json summary() { return Summarize(s, t, 3, nullptr); }
};

TEST_F(Summary, ShotsTitlesAndSoundOfATimeline) {
  add("c1", "V1", 0, 100, [](engine::Clip& c) { c.link = "l1"; });
  add("c2", "V1", 100, 100, [](engine::Clip& c) { c.title = engine::Title{.font = "Inter"}; });
  add("c3", "V1", 200, 50,
      [](engine::Clip& c) { c.title = engine::Title{.text = "THE END", .font = "Inter"}; });
  add("c4", "V2", 0, 10);
  add("c5", "V2", 10, 10, [](engine::Clip& c) { c.adjustment = true; });
  add("c6", "A1", 0, 100, [](engine::Clip& c) { c.link = "l1"; });  // the sound of c1
  add("c7", "A1", 100, 20, [](engine::Clip& c) { c.gain = -6; });

  json got = summary();
  EXPECT_EQ(got["length"], 250);
  // 250 frames at 25 fps are ten whole seconds. The length is where c3 ends, 200 + 50.
  EXPECT_EQ(got["duration"], "00:00:10:00");
  EXPECT_EQ(got["revision"], 3);
  EXPECT_EQ(got["shots_on_v1"], 2) << "a title with no text is a shot";
  EXPECT_EQ(got["cuts_on_v1"], json::parse("[100]")) << "a shot at 0 is no cut";
  EXPECT_EQ(got["titles"],
            json::parse(R"([{"id":"c3","text":"THE END","at":200,"len":50,"look":"Inter"}])"));
  EXPECT_EQ(got["adjustment_layers"],
            json::parse(R"([{"id":"c5","track":"V2","at":10,"len":10}])"));
  // c6 shares the link l1 with c1 and is left out; c7 has no link, so it counts as free-standing.
  EXPECT_EQ(got["sound"], json::parse(R"([{"id":"c7","src":"s1","name":"interview","track":"A1",
                                           "at":100,"len":20,"gain":-6.0}])"));
  EXPECT_FALSE(got.contains("sound_clips"));
  EXPECT_EQ(got["tracks"], json::parse(R"([{"id":"V1","kind":"video","clips":3},
                                            {"id":"V2","kind":"video","clips":2},
                                            {"id":"A1","kind":"audio","clips":2}])"));
  // 250 frames over 2 shots at 25 fps: the title's 50 frames count in the length though it is no
  // shot.
  EXPECT_EQ(got["mean_shot_s"], 5.0);
  EXPECT_FALSE(got.contains("proposal"));
}

TEST_F(Summary, NumbersAtTheirEdges) {
  EXPECT_EQ(summary()["duration"], "00:00:00:00");
  EXPECT_FALSE(summary().contains("mean_shot_s"));
  EXPECT_FALSE(summary().contains("adjustment_layers"));
  // With no sound the list is still there and empty, while the mean and the adjustment layers are
  // left out.
  EXPECT_EQ(summary()["sound"], json::array());

  // The clips butt at 83 and 166, and the last is one frame longer so that they end on 250.
  for (int i = 0; i < 3; ++i) add("v" + std::to_string(i), "V1", 83 * i, i == 2 ? 84 : 83);
  EXPECT_EQ(summary()["mean_shot_s"], 3.33) << "250 frames, 3 shots, 25 fps";

  struct Rate {
    double fps;
    const char* duration;
  } rates[] = {{29.97, "00:00:08:10"}, {23.976, "00:00:10:10"}, {25, "00:00:10:00"}};
  // The same 250 frames are counted at the whole rate next to each fps: at 30 they are 8 s and 10
  // frames, at 24 they are 10 s and 10 frames.
  for (const auto& r : rates) {
    t.fps = r.fps;
    EXPECT_EQ(summary()["duration"], r.duration) << r.fps;
  }
  t.fps = 25;

  // Forty free-standing sounds are still listed one by one; the forty-first turns the list into a
  // bare count under another key.
  for (int i = 0; i < 40; ++i) add("a" + std::to_string(i), "A1", i, 1);
  EXPECT_EQ(summary()["sound"].size(), 40u);
  add("a40", "A1", 40, 1);
  EXPECT_EQ(summary()["sound_clips"], 41);
  EXPECT_FALSE(summary().contains("sound"));
}

}  // namespace
}  // namespace tulvo::tools
