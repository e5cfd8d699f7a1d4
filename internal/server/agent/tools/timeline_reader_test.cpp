/*
 * Checks the clip rows and header that readTimeline makes, and the shorter rows that ConciseClip
 * cuts from them. The fixture gives the engine a second source at twice the timeline's rate and
 * two spoken lines on s1, then builds an empty timeline at 25 fps that is passed to the reader as
 * an argument. The row test sets out one clip for each case that matters and looks its rows up by
 * id.
 */
#include "internal/server/agent/tools/timeline_reader.h"

#include <gtest/gtest.h>

#include "internal/server/agent/tools/concise_clip.h"
#include "internal/server/agent/tools/tools_fixture_test.h"

namespace tulvo::tools {
namespace {

using testing::json;

engine::Clip clipOf(std::string id, std::string track, std::string src, int64_t at, int64_t in,
                    int64_t len) {
  engine::Clip c;
  c.id = std::move(id);
  c.track = std::move(track);
  c.src = std::move(src);
  c.at = at;
  c.in = in;
  c.len = len;
  return c;
}

struct TimelineReader : testing::ToolsFixture {
  engine::Timeline t;
  void SetUp() override {
    ToolsFixture::SetUp();
    engine::Source fast;
    fast.id = "s50";
    // With no name, the row is expected to show the id instead.
    fast.name = "";
    fast.frames = 100;
    // Twice the timeline's rate, so that handles left in the source's own frames would give wrong
    // numbers below.
    fast.fps = 50;
    e->AddSources(engine::Bin{.id = "b1", .name = "Shoot"}, {fast});
    // The first line falls within c1's source range, 0 to 50, and the second within c2's, 90 to
    // 130, so each clip should carry one line.
    ASSERT_TRUE(e->SetLines("s1", {{.in = 5, .out = 15, .text = "hi there"},
                                   {.in = 100, .out = 110, .text = "too late"}}));
    t.id = "t1";
    t.name = "Cut";
    t.fps = 25;
    t.w = 1920;
    t.h = 1080;
    t.tracks = {{.id = "V1", .kind = "video"},
                {.id = "V2", .kind = "video"},
                {.id = "A1", .kind = "audio"}};
  }
  json rows() { return readTimeline(s, t, 7, nullptr)["clips"]; }
};

TEST_F(TimelineReader, RowsSayWhatEachClipIsAndDoes) {
  engine::Clip open = clipOf("c1", "V1", "s1", 10, 0, 50);
  open.dissolve = 8;  // first on its track: nothing to dissolve from
  open.speed = 1;
  open.link = "l1";
  engine::Clip next = clipOf("c2", "V1", "s1", 60, 90, 40);
  next.dissolve = 12;
  next.speed = 0.5;
  engine::Clip sound = clipOf("c3", "A1", "s1", 10, 0, 50);
  sound.link = "l1";
  sound.gain = -3;
  engine::Clip title = clipOf("c4", "V2", "", 0, 0, 30);
  title.title = engine::Title{.text = "NEXT", .size = 80, .y = 0.2, .font = "Inter"};
  engine::Clip quick = clipOf("c5", "V2", "s50", 40, 10, 20);
  // No source has this id, which is how a clip looks when its source can't be found.
  engine::Clip lost = clipOf("c6", "V2", "gone", 100, 0, 10);
  t.clips = {open, next, sound, title, quick, lost};

  json r = rows();
  ASSERT_EQ(r.size(), 6u);
  // Sorted by at, the timeline's order kept among equal ones.
  std::vector<std::string> order;
  for (const json& row : r) order.push_back(row["id"]);
  // c1 and c3 both start at 10; c1 comes first because it was listed first.
  EXPECT_EQ(order, (std::vector<std::string>{"c4", "c1", "c3", "c5", "c2", "c6"}));
  // An unknown id gives a null json, for which contains is false. Each row is therefore also
  // checked for a value it must have, or the checks for missing keys could pass on no row at all.
  auto row = [&](const std::string& id) {
    for (const json& x : r)
      if (x["id"] == id) return x;
    return json();
  };

  json c1 = row("c1");
  EXPECT_EQ(c1["name"], "interview");
  // Frames 10 to 60 at 25 fps: 60 is two seconds and 10 frames.
  EXPECT_EQ(c1["record"], "00:00:00:10–00:00:02:10");
  EXPECT_EQ(c1["dissolve"], (json{{"frames", 8}, {"before_cut", 0}, {"after_cut", 0}}));
  EXPECT_FALSE(c1.contains("speed"));
  EXPECT_EQ(c1["handles"], (json{{"head", 0}, {"tail", 150}}));
  // The line starts 5 frames into the source and the clip plays frame 0 at 10, so it lands on 15.
  EXPECT_EQ(c1["said"], json::parse(R"([{"at": 15, "text": "hi there"}])"));

  json c2 = row("c2");
  EXPECT_EQ(c2["speed"], 0.5);
  EXPECT_EQ(c2["dissolve"]["frames"], 12);
  // The split between the two sides is left open; they must add up to the whole dissolve.
  EXPECT_EQ(
      c2["dissolve"]["before_cut"].get<int64_t>() + c2["dissolve"]["after_cut"].get<int64_t>(), 12);
  // 100 + 60 - 90 = 70.
  EXPECT_EQ(c2["said"], json::parse(R"([{"at": 70, "text": "too late"}])"));

  json c3 = row("c3");
  EXPECT_FALSE(c3.contains("said")) << "only the picture's row carries what is said";
  EXPECT_EQ(c3["gain_db"], -3);
  EXPECT_EQ(c3["link"], "l1");

  json c4 = row("c4");
  for (const char* gone : {"src", "name", "in", "handles"}) EXPECT_FALSE(c4.contains(gone)) << gone;
  EXPECT_EQ(c4["title"]["text"], "NEXT");

  // 100 frames at 50 fps are 50 on this 25-frame timeline.
  EXPECT_EQ(row("c5")["handles"], (json{{"head", 10}, {"tail", 20}}));
  EXPECT_EQ(row("c5")["name"], "s50");

  json c6 = row("c6");
  // The name falls back to the id the clip asks for.
  EXPECT_EQ(c6["name"], "gone");
  for (const char* gone : {"still", "handles", "said"}) EXPECT_FALSE(c6.contains(gone)) << gone;

  json whole = readTimeline(s, t, 7, nullptr);
  // The last clip to end is c6, at 100 + 10, and 110 frames are four seconds and 10 frames.
  EXPECT_EQ(whole["frames"], 110);
  EXPECT_EQ(whole["duration"], "00:00:04:10");
  EXPECT_EQ(whole["revision"], 7);
  EXPECT_FALSE(whole.contains("proposal"));
}

TEST_F(TimelineReader, AnEmptyTimelineHasNoRows) {
  // 90000 frames at 25 fps are 3600 seconds, one hour. The start moves the time code and adds
  // nothing to the length.
  t.start = 90000;
  json whole = readTimeline(s, t, 0, nullptr);
  EXPECT_EQ(whole["clips"], json::array());
  EXPECT_EQ(whole["frames"], 0);
  EXPECT_EQ(whole["start"], "01:00:00:00");
}

// The third case shows that has goes by which keys are present, since even an empty grade or fx is
// named, and that it lists them in a fixed order rather than the input's. Speed keeps its value
// because its number matters at a glance. The second case trims inside the title: x and color go,
// while the text, font, size and y stay.
TEST(ConciseClip, KeepsWhereAndWhatAndNamesTheRest) {
  struct Case {
    json full, want;
  } cases[] = {
      {json::parse(R"({"src":"s1","name":"a","id":"c1","track":"V1","at":0,"len":5,"in":2,
                       "record":"r","media":"proxy","link":"l","off":true,"said":[],"handles":{"head":1,"tail":2}})"),
       json::parse(R"({"src":"s1","name":"a","id":"c1","track":"V1","at":0,"len":5,"in":2,
                       "record":"r","handles":{"head":1,"tail":2}})")},
      {json::parse(R"({"id":"c2","track":"V2","at":0,"len":5,"record":"r",
                       "title":{"text":"Hi","font":"Inter","size":80,"y":0.2,"x":0.1,"color":"#fff"}})"),
       json::parse(R"({"id":"c2","track":"V2","at":0,"len":5,"record":"r",
                       "title":{"text":"Hi","font":"Inter","size":80,"y":0.2}})")},
      {json::parse(R"({"id":"c3","gain_db":-2,"fade_in":3,"grade":{},"speed":2,"anim":{},"fx":[],
                       "layer":{},"dissolve":{},"fade_out":1,"motion":{},"freeze":true})"),
       json::parse(R"({"id":"c3","speed":2,
                       "has":["grade","layer","fx","anim","dissolve","fade_in","fade_out","gain_db"]})")},
      {json::parse(R"({"id":"c4","fade_out":4})"),
       json::parse(R"({"id":"c4","has":["fade_out"]})")},
  };
  for (const auto& c : cases) EXPECT_EQ(ConciseClip(c.full), c.want) << c.full.dump();
}

}  // namespace
}  // namespace tulvo::tools
