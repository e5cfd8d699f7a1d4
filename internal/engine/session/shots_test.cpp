// The described shots of a source: the checks of each shot, the source's
// length, and replacing or merging what is stored.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/session/engine.h"
#include "internal/engine/session/engine_fixture_test.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Shot shotOf(int64_t from, int64_t to, std::string text, std::vector<Box> faces = {}) {
  return Shot{.from = from, .to = to, .text = std::move(text), .faces = std::move(faces)};
}

// "from-to text" of each shot.
std::vector<std::string> listed(const std::vector<Shot>& shots) {
  std::vector<std::string> out;
  for (const Shot& s : shots)
    out.push_back(std::to_string(s.from) + "-" + std::to_string(s.to) + " " + s.text);
  return out;
}

// s1 of 100 frames; s2 a still and s3 of unknown length.
Project shotProject() {
  Project p = projectOf();
  p.sources[0].frames = 100;
  // Held as values, since the push_back calls below may move the storage that sources[0] lives in.
  Source still = p.sources[0];
  still.id = "s2";
  still.still = true;
  // With one frame, a shot from 5000 would be refused if stills were not exempt from the length
  // check.
  still.frames = 1;
  Source unknown = p.sources[0];
  unknown.id = "s3";
  // A length of 0 switches the check against the source's end off.
  unknown.frames = 0;
  p.sources.push_back(still);
  p.sources.push_back(unknown);
  return p;
}

TEST(SetShots, ChecksEachShotAndTheSourcesLength) {
  TempDir d;
  auto e = openIn(d.path, shotProject());
  const Box whole{0, 0, 1, 1};
  struct Case {
    const char* src;
    std::vector<Shot> shots;
    const char* refused;  // "" when stored
  };
  // The numbers sit close to the limits. A box from 0.5 with width 0.50005 ends at 1.00005, within
  // the slack of 1.0001, while width 0.5002 ends at 1.0002 and is refused. Of 100 frames, 99 is
  // the last start allowed; the end is not held to the length, so 50 to 500 is stored. A shot may
  // also start and end on the same frame.
  const Case cases[] = {
      {"s1", {shotOf(5, 5, "a door", {whole, Box{0.5, 0.5, 0.50005, 0.2}})}, ""},
      {"s1", {shotOf(99, 99, "last")}, ""},
      {"s1", {shotOf(50, 500, "runs past")}, ""},
      {"s1", {shotOf(100, 120, "past")}, "s1 has 100 frames: a shot from 100 is past its end"},
      {"s2", {shotOf(5000, 5001, "a still has no end")}, ""},
      {"s3", {shotOf(5000, 5001, "length unknown")}, ""},
      {"s1", {shotOf(0, 1, "ok"), shotOf(0, 1, " \t ")}, "shot 2 needs its words"},
      {"s1", {shotOf(2, 1, "back")}, "shot 1: to comes after from"},
      {"s1", {shotOf(-1, 1, "before")}, "shot 1: to comes after from"},
      {"s1", {shotOf(0, 1, "crowd", std::vector<Box>(13, whole))}, "shot 1: at most 12 faces"},
      {"s1",
       {shotOf(0, 1, "thin", {whole, Box{0.2, 0.2, 0, 0.1}})},
       "shot 1 face 2: a box is x, y, w, h, each 0 to 1 of the picture"},
      {"s1",
       {shotOf(0, 1, "wide", {Box{0.5, 0, 0.5002, 0.1}})},
       "shot 1 face 1: a box is x, y, w, h, each 0 to 1 of the picture"},
      {"s1",
       {shotOf(0, 1, "off", {Box{-0.1, 0, 0.5, 0.1}})},
       "shot 1 face 1: a box is x, y, w, h, each 0 to 1 of the picture"},
      // The first failing shot speaks, even when a later one fails sooner.
      {"s1",
       {shotOf(0, 1, "x", {Box{0, 0, 2, 1}}), shotOf(0, 1, "")},
       "shot 1 face 1: a box is x, y, w, h, each 0 to 1 of the picture"},
      {"s9", {shotOf(0, 1, "x")}, "no source s9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refused);
    // Copied for each case, because all cases share one engine and shots stored by an earlier case
    // are still there.
    const std::vector<Shot> before = e->Src().find("s1")->shots;
    auto got = e->SetShots(c.src, c.shots, false);
    if (*c.refused) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.refused);
      EXPECT_EQ(e->Src().find("s1")->shots, before) << "a refusal changes nothing";
    } else {
      ASSERT_TRUE(got) << got.error().message();
      // Direct comparison works because the stored cases have one shot each, with no outer spaces
      // to trim.
      EXPECT_EQ(got->shots, c.shots);
      EXPECT_EQ(e->Src().find(c.src)->shots, c.shots);
    }
  }
}

TEST(SetShots, ReplacesOrMergesAndSaves) {
  TempDir d;
  auto e = openIn(d.path, shotProject());
  // Subscribed before the first call, so the count at the end covers all of them.
  Subscription sub = e->Subscribe();
  auto got =
      e->SetShots("s1", {shotOf(40, 50, "  b  "), shotOf(10, 20, "a"), shotOf(40, 45, "c")}, false);
  ASSERT_TRUE(got) << got.error().message();
  // Sorting looks at the start alone and keeps the given order for ties, so 40-50 stays ahead of
  // 40-45.
  EXPECT_THAT(listed(got->shots), ElementsAre("10-20 a", "40-50 b", "40-45 c"));

  // The same stretch takes the stored shot's place; the same start with
  // another end goes after the stored one.
  got = e->SetShots("s1", {shotOf(40, 50, "b again"), shotOf(10, 30, "a longer")}, true);
  ASSERT_TRUE(got) << got.error().message();
  // The stored 40-50 is dropped, which leaves 10-20 and 40-45; the new shots are appended after
  // those and then sorted. That is why "b again" now follows "c", though "b" stood before it.
  EXPECT_THAT(listed(got->shots),
              ElementsAre("10-20 a", "10-30 a longer", "40-45 c", "40-50 b again"));
  // Read back from the folder, so this checks the file and not the engine's memory.
  auto saved = ReadProject(d.path);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->sources[0].shots, got->shots);

  // Without add, the four stored shots all go.
  got = e->SetShots("s1", {shotOf(60, 70, "alone")}, false);
  ASSERT_TRUE(got);
  EXPECT_THAT(listed(e->Src().find("s1")->shots), ElementsAre("60-70 alone"));
  EXPECT_THAT(listed(e->Project()->sources[0].shots), ElementsAre("60-70 alone"));
  // An empty list passes the checks and clears the source's shots.
  got = e->SetShots("s1", {}, false);
  ASSERT_TRUE(got);
  EXPECT_THAT(got->shots, IsEmpty());

  int projectEvents = 0;
  while (auto ev = sub.queue->TryNext()) projectEvents += ev->type == "project";
  // One for each of the four SetShots calls above, the clearing one included.
  EXPECT_EQ(projectEvents, 4);
}

}  // namespace
}  // namespace tulvo::engine
