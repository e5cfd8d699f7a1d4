#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;

// The outcome of a batch as text: the timeline's JSON or the refusal.
std::string outcome(const Applied& a) {
  return a ? jsonform::toJSON(a.timeline()) : "refused: " + a.error().message();
}

// The clips a move of the named one leaves alone where the ground is free,
// as JSON.
std::vector<std::string> othersOf(const Timeline& t, const Clip& named) {
  std::vector<std::string> out;
  for (const Clip& c : t.clips)
    if (c.id != named.id && (named.link.empty() || c.link != named.link))
      out.push_back(jsonform::toJSON(c));
  return out;
}

// A move on a settled timeline ends as it does on the same timeline read
// afresh, which is not known to be settled: the same clips in the same
// order, or the same refusal. Most moves are nudges beside their old
// place, of linked pairs and lone clips, some onto another video track;
// many land on free ground, the others over clips they cut or drop.
TEST(Move, OnASettledTimelineEndsAsOnTheSameTimelineReadAfresh) {
  uint64_t seed = 7;
  auto next = [&](int64_t below) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>((seed >> 33) % static_cast<uint64_t>(below));
  };
  // V3 is left empty: a clip moved onto it lands free.
  const std::vector<std::string> video{"V1", "V2", "V3"};
  int free = 0, other = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<Clip> clips;
    for (int i = 0; i < 150; ++i) {
      // Gaps of 0 to 3 frames between clips of 5 to 9.
      const int64_t at = 12 * (i / 3) + next(3);
      Clip& c = clips.emplace_back(
          clipOn(fmt::format("c{}", i), i % 3 == 2 ? "A1" : video[i % 3 % 2], at, 5 + next(5)));
      if (i % 3 == 2 && next(2)) {
        c.link = fmt::format("l{}", i);
        clips[clips.size() - 3].link = c.link;
      }
    }
    Timeline t = timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("A1")}, clips);
    t.next = 1000;
    ASSERT_TRUE(settle(t));
    Op op{.op = "move", .clip = fmt::format("c{}", next(150))};
    const Clip named = *clip(std::as_const(t), op.clip);
    switch (next(6)) {
      case 0:
        op.at = next(600);
        break;
      case 1:
        op.at = named.at + next(13) - 6;
        op.track = named.track == "A1" ? "A1" : video[static_cast<size_t>(next(3))];
        break;
      default:
        op.at = std::max<int64_t>(0, named.at + next(13) - 6);
    }
    Timeline afresh = t;
    afresh.clips.unwatch();
    const Applied a = Apply({}, t, {op}), b = Apply({}, afresh, {op});
    ASSERT_EQ(outcome(a), outcome(b))
        << "round " << round << ": " << op.clip << " to " << op.at << " " << op.track;
    (a && othersOf(a.timeline(), named) == othersOf(t, named) ? free : other)++;
  }
  EXPECT_GT(free, 100);
  EXPECT_GT(other, 50);
}

}  // namespace
}  // namespace tulvo::engine
