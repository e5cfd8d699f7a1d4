/*
 * Builds small timelines from the shared fixtures and compares what EdlText makes of them. The
 * heading, cut and dissolve tests compare the whole text; the others pick out lines by prefix with
 * lines(), so they do not depend on the rest of the list. SourceTC, M2Speed and Reels are also
 * tested directly. at() starts the record times at zero, while a bare timeline() starts them at
 * one hour.
 */
#include "internal/interchange/edl_write.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "internal/interchange/otio_fixture_test.h"

namespace tulvo::interchange {
namespace {

using namespace testing;

constexpr const char* kHead = "TITLE: CUT\nFCM: NON-DROP FRAME\n\n";

// A timeline at the rate from frame 0, its sources long enough for any
// handle.
engine::Timeline at(double fps) {
  auto t = timeline(fps);
  t.start = 0;
  return t;
}

engine::Sources sources(double fps) {
  return engine::Sources({{"s1", source("s1", 100000, fps)}, {"s2", source("s2", 100000, fps)}});
}

// The lines of the list that start with the prefix.
std::vector<std::string> lines(const std::string& text, std::string_view prefix) {
  std::vector<std::string> out;
  for (size_t pos = 0; pos < text.size();) {
    // EdlText ends its lines with a newline, and this search counts on that.
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    if (line.starts_with(prefix)) out.push_back(line);
    pos = end + 1;
  }
  return out;
}

TEST(EdlWrite, HeadingNamesTheTimelineAndTheTrack) {
  auto t = at(24);
  t.name = "name";
  EXPECT_EQ(EdlText({}, t, ""), "TITLE: NAME\nFCM: NON-DROP FRAME\n\n");
  // Characters outside ASCII are replaced, not dropped, so the title stays readable.
  t.name = "name · é";
  EXPECT_EQ(EdlText({}, t, ""), "TITLE: NAME - _\nFCM: NON-DROP FRAME\n\n");
  t.clips.push_back(clip("a", "V1", "s1", 0, 48));
  // A track the timeline lacks lists nothing past the heading.
  EXPECT_EQ(EdlText(sources(24), t, "V9"), "TITLE: NAME - _ V9\nFCM: NON-DROP FRAME\n\n");
}

TEST(EdlWrite, CutEventAtTheTimelineStart) {
  auto t = timeline(24);
  // The timeline's start is in frames: 86400 / 24 is 3600 seconds, the 01:00:00:00 of the record
  // in.
  t.start = 86400;
  t.clips.push_back(clip("a", "V1", "s1", 0, 48, 0));
  EXPECT_EQ(EdlText(sources(24), t, ""),
            std::string(kHead) +
                "001  S1       V     C        00:00:00:00 00:00:02:00 01:00:00:00 01:00:02:00\n"
                "* FROM CLIP NAME: Source s1\n\n");
}

TEST(EdlWrite, SourceTimesCountFromTheSourcesTimeCode) {
  struct Case {
    const char* media;
    double srcFps, tlFps;
    const char* event;
    const char* version;
  } cases[] = {
      {"", 25, 25, "001  S1       V     C        01:00:04:00 01:00:06:00", ""},
      {"plate", 25, 25, "001  S1       V     C        01:00:04:00 01:00:06:00", ""},
      {"proxy", 25, 25, "001  S1       V     C        00:00:04:00 00:00:06:00", "* VERSION: proxy"},
      // 100 frames of the timeline are 200 of the source, 100 again at 25.
      {"", 50, 25, "001  S1       V     C        01:00:04:00 01:00:06:00", ""},
      // Written at 24 and 30, whatever the exact rate.
      {"", 23.976, 23.976, "001  S1       V     C        01:00:00:14 01:00:02:16", ""},
      {"", 29.97, 29.97, "001  S1       V     C        00:59:59:22 01:00:01:12", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.media << " " << k.srcFps << " on " << k.tlFps);
    auto src = source("s1", 100000, k.srcFps);
    // The source's time code is used only when it has an original, so both are set.
    src.original = "/cards/A001.mov";
    src.tc = 3600;
    auto t = at(k.tlFps);
    auto c = clip("a", "V1", "s1", 0, 50, 100);
    c.media = k.media;
    t.clips.push_back(c);
    const std::string text = EdlText(engine::Sources({{"s1", src}}), t, "");
    ASSERT_EQ(lines(text, "001").size(), 1u) << text;
    // The first 52 characters end with the source out; the record times are left out of the
    // comparison.
    EXPECT_EQ(lines(text, "001")[0].substr(0, 52), k.event);
    EXPECT_EQ(lines(text, "* VERSION"),
              *k.version ? std::vector<std::string>{k.version} : std::vector<std::string>{});
    EXPECT_FALSE(text.ends_with("\n\n\n"));
  }
}

// The first case goes up to 200 source frames and back down to 100 at the nominal rate. The last
// three have no answer: an infinite start, a frame that is not a number, and one too large to be
// held as a whole frame.
TEST(EdlWrite, SourceTC) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    int64_t nominal;
    double start, srcFps, tlFps, f;
    std::optional<int64_t> want;
  } cases[] = {
      {25, 0, 50, 25, 100, 100},
      {25, 3600, 25, 25, 10, 90010},
      {24, 3600, 23.976, 23.976, 0, 86314},  // 86313.6 rounded
      {25, 0, 0, 25, 12.5, 13},              // no source rate: the timeline's
      {25, 0, nan, 25, 10, 10},              // a rate that is no number: the timeline's
      {25, inf, 25, 25, 10, std::nullopt},
      {25, 0, 25, 25, nan, std::nullopt},
      {25, 0, 25, 25, 1e300, std::nullopt},
  };
  for (const auto& k : cases)
    EXPECT_EQ(SourceTC(k.nominal, k.start, k.srcFps, k.tlFps, k.f), k.want)
        << k.start << " " << k.srcFps << " " << k.f;
}

