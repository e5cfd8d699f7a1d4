/*
 * Checks a hearing's JSON form, its change of rate and its mean level. The JSON and rate tests
 * start from kept(), a filled hearing at 1000 fps, and compare whole hearings or single fields
 * with worked values. Its frames go to 25 fps by a factor of 0.025, so several land on exact
 * halves and show the rounding.
 */
#include "internal/audio/hearing.h"

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::audio {
namespace {

// A hearing as the project's preparation keeps it, at 1000 fps.
Hearing kept() {
  Hearing h;
  h.src = "song";
  h.fps = 1000;
  h.from_s = 0;
  h.to_s = 12.5;
  h.bpm = 117.5;
  h.beat_frames = 510.64;
  h.tempo_sure = 0.82;
  h.beats = {20, 531, 1041};
  h.bars = {20, 2063};
  h.hits = std::vector<Hit>{{20, 1}, {1041, 0.47}};
  h.loudness_db = {-18.2, -100, -17.9};
  h.quiet = {{500, 1000}, {12020, 12500}};
  h.sections = {2063};
  h.joins = {{.from = 2063, .to = 10233, .skips_bars = 4, .score = 0.912}};
  h.note = HearingNote(1000);
  return h;
}

TEST(Hearing, WritesItsKeysInOrderLeavingOutWhatIsEmpty) {
  Hearing bare;
  bare.fps = 25;
  bare.to_s = 0.19;
  bare.loudness_db = {-100};
  bare.note = "n";
  // No hits at all is null; the omitted keys are gone.
  EXPECT_EQ(jsonform::toJSON(bare),
            R"({"src":"","fps":25,"from_s":0,"to_s":0.19,"hits":null,"loudness_db":[-100],)"
            R"("loudness_every_s":0.5,"note":"n"})");

  const Hearing h = kept();
  const std::string text = jsonform::toJSON(h);
  // The text before the note is compared here; the round trip below covers the note as well.
  EXPECT_EQ(text.substr(0, text.find(",\"note\"")),
            R"({"src":"song","fps":1000,"from_s":0,"to_s":12.5,"bpm":117.5,"beat_frames":510.64,)"
            R"("tempo_sure":0.82,"beats":[20,531,1041],"bars":[20,2063],)"
            R"("hits":[{"frame":20,"strength":1},{"frame":1041,"strength":0.47}],)"
            R"("loudness_db":[-18.2,-100,-17.9],"loudness_every_s":0.5,)"
            R"("quiet":[[500,1000],[12020,12500]],"sections":[2063],)"
            R"("joins":[{"from":2063,"to":10233,"skips_bars":4,"score":0.912}])");
  Hearing back;
  ASSERT_TRUE(jsonform::fromJSON(text, back).ok());
  EXPECT_EQ(back, h);
  Hearing none;
  ASSERT_TRUE(jsonform::fromJSON(jsonform::toJSON(bare), none).ok());
  // Null reads back as no list, which stays distinct from an empty one.
  EXPECT_FALSE(none.hits.has_value());
}

TEST(Hearing, NoteNamesTheRate) {
  // 54 is the length of the expected opening.
  EXPECT_EQ(HearingNote(23.976).substr(0, 54),
            "Frames count from the source's start at 23.976 fps, as");
  EXPECT_NE(HearingNote(1000).find("at 1000 fps"), std::string::npos);
  // A rate this large takes the exponent form.
  EXPECT_NE(HearingNote(1e6).find("at 1e+06 fps"), std::string::npos);
}

TEST(Hearing, AtReExpressesEveryFrame) {
  const Hearing h = kept().At(25);
  EXPECT_EQ(h.fps, 25);
  EXPECT_EQ(h.note, HearingNote(25));
  EXPECT_EQ(h.beat_frames, 12.77);                        // 12.766
  EXPECT_EQ(h.beats, (std::vector<int64_t>{1, 13, 26}));  // 0.5 and 13.275, 26.025
  EXPECT_EQ(h.bars, (std::vector<int64_t>{1, 52}));
  EXPECT_EQ(h.sections, (std::vector<int64_t>{52}));
  ASSERT_TRUE(h.hits);
  EXPECT_EQ(*h.hits, (std::vector<Hit>{{1, 1}, {26, 0.47}}));
  // 500, 12020 and 12500 scale to 12.5, 300.5 and 312.5, each half going up.
  EXPECT_EQ(h.quiet, (std::vector<std::array<int64_t, 2>>{{13, 25}, {301, 313}}));
  // Only the ends move: 2063 gives 51.575 and 10233 gives 255.825, while skips_bars counts bars
  // and holds at any rate.
  EXPECT_EQ(h.joins, (std::vector<Join>{{.from = 52, .to = 256, .skips_bars = 4, .score = 0.912}}));
  // What is not a frame stays.
  const Hearing k = kept();
  EXPECT_EQ(h.src, k.src);
  EXPECT_EQ(h.bpm, k.bpm);
  EXPECT_EQ(h.tempo_sure, k.tempo_sure);
  EXPECT_EQ(h.loudness_db, k.loudness_db);
  EXPECT_EQ(h.to_s, k.to_s);
  // Negative frames round away from zero too.
  Hearing early = k;
  early.beats = {-20};
  EXPECT_EQ(early.At(25).beats, (std::vector<int64_t>{-1}));
}

TEST(Hearing, AtLeavesAnUnchangedCopyWhereThereIsNothingToDo) {
  const Hearing k = kept();
  // Equality spans every field, so this also shows that the note is not rewritten.
  EXPECT_EQ(k.At(1000), k);
  EXPECT_EQ(k.At(0), k);
  EXPECT_EQ(k.At(-25), k);
  Hearing norate = k;
  // A source rate of 0 gives no factor to scale by, so the early return applies.
  norate.fps = 0;
  EXPECT_EQ(norate.At(25), norate);
  // Missing lists stay missing, but no hits become an empty list.
  Hearing bare;
  bare.fps = 1000;
  const Hearing at = bare.At(25);
  ASSERT_TRUE(at.hits);
  EXPECT_TRUE(at.hits->empty());
  EXPECT_NE(jsonform::toJSON(at).find(R"("hits":[])"), std::string::npos);
  // An empty beats list is left out of the JSON, unlike the empty hits, which are written as [].
  EXPECT_EQ(jsonform::toJSON(at).find(R"("beats")"), std::string::npos);
}

TEST(Hearing, LevelIsTheMeanOfWhatIsNotQuiet) {
  struct Case {
    std::vector<double> db;
    double want;
  } cases[] = {
      {{-20.4, -19.5}, -20}, {{-60, -45.2, -100}, -40}, {{}, -40}, {{-40, -100, -30}, -35},
      {{-12.5}, -13},  // halves away from zero
  };
  for (const Case& c : cases) {
    Hearing h;
    h.loudness_db = c.db;
    // In the first case -19.95 rounds to -20; in the second every level is below -40, so -40 is
    // returned.
    EXPECT_EQ(h.Level(), c.want) << ::testing::PrintToString(c.db);
  }
}

}  // namespace
}  // namespace tulvo::audio
