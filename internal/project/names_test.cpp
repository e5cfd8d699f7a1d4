/*
 * Checks the name, rate, time code and tag helpers against tables of inputs and expected answers.
 * The tests share no state, and the loops name the failing input in their messages, so a new case
 * usually needs only a new row.
 */
#include <cmath>
#include <string>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "internal/project/media_names.h"
#include "internal/project/rates.h"
#include "internal/project/tags.h"
#include "internal/project/timecode.h"

namespace tulvo::project {
namespace {

TEST(MediaNames, MediaAndStills) {
  struct Case {
    std::string name;
    bool media, still;
  };
  const Case cases[] = {
      {"CLIP.MOV", true, false},
      {"/films/take 2.mp4", true, false},
      {"photo.JPEG", true, true},
      {"loop.gif", true, false},  // read as a moving picture
      {"scan.exr", true, true},
      {"song.m4a", true, false},
      {"notes.txt", false, false},
      {"noextension", false, false},
      {"take.r3d", false, false},
      {"take.braw", false, false},
      {"films.mov/readme", false, false},
      {"films.png\\readme", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MediaFile(c.name), c.media) << c.name;
    EXPECT_EQ(IsStill(c.name), c.still) << c.name;
  }
}

TEST(Rates, ReadSnapAndPrint) {
  // Exact equality holds because Ratio makes the same single division of the same two doubles.
  EXPECT_EQ(Ratio("30000/1001"), 30000.0 / 1001);
  EXPECT_EQ(Ratio("24"), 24);
  // A denominator that is zero or does not read comes back as 0, and Ratio then answers 0 instead
  // of dividing.
  EXPECT_EQ(Ratio("0/0"), 0);
  EXPECT_EQ(Ratio("25/x"), 0);
  EXPECT_EQ(Ratio("x/25"), 0);
  EXPECT_EQ(Ratio("fast"), 0);
  EXPECT_EQ(Ratio(""), 0);

  struct Snap {
    double measured, snapped;
  };
  // The first rate in the table within the tolerance wins, not the nearest: 23.99 is 0.014 from
  // 23.976 and 0.01 from 24, yet gives 23.976. 24.5 is near no standard rate and is only rounded
  // to thousandths.
  for (const Snap& c : {Snap{29.976, 29.97}, Snap{24.5, 24.5}, Snap{23.99, 23.976},
                        Snap{30000.0 / 1001, 29.97}, Snap{24.0004, 24}, Snap{12.34567, 12.346},
                        Snap{119.89, 119.88}, Snap{119.9, 119.9}, Snap{0, 0}})
    EXPECT_EQ(SnapRate(c.measured), c.snapped) << c.measured;

  struct Arg {
    double rate;
    std::string text;
  };
  // RateArg does no rounding of its own, so 14.2857 goes through SnapRate first to print as
  // 14.286.
  for (const Arg& c :
       {Arg{24, "24"}, Arg{30, "30"}, Arg{29.97, "30000/1001"}, Arg{23.976, "24000/1001"},
        Arg{47.952, "48000/1001"}, Arg{59.94, "60000/1001"}, Arg{119.88, "120000/1001"},
        Arg{25, "25"}, Arg{12.5, "12.5"}, Arg{SnapRate(14.2857), "14.286"}})
    EXPECT_EQ(RateArg(c.rate), c.text) << c.rate;
}

// A stream's length as the probe prints it (six decimals, rounded either
// way) counts its whole frames at every standard rate, NTSC ones included
// though they are stored snapped; a part of a frame never adds one.
TEST(Rates, FramesInAStreamOfSomeSeconds) {
  const double rates[] = {23.976, 24, 25, 29.97, 30, 50, 59.94, 60};
  // The long counts show why the exact rate is needed: 23.976 is a millionth below 24000/1001, so
  // 86486 frames counted with it would come out about 0.09 short, far more than the thousandth
  // FramesIn forgives.
  const int64_t counts[] = {1, 192, 200, 241, 480, 86486, 215784};
  for (double rate : rates) {
    const double exact = ExactRate(rate);
    EXPECT_NEAR(exact, rate, 0.0001);
    for (int64_t n : counts) {
      const double seconds = double(n) / exact;
      SCOPED_TRACE(fmt::format("{} frames at {}", n, rate));
      // Cutting to six decimals moves the time by less than a microsecond, at 60 frames a second
      // under 0.00006 of a frame, well inside that thousandth.
      EXPECT_EQ(FramesIn(std::floor(seconds * 1e6) / 1e6, rate), n);
      EXPECT_EQ(FramesIn(std::ceil(seconds * 1e6) / 1e6, rate), n);
      EXPECT_EQ(FramesIn((double(n) + 0.5) / exact, rate), n);
      // A hundredth of a frame missing is beyond the allowance, so the last frame does not count.
      EXPECT_EQ(FramesIn((double(n) - 0.01) / exact, rate), n - 1);
    }
  }
  EXPECT_EQ(ExactRate(29.97), 30000.0 / 1001);
  EXPECT_EQ(FramesIn(8.008, 23.976), 192);  // 191.99981 at the snapped rate
  EXPECT_EQ(FramesIn(8, 24), 192);
  EXPECT_EQ(FramesIn(0, 24), 0);
  EXPECT_EQ(FramesIn(-1, 24), 0);
  EXPECT_EQ(FramesIn(8, 0), 0);
}

TEST(TimeCodes, FramesSecondsAndDrops) {
  // 119.88 rounds to 120 and 23.976 to 24; only 30 and 60 drop numbers, so both give 0.
  for (auto [rate, drops] :
       {std::pair{30.0, 0}, {29.97, 2}, {59.94, 4}, {25.0, 0}, {23.976, 0}, {60.0, 0}, {119.88, 0}})
    EXPECT_EQ(DropPerMinute(rate), drops) << rate;

  struct Case {
    std::string tc;
    bool drop;
    double rate;
    std::optional<int64_t> frames;
  };
  // Counts use the rounded rate: an hour at 29.97 is 3600 * 30 = 108000 before drops. Ten minutes
  // at 59.94 lose 4 numbers in 9 of the minutes, as the tenth is spared.
  const Case cases[] = {
      {"01:00:00:00", false, 29.97, 108000},
      {"01:00:00;00", false, 29.97, 108000 - 108},  // 2 frames in 54 of the 60 minutes
      {"01:00:00,00", false, 29.97, 108000 - 108},
      {"01:00:00:00", true, 29.97, 108000 - 108},
      {"00:10:00:00", true, 59.94, 36000 - 4 * 9},
      {"01:00:00;00", false, 25, 90000},  // no drops at a whole rate
      {"00:00:10:00", false, 25, 250},
      {" 00:00:01.05 ", false, 25, 30},
      {"00::00:01:05", false, 25, 30},  // a run of separators makes no empty field
      {"00:00:10", false, 25, std::nullopt},
      {"00:00:00:00:01", false, 25, std::nullopt},
      {"00:00:1x:00", false, 25, std::nullopt},
      {"00:00:-1:00", false, 25, std::nullopt},
      {"00:00:10:00", false, 0, std::nullopt},
      {"", false, 25, std::nullopt},
      {"99999999999:00:00:00", false, 25, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(TCFrames(c.tc, c.drop, c.rate), c.frames) << c.tc;

  // 10 * 25 + 12 = 262 frames, and 262 / 25 = 10.48.
  EXPECT_DOUBLE_EQ(TCSeconds("00:00:10:12", 25), 10.48);
  // TCSeconds never asks for drop counting itself; the semicolon turns it on.
  EXPECT_DOUBLE_EQ(TCSeconds("01:00:00;00", 29.97), (108000 - 108) / 29.97);
  EXPECT_EQ(TCSeconds("bad", 25), 0);
  EXPECT_EQ(TCSeconds("00:00:10:00", 0), 0);
}

TEST(Tags, FirstKeyWithAValueInAnyCase) {
  const std::map<std::string, std::string> tags = {
      {"MAKE", "  Canon "}, {"model", "   "}, {"com.apple.quicktime.model", "EOS R5"}};
  EXPECT_EQ(Tag(tags, {"make", "com.apple.quicktime.make"}), "Canon");
  EXPECT_EQ(Tag(tags, {"model", "com.apple.quicktime.model"}), "EOS R5")
      << "a blank value is passed over";
  EXPECT_EQ(Tag(tags, {"lens"}), "");

  using List = std::vector<std::string>;
  EXPECT_EQ(Uniq({"Canon", "EOS R5"}), (List{"Canon", "EOS R5"}));
  EXPECT_EQ(Uniq({"Apple", "apple"}), (List{"Apple"}));
  // Only a text found inside the kept ones is left out. The longer "ILCE-7M3 sony" is not inside
  // "sony", so it stays although it repeats the word.
  EXPECT_EQ(Uniq({"", "Sony", "", "ILCE-7M3 sony"}), (List{"Sony", "ILCE-7M3 sony"}));
  EXPECT_EQ(Uniq({"DJI", "FC3170", "dji fc3170"}), (List{"DJI", "FC3170"}))
      << "found inside the kept texts joined with a blank";
}

}  // namespace
}  // namespace tulvo::project