// Two clips on each track show that the AUD line is repeated under each event of the third track,
// not written once. "Amusic" holds no number and shares the plain A channel with the first track.
// The event numbers run on from one track to the next.
TEST(EdlWrite, ChannelsOfTheSoundTracks) {
  auto t = at(25);
  t.tracks = {{.id = "V1", .kind = "video"},
              {.id = "A1", .kind = "audio"},
              {.id = "A2", .kind = "audio"},
              {.id = "A3", .kind = "audio"},
              {.id = "Amusic", .kind = "audio"}};
  for (const char* tr : {"A1", "A2", "A3", "Amusic"}) {
    t.clips.push_back(clip(std::string("c") + tr, tr, "s1", 0, 25));
    t.clips.push_back(clip(std::string("d") + tr, tr, "s1", 50, 25));
  }
  const std::string text = EdlText(sources(25), t, "");
  std::vector<std::string> got;
  // Event numbers are padded to three digits, so the prefix 0 finds events below 100.
  for (const auto& l : lines(text, "0")) got.push_back(l.substr(0, 20));
  EXPECT_EQ(got, (std::vector<std::string>{"001  S1       A     ", "002  S1       A     ",
                                           "003  S1       A2    ", "004  S1       A2    ",
                                           "005  S1       NONE  ", "006  S1       NONE  ",
                                           "007  S1       A     ", "008  S1       A     "}));
  EXPECT_EQ(lines(text, "AUD"), (std::vector<std::string>{"AUD  3", "AUD  3"}));
}

