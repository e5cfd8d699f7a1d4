/*
 * Runs ShotOutliers on small timelines built in memory. cutOf lays the shots end to end, named
 * supplies the one source they show, and flagged reduces findings to clip ids for comparison. The
 * tests cover the limits and the reference, then the wording of a finding, then which clips count
 * as shots.
 */
#include "internal/ops/shot_outliers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tulvo::ops {
namespace {

// A cut at 10 fps whose V1 shots run the given seconds one after another.
engine::Timeline cutOf(const std::vector<double>& seconds) {
  engine::Timeline t;
  t.fps = 10;
  int64_t at = 0;
  for (size_t i = 0; i < seconds.size(); ++i) {
    engine::Clip c;
    c.id = "c" + std::to_string(i + 1);
    c.track = "V1";
    c.src = "s1";
    c.at = at;
    // Adding a half rounds to the nearest frame, as the cast cuts the fraction off: 0.4 s gives
    // 4.5, so 4 frames.
    c.len = int64_t(seconds[i] * 10 + 0.5);
    at += c.len;
    t.clips.push_back(c);
  }
  return t;
}

engine::Sources named(std::string name) {
  engine::Source s;
  s.id = "s1";
  s.name = std::move(name);
  return engine::Sources(engine::Sources::Map{{"s1", s}});
}

std::vector<std::string> flagged(const std::vector<engine::Finding>& found) {
  std::vector<std::string> clips;
  for (const auto& f : found) clips.push_back(f.clip);
  return clips;
}

TEST(ShotOutliers, FlagsShotsBeyondThreeTimesTheReference) {
  struct Case {
    const char* name;
    std::vector<double> seconds;
    double brief;
    std::vector<std::string> clips;
  };
  // For {1, 1, 4, 4} the reference is 4 s and a third of it 1.33 s, so both 1 s shots are flagged.
  // A brief of 1.5 s puts the limits at 0.5 and 4.5 s: 0.4 and 4.6 are outside, 4.5 is not.
  const Case cases[] = {
      {"three shots are too few", {2, 2, 30}, 0, {}},
      {"7 s against a median of 2 s", {2, 2, 2, 7}, 0, {"c4"}},
      {"exactly three times is not flagged", {2, 2, 2, 6}, 0, {}},
      {"an even count takes the upper middle", {1, 1, 4, 4}, 0, {"c1", "c2"}},
      {"the brief's length replaces the median", {0.4, 1.5, 1.5, 4.6, 4.5}, 1.5, {"c1", "c4"}},
      {"a third of the reference is not flagged", {0.5, 1.5, 1.5, 1.5}, 1.5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flagged(ShotOutliers(named("beach"), cutOf(c.seconds), c.brief)), c.clips);
  }
}

TEST(ShotOutliers, TheMessageNamesTheSourceAndTheReference) {
  auto found = ShotOutliers(named("beach"), cutOf({2, 2, 2, 7}), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "shot-length@c4");
  EXPECT_EQ(found[0].check, "shot-length");
  // In frames: three shots of 20 come before c4.
  EXPECT_EQ(found[0].at, 60);
  EXPECT_EQ(found[0].msg, "beach runs 7.0 s against the cut's median 2.0 s");

  // Without a name, the message falls back to the source's id, as it does below for a source
  // missing from the map.
  found = ShotOutliers(named(""), cutOf({0.4, 1.5, 1.5, 1.5}), 1.5);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].msg, "s1 runs 0.4 s against the brief's 1.5 s");

  found = ShotOutliers(engine::Sources(), cutOf({2, 2, 2, 7}), 0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].msg.substr(0, 3), "s1 ");
}

TEST(ShotOutliers, OnlyPlainClipsOnV1AreShots) {
  // Three shots of 2 s and one of 7 s, padded out by clips that are not
  // shots: none of them may make a fourth shot or move the median.
  engine::Timeline t = cutOf({2, 2, 7});
  // dress runs last, so it can override the defaults, as "v2" does with the track.
  auto extra = [&](const char* id, auto dress) {
    engine::Clip c;
    c.id = id;
    c.track = "V1";
    c.src = "s1";
    c.at = 200;
    c.len = 20;
    dress(c);
    t.clips.push_back(c);
  };
  extra("title", [](engine::Clip& c) { c.title.emplace(); });
  extra("motion", [](engine::Clip& c) { c.motion.emplace(); });
  extra("adjust", [](engine::Clip& c) { c.adjustment = true; });
  extra("off", [](engine::Clip& c) { c.off = true; });
  extra("v2", [](engine::Clip& c) { c.track = "V2"; });
  EXPECT_TRUE(ShotOutliers(named("beach"), t, 0).empty());

  // A plain 2 s clip makes the fourth shot: the median is 2 s, and 7 s is above 6.
  extra("fourth", [](engine::Clip&) {});
  EXPECT_EQ(flagged(ShotOutliers(named("beach"), t, 0)), std::vector<std::string>{"c3"});
}

}  // namespace
}  // namespace tulvo::ops
