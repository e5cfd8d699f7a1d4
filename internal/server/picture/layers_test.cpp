/*
 * Checks LayersOf against a table of small timelines and Fade against reference values read from a
 * file. Every table case shares the same sources and the same four tracks, and gives its clips
 * with the layers expected from them. Layers are compared as id, range, fade lengths and rank, so
 * a wrong stacking order fails as well as a wrong number.
 */
#include "internal/server/picture/layers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

// The default start of 100 leaves source frames ahead of the clip for a dissolve to reach into; a
// case that passes 0 takes that room away.
engine::Clip clip(std::string id, std::string track, std::string src, int64_t at, int64_t len,
                  int64_t in = 100) {
  return testing::ClipOf(std::move(id), std::move(track), std::move(src), at, len, in);
}

// id, A, B, Up, Down, Rank
using Seen = std::tuple<std::string, int64_t, int64_t, int64_t, int64_t, int>;

// The name is printed on failure, and want is in drawing order.
struct Case {
  const char* name;
  std::vector<engine::Clip> clips;
  std::vector<Seen> want;
};

TEST(LayersOf, Cases) {
  engine::Source plate;
  plate.id = "s";
  // Long enough that a 50-frame clip starting at 100 has spare frames on both sides.
  plate.frames = 1000;
  plate.media = {{"plate", "video", "", 0, "Media/s.mov"}};
  // Known but without media, so its clip is dropped by another check than one whose source isn't
  // in the table.
  engine::Source bare;
  bare.id = "bare";
  bare.frames = 1000;
  // A source that ends where the clip on it ends has no tail to dissolve with.
  engine::Source tight;
  tight.id = "tight";
  // A clip starting at 100 and 50 long uses up the source exactly: 100 + 50 = 150.
  tight.frames = 150;
  tight.media = plate.media;
  const engine::Sources sources(
      engine::Sources::Map{{"s", plate}, {"bare", bare}, {"tight", tight}});

  // Takes the clip by value and hands it back changed, so each case can be written as one
  // expression.
  auto with = [](engine::Clip c, const std::function<void(engine::Clip&)>& set) {
    set(c);
    return c;
  };
  auto dissolving = [&](engine::Clip c, int64_t d) {
    return with(std::move(c), [d](engine::Clip& x) { x.dissolve = d; });
  };

  // The dissolve cases cut at frame 50. A dissolve of 10 with room on both sides is split 5 and 5,
  // so the outgoing clip runs to 55 and the incoming one starts at 45. With no tail on the
  // outgoing source all 10 frames lie before the cut and the start moves to 40. With no room at
  // all, the clips keep their own ranges and fades.
  const std::vector<Case> cases = {
      {"what gives no layer, and what needs no source",
       {clip("audio", "a1", "s", 0, 50), clip("offtrack", "v2", "s", 0, 50),
        with(clip("off", "v0", "s", 0, 50), [](engine::Clip& c) { c.off = true; }),
        clip("missing", "v0", "nope", 0, 50), clip("nomedia", "v0", "bare", 0, 50),
        with(clip("title", "v0", "nope", 0, 50),
             [](engine::Clip& c) { c.title = engine::Title{}; }),
        with(clip("motion", "v0", "", 0, 50), [](engine::Clip& c) { c.motion = engine::Motion{}; }),
        with(clip("adjust", "v0", "", 0, 50), [](engine::Clip& c) { c.adjustment = true; }),
        clip("plain", "v3", "s", 0, 50)},
       {{"title", 0, 50, 0, 0, 0},
        {"motion", 0, 50, 0, 0, 0},
        {"adjust", 0, 50, 0, 0, 0},
        {"plain", 0, 50, 0, 0, 3}}},
      {"a dissolve splits around the cut and replaces both fades",
       {with(clip("out", "v0", "s", 0, 50), [](engine::Clip& c) { c.fade_out = 7; }),
        with(dissolving(clip("in", "v0", "s", 50, 50), 10),
             [](engine::Clip& c) { c.fade_in = 3; })},
       {{"out", 0, 55, 0, 0, 0}, {"in", 45, 100, 10, 0, 0}}},
      {"after an off clip the incoming clip keeps its fade in",
       {with(clip("out", "v0", "s", 0, 50), [](engine::Clip& c) { c.off = true; }),
        with(dissolving(clip("in", "v0", "s", 50, 50), 10),
             [](engine::Clip& c) { c.fade_in = 3; })},
       {{"in", 50, 100, 3, 0, 0}}},
      {"no room on either side keeps both fades",
       {with(clip("out", "v0", "tight", 0, 50), [](engine::Clip& c) { c.fade_out = 4; }),
        with(dissolving(clip("in", "v0", "s", 50, 50, 0), 10),
             [](engine::Clip& c) { c.fade_in = 3; })},
       {{"out", 0, 50, 0, 4, 0}, {"in", 50, 100, 3, 0, 0}}},
      {"the outgoing clip keeps its fade out when nothing runs on past the cut",
       {with(clip("out", "v0", "tight", 0, 50), [](engine::Clip& c) { c.fade_out = 4; }),
        dissolving(clip("in", "v0", "s", 50, 50), 10)},
       {{"out", 0, 50, 0, 4, 0}, {"in", 40, 100, 10, 0, 0}}},
      {"a clip between two dissolves reaches out on both sides",
       {clip("a", "v0", "s", 0, 50), dissolving(clip("b", "v0", "s", 50, 50), 10),
        dissolving(clip("c", "v0", "s", 100, 50), 20)},
       {{"a", 0, 55, 0, 0, 0}, {"b", 45, 110, 10, 0, 0}, {"c", 90, 150, 20, 0, 0}}},
      {"a gap of one frame takes no dissolve",
       {clip("a", "v0", "s", 0, 49), dissolving(clip("b", "v0", "s", 50, 50), 10)},
       {{"a", 0, 49, 0, 0, 0}, {"b", 50, 100, 0, 0, 0}}},
      {"tracks in order, then first frame, then timeline order",
       {clip("top", "v3", "s", 0, 10), clip("late", "v0", "s", 100, 10),
        clip("early", "v0", "s", 0, 10), clip("early2", "v0", "s", 0, 20)},
       {{"early", 0, 10, 0, 0, 0},
        {"early2", 0, 20, 0, 0, 0},
        {"late", 100, 110, 0, 0, 0},
        {"top", 0, 10, 0, 0, 3}}},
  };
  for (const Case& k : cases) {
    engine::Timeline t;
    t.fps = 25;
    // Rank is the index in this list, and tracks that give no layers still count: v3 has rank 3
    // although a1 and v2 show nothing.
    t.tracks = {{.id = "v0", .kind = "video"},
                {.id = "a1", .kind = "audio"},
                {.id = "v2", .kind = "video", .off = true},
                {.id = "v3", .kind = "video"}};
    t.clips = jsonform::SharedList<engine::Clip>(k.clips);
    std::vector<Seen> got;
    // The layers point into t and sources, which both outlive this loop.
    for (const Layer& l : LayersOf(sources, t)) {
      got.emplace_back(l.C->id, l.A, l.B, l.Up, l.Down, l.Rank);
      // A title carries the source id "nope" and must still have no source, since clips of that
      // sort are never looked up.
      EXPECT_EQ(l.Src != nullptr, l.C->src == "s" || l.C->src == "tight")
          << k.name << ": " << l.C->id;
    }
    EXPECT_EQ(got, k.want) << k.name;
  }
}

// The fade cases of the evaluation reference, which the page's preview
// checks too.
TEST(Fade, TheReferenceCases) {
  // The path starts from the source folder, so the test doesn't depend on where it is run.
  std::ifstream in(std::string(TULVO_SOURCE_DIR) + "/internal/engine/testdata/eval/vectors.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json cases = nlohmann::json::parse(text.str()).at("fade");
  // An empty list would otherwise pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    // Fade reads only these four fields, so the clip and source may stay null.
    const Layer l{.A = c.at("a").get<int64_t>(),
                  .B = c.at("b").get<int64_t>(),
                  .Up = c.at("up").get<int64_t>(),
                  .Down = c.at("down").get<int64_t>()};
    // The tolerance allows for rounding in the last digits of the reference values.
    EXPECT_NEAR(Fade(l, c.at("f").get<int64_t>()), c.at("out").get<double>(), 1e-12) << c.dump();
  }
}

}  // namespace
}  // namespace tulvo::picture