// The sound clip is added first but listed second, as events follow the order of the tracks. V2
// appears only when it is asked for by name.
TEST(EdlWrite, ListsV1AndTheSoundTracksOrTheNamedTrack) {
  auto t = at(25);
  t.clips.push_back(clip("a", "A1", "s1", 0, 25));
  t.clips.push_back(clip("v2", "V2", "s1", 0, 25));
  t.clips.push_back(clip("v1", "V1", "s2", 0, 25));
  auto title = clip("t", "V1", "", 30, 25);
  title.title = engine::Title{};
  t.clips.push_back(title);
  auto off = clip("o", "V1", "s1", 60, 25);
  off.off = true;
  t.clips.push_back(off);
  auto events = [&](std::string_view track) {
    std::vector<std::string> out;
    for (const auto& l : lines(EdlText(sources(25), t, track), "0")) out.push_back(l.substr(0, 20));
    return out;
  };
  // Titles and clips that are off make no event but still take a reel: the
  // title's empty source takes "AX".
  EXPECT_EQ(events(""), (std::vector<std::string>{"001  S2       V     ", "002  S1       A     "}));
  EXPECT_EQ(events("V2"), (std::vector<std::string>{"001  S1       V     "}));
  EXPECT_EQ(lines(EdlText(sources(25), t, "V2"), "TITLE")[0], "TITLE: CUT V2");
}

// The 10 frames lie 5 on each side of the cut at 50. The first event stops at record 45,
// 00:00:01:20, with its source at 1045, 00:00:41:20, and the zero-length cut repeats that point.
// The second clip comes in 5 frames early, at 995 or 00:00:39:20, and still ends at 1050.
TEST(EdlWrite, DissolveIsACutAndADissolveLine) {
  auto t = at(25);
  t.clips.push_back(clip("a", "V1", "s1", 0, 50));
  auto b = clip("b", "V1", "s2", 50, 50);
  b.dissolve = 10;
  t.clips.push_back(b);
  EXPECT_EQ(EdlText(sources(25), t, ""),
            std::string(kHead) +
                "001  S1       V     C        00:00:40:00 00:00:41:20 00:00:00:00 00:00:01:20\n"
                "* FROM CLIP NAME: Source s1\n\n"
                "002  S1       V     C        00:00:41:20 00:00:41:20 00:00:01:20 00:00:01:20\n"
                "002  S2       V     D 010    00:00:39:20 00:00:42:00 00:00:01:20 00:00:04:00\n"
                "* FROM CLIP NAME: Source s1\n"
                "* TO CLIP NAME: Source s2\n\n");
}

// Each clip is 50 frames long from source frame 1000. At speed 2 it covers 100 frames and ends at
// 1100, 00:00:45:20 at 24. The freeze and the reversed clip both end 50 frames on, so the M2 line
// alone tells them from normal play, which has none.
TEST(EdlWrite, SpeedLines) {
  struct Case {
    double fps, speed;
    bool freeze;
    const char* m2;
    const char* out;  // source out
  } cases[] = {
      {25, 0, true, "M2   S1       000.0                00:00:40:00", "00:00:42:00"},
      {24, 2, false, "M2   S1       048.0               00:00:41:16", "00:00:45:20"},
      {25, -1, false, "M2   S1       -025.0               00:00:40:00", "00:00:42:00"},
      {25, 1, false, "", "00:00:42:00"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.m2);
    auto t = at(k.fps);
    auto c = clip("a", "V1", "s1", 0, 50);
    c.speed = k.speed;
    c.freeze = k.freeze;
    t.clips.push_back(c);
    const std::string text = EdlText(sources(k.fps), t, "");
    EXPECT_EQ(lines(text, "001")[0].substr(41, 11), k.out);
    EXPECT_EQ(lines(text, "M2"),
              *k.m2 ? std::vector<std::string>{k.m2} : std::vector<std::string>{});
  }
}

TEST(EdlWrite, M2Speed) {
  for (auto [v, want] : std::vector<std::pair<double, std::string>>{
           {48, "048.0"}, {12.5, "012.5"}, {1000, "1000.0"}, {-24, "-024.0"}, {0, "000.0"}})
    EXPECT_EQ(M2Speed(v), want) << v;
}

// Frame 49 is the last of the first clip and 100 the first of the second, so both are listed,
// while 60 lies in the gap and is not. A marker without a colour becomes RED. The sound clip
// covers all four, yet the A1 list has no markers, as they go under V1 alone.
TEST(EdlWrite, MarkersUnderTheEventsOfV1) {
  auto t = timeline(25);  // from 01:00:00:00
  t.clips.push_back(clip("a", "V1", "s1", 0, 50));
  t.clips.push_back(clip("b", "V1", "s1", 100, 50));
  t.clips.push_back(clip("s", "A1", "s1", 0, 150));
  t.markers = {{.at = 10, .name = "Fix", .note = "sky ", .color = "blue"},
               {.at = 49, .name = "", .note = "end"},
               {.at = 60, .name = "gap"},
               {.at = 100, .name = "next", .color = "Green"}};
  const std::string text = EdlText(sources(25), t, "");
  EXPECT_EQ(lines(text, "* LOC"),
            (std::vector<std::string>{"* LOC: 01:00:00:10 BLUE Fix", "* LOC: 01:00:01:24 RED",
                                      "* LOC: 01:00:04:00 GREEN next"}));
  // Under the first event, before the blank line that ends it; each note
  // on the line after its marker.
  EXPECT_NE(text.find("Source s1\n* LOC: 01:00:00:10 BLUE Fix\n* NOTE: sky\n"
                      "* LOC: 01:00:01:24 RED\n* NOTE: end\n\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(lines(EdlText(sources(25), t, "A1"), "* LOC").empty());
}

// Ids are taken in byte order, where "_" sorts before the small letters: a_abcdefgh gets the plain
// reel, abcdefgh the 2, and b_ to h_ the 3 to 9. x_ comes last and needs two digits, which costs
// the base one more letter. The empty id sorts first and takes AX ahead of ax.
TEST(EdlWrite, ReelsStayDistinct) {
  std::vector<std::string> ids = {"x_abcdefgh", "abcdefgh", "", "ax", "s1"};
  for (char c = 'a'; c <= 'h'; ++c) ids.push_back(std::string(1, c) + "_abcdefgh");
  const auto reels = Reels(ids);
  EXPECT_EQ(reels.at(""), "AX");
  EXPECT_EQ(reels.at("ax"), "AX2");
  EXPECT_EQ(reels.at("a_abcdefgh"), "ABCDEFGH");
  EXPECT_EQ(reels.at("abcdefgh"), "ABCDEFG2");
  EXPECT_EQ(reels.at("h_abcdefgh"), "ABCDEFG9");
  EXPECT_EQ(reels.at("x_abcdefgh"), "ABCDEF10");
  EXPECT_EQ(reels.at("s1"), "S1");
}

// Three clips cannot be timed: one has a speed that is not a number, one starts beyond the frames
// a double holds exactly, and one has a source with an infinite time code. The remaining clip is
// still event 001, since a dropped event uses up no number.
TEST(EdlWrite, TimesThatMakeNoFramesLeaveTheirEventOut) {
  auto t = at(25);
  auto bad = clip("nan", "V1", "s1", 0, 25);
  bad.speed = std::nan("");
  t.clips.push_back(bad);
  t.clips.push_back(clip("far", "V1", "s1", std::numeric_limits<int64_t>::max() - 10, 5));
  auto tc = source("s2", 1000, 25);
  tc.original = "/cards/B.mov";
  tc.tc = std::numeric_limits<double>::infinity();
  t.clips.push_back(clip("inf", "V1", "s2", 50, 25));
  t.clips.push_back(clip("ok", "V1", "s1", 100, 25));
  const std::string text =
      EdlText(engine::Sources({{"s1", source("s1", 100000, 25)}, {"s2", tc}}), t, "");
  EXPECT_EQ(lines(text, "0"), (std::vector<std::string>{"001  S1       V     C        00:00:40:00 "
                                                        "00:00:41:00 00:00:04:00 00:00:05:00"}));
}

}  // namespace
}  // namespace tulvo::interchange
