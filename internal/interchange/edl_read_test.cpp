/*
 * Feeds short edit lists to readEDL and checks the clips, markers, start and refusals that come
 * back. clips() flattens each clip to one string, so a mismatch shows its track, times, transition
 * and speed together. Expected values are whole vectors in most tests, which makes the order of
 * clips and refusals part of what is pinned. The first test takes its list from EdlText, tying the
 * reader to the writer. Clip times are frames from the list's start, while the start itself is in
 * seconds.
 */
#include "internal/interchange/edl_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/interchange/edl_write.h"
#include "internal/interchange/otio_fixture_test.h"

namespace tulvo::interchange {
namespace {

using namespace testing;

// Each clip as "V1 @0+55 tc1000 d0 l0 u10 x1 frozen Name".
std::vector<std::string> clips(const Xtimeline& x) {
  std::vector<std::string> out;
  for (const Xclip& c : x.Clips)
    out.push_back(fmt::format("{}{} @{}+{} tc{} d{} l{} u{} x{}{} {}", c.Video ? "V" : "A", c.Track,
                              c.At, c.Len, c.tc, c.Dissolve, c.lead, c.under, c.speed,
                              c.freeze ? " frozen" : "", c.Name));
  return out;
}

// A list that fails to read is reported with its text, then replaced by an empty timeline so that
// the caller has a value to go on with.
Xtimeline read(const std::string& text, double rate) {
  auto r = readEDL(text, rate);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? *r : Xtimeline{};
}

// The dissolve's 10 frames are split 5 and 5 around the cut at 50, so the writer ends a's event at
// 45 and starts b's there. The reader has to give a the whole dissolve back, 45 + 10 = 55, and
// begin b 5 source frames early, 1000 - 5 = 995.
TEST(EdlRead, AWrittenListReadsBack) {
  auto t = timeline(25);  // from one hour
  t.tracks = {{.id = "V1", .kind = "video"},
              {.id = "A1", .kind = "audio"},
              {.id = "A2", .kind = "audio"},
              {.id = "A3", .kind = "audio"}};
  // The outgoing clip's speed through the dissolve is its own, not the
  // incoming one's.
  auto a = clip("a", "V1", "s1", 0, 50);
  a.speed = 2;
  t.clips.push_back(a);
  auto b = clip("b", "V1", "s2", 50, 50);
  b.dissolve = 10;
  t.clips.push_back(b);
  auto f = clip("f", "V1", "s1", 100, 25);
  f.freeze = true;
  t.clips.push_back(f);
  auto sp = clip("sp", "V1", "s2", 125, 25);
  sp.speed = 2;
  t.clips.push_back(sp);
  t.clips.push_back(clip("m", "A1", "s1", 0, 50, 0));
  t.clips.push_back(clip("n", "A2", "s1", 10, 25, 0));
  t.clips.push_back(clip("o", "A3", "s2", 20, 25, 0));
  t.markers = {{.at = 10, .name = "Fix", .note = "sky", .color = "blue"},
               {.at = 130, .name = "pace"}};
  const engine::Sources sources(
      {{"s1", source("s1", 100000, 25)}, {"s2", source("s2", 100000, 25)}});
  const std::string list = EdlText(sources, t, "");
  // Its own event's M2 line, and one in the dissolve's event.
  const size_t d = list.find(" D 010 ");
  ASSERT_NE(d, std::string::npos) << list;
  EXPECT_NE(list.find("M2   S1       050.0", d), std::string::npos) << list;
  const Xtimeline x = read(list, 25);
  EXPECT_EQ(x.Name, "CUT");
  EXPECT_EQ(x.Fps, 25);
  EXPECT_TRUE(x.hasStart);
  EXPECT_EQ(x.start, 3600);
  EXPECT_TRUE(x.keepTracks);
  // The outgoing clip runs under the whole dissolve; the incoming one
  // starts from its first frame.
  EXPECT_EQ(clips(x), (std::vector<std::string>{
                          "V1 @0+55 tc1000 d0 l0 u10 x2 Source s1",
                          "V1 @45+55 tc995 d10 l5 u0 x0 Source s2",
                          "V1 @100+25 tc1000 d0 l0 u0 x0 frozen Source s1",
                          "V1 @125+25 tc1000 d0 l0 u0 x2 Source s2",
                          "A1 @0+50 tc0 d0 l0 u0 x0 Source s1",
                          "A2 @10+25 tc0 d0 l0 u0 x0 Source s1",
                          "A3 @20+25 tc0 d0 l0 u0 x0 Source s2",
                      }));
  EXPECT_EQ(x.Clips[0].Reel, "S1");
  EXPECT_EQ(x.Clips[0].tcNom, 25);
  EXPECT_EQ(x.Clips[0].From, 40);
  ASSERT_EQ(x.markers.size(), 2u);
  EXPECT_EQ(x.markers[0],
            (engine::Marker{.at = 10, .name = "Fix", .note = "sky", .color = "blue"}));
  // It had no colour of its own; the writer puts RED for that, so red is what comes back.
  EXPECT_EQ(x.markers[1], (engine::Marker{.at = 130, .name = "pace", .color = "red"}));
}

TEST(EdlRead, TimeCodesDropWhereTheListOrTheCodeSays) {
  struct Case {
    const char* fcm;
    const char* tc;
    double rate;
    int64_t want;
  } cases[] = {
      {"FCM: DROP FRAME", "01:00:00:00", 29.97, 107892},
      {"FCM: NON-DROP FRAME", "01:00:00;00", 29.97, 107892},
      {"FCM: NON-DROP FRAME", "01:00:00:00", 29.97, 108000},
      {"FCM: DROP FRAME", "01:00:00:00", 25, 90000},
      {"FCM: NON-DROP FRAME", "01:00:00;00", 25, 90000},
      {"", "01:00:00:00", 0, 86400},  // no rate: 24
  };
  for (const auto& k : cases) {
    const Xtimeline x = read(
        fmt::format("TITLE: T\n{}\n001  R1 V C {} 01:00:01:00 {} 01:00:01:00\n", k.fcm, k.tc, k.tc),
        k.rate);
    ASSERT_EQ(x.Clips.size(), 1u) << k.fcm << " " << k.tc;
    EXPECT_EQ(x.Clips[0].tc, k.want) << k.fcm << " " << k.tc << " " << k.rate;
    // Source and record in are the same code here, so the start in seconds times the rate must
    // give the same frame count.
    EXPECT_EQ(x.start * x.Fps, static_cast<double>(k.want)) << k.fcm << " " << k.tc;
  }
}

// One event can make several clips: one for the picture and one for each sound track that its
// channel or a following AUD line names. AUD tracks add to the channel's own, as A with AUD 3 4
// makes A1, A3 and A4, while track 0 adds nothing.
TEST(EdlRead, ChannelsMakePictureAndSoundClips) {
  struct Case {
    const char* channel;
    const char* after;  // lines after the event
    std::vector<std::string> want;
  } cases[] = {
      {"V", "", {"V1"}},
      {"A", "", {"A1"}},
      {"A2", "", {"A2"}},
      {"A3V", "", {"V1", "A3"}},
      {"B", "", {"V1", "A1"}},
      {"AA/V", "", {"V1", "A1"}},
      {"AA", "", {"A1"}},
      {"NONE", "", {}},
      {"NONE", "AUD  3\n", {"A3"}},
      {"NONE", "AUD  3  4\n", {"A3", "A4"}},
      {"A", "AUD  3  4\n", {"A1", "A3", "A4"}},
      {"A", "aud 0\n", {"A1"}},
  };
  for (const auto& k : cases) {
    const Xtimeline x =
        read(fmt::format("001  R1 {} C 00:00:00:00 00:00:01:00 00:00:00:00 00:00:01:00\n{}",
                         k.channel, k.after),
             24);
    std::vector<std::string> got;
    for (const Xclip& c : x.Clips) got.push_back(fmt::format("{}{}", c.Video ? "V" : "A", c.Track));
    EXPECT_EQ(got, k.want) << k.channel << " " << k.after;
  }
}

// Frames count from 01:00:00:00. R1 is recorded 2 seconds in for 96 frames, and the 30-frame
// dissolve after it makes that 48+126 with 30 under. R2 starts at 144 with a lead of 15, half the
// dissolve, and plays at -48 / 24 = -2; the impossible speed after it leaves that value standing.
TEST(EdlRead, TransitionsBlackAndSpeeds) {
  const Xtimeline x = read(
      "TITLE: first\n"
      "title: Reel list \n"
      "001  BL V C 00:00:00:00 00:00:00:00 01:00:00:00 01:00:00:00\n"
      "002  R1 V C 00:00:10:00 00:00:14:00 01:00:02:00 01:00:06:00\n"
      "* FROM CLIP NAME: one.mov\n"
      "M2   R1 024.0 00:00:10:00\n"
      "003  BLACK V C 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
      "* FROM CLIP NAME: renamed.mov\n"
      "004  R1 V C 00:00:14:00 00:00:14:00 01:00:06:00 01:00:06:00\n"
      "004  R2 V D 030 00:00:20:00 00:00:22:00 01:00:06:00 01:00:08:00\n"
      "M2   R2 -048.0 00:00:20:00\n"
      // A speed past what a number holds is no speed.
      "M2   R2 1" +
          std::string(400, '0') +
          ".0 00:00:20:00\n"
          "005  R3 V W001 030 00:00:00:00 00:00:01:00 01:00:08:00 01:00:09:00\n"
          "M2   R3 +000.0 00:00:00:00\n"
          "006  r4 A C 00:00:00:00 00:00:01:00 01:00:09:00 01:00:10:00\n"
          "M2   X 036.0 00:00:00:00\n"
          "not an event at all\n",
      24);
  EXPECT_EQ(x.Name, "Reel list");
  // The black event at 01:00:00:00 is the first record in.
  EXPECT_EQ(x.start, 3600);
  // Black makes no clip, so the name line under event 003 goes to R1, the clip before it, and
  // replaces one.mov. The wipe's 30 frames are dropped. The last M2 line names reel X, yet it
  // still sets r4's speed, 36 / 24 = 1.5.
  EXPECT_EQ(clips(x), (std::vector<std::string>{
                          "V1 @48+126 tc240 d0 l0 u30 x0 renamed.mov",
                          "V1 @144+48 tc480 d30 l15 u0 x-2 R2",
                          "V1 @192+24 tc0 d0 l0 u0 x0 frozen R3",
                          "A1 @216+24 tc0 d0 l0 u0 x1.5 r4",
                      }));
  EXPECT_EQ(x.Clips[3].Reel, "r4");
  // The wipe is a mere note, since its clip survives as a cut. A line that is not understood is
  // named by its number, counted from 1 with the title lines included.
  EXPECT_EQ(x.refused,
            (std::vector<Xrefused>{
                {"R2", "its speed 1" + std::string(400, '0') + ".0 is no speed a clip can play at"},
                {"R3", "its wipe W001 is read as a cut", Left::note},
                {"line 17", "it is not a line this reader knows: not an event at all"},
            }));
}

// Two dissolves here have nothing to come from: R1's starts from black at the very start, and R2's
// starts at 120, after a gap that opened at 96. Both become cuts at their own record in.
TEST(EdlRead, WhatTheListLeavesOutIsNamed) {
  const Xtimeline x = read(
      "M2   R0 048.0 00:00:00:00\n"
      "AUD  3\n"
      "001  BL V C 00:00:00:00 00:00:00:00 01:00:00:00 01:00:00:00\n"
      "001  R1 V D 024 00:00:10:00 00:00:12:00 01:00:00:00 01:00:02:00\n"
      "002  R2 V C 00:00:00:00 00:00:01:00 01:00:03:00 01:00:04:00\n"
      "002  R2 V D 012 00:00:00:00 00:00:01:00 01:00:05:00 01:00:06:00\n"
      "003  R3 NONE C 00:00:00:00 00:00:01:00 01:00:06:00 01:00:07:00\n"
      "004  R4 A C 00:00:00:00 00:00:01:00 01:00:07:00 01:00:08:00\n"
      "AUD  0\n"
      "005  BL V K B 000 00:00:00:00 00:00:01:00 01:00:08:00 01:00:09:00\n"
      "* LOC: 01:00:00:30 RED Late\n"
      "SPLIT:    AUDIO DELAY=  00:00:00:12\n",
      24);
  // A dissolve from black or a gap gives nothing half of itself: the clip
  // keeps its head.
  EXPECT_EQ(clips(x), (std::vector<std::string>{
                          "V1 @0+48 tc240 d0 l0 u0 x0 R1",
                          "V1 @72+24 tc0 d0 l0 u0 x0 R2",
                          "V1 @120+24 tc0 d0 l0 u0 x0 R2",
                          "A1 @168+24 tc0 d0 l0 u0 x0 R4",
                      }));
  EXPECT_EQ(
      x.refused,
      (std::vector<Xrefused>{
          {"R0", "its speed 048.0 follows no event"},
          {"", "its sound channels 3 follow no event"},
          {"line 10",
           "it is not a line this reader knows: 005  BL V K B 000 00:00:00:00 00:00:01:00 "
           "01:00:08:00 01:00:09:00"},
          {"Late", "its time code 01:00:00:30 is no time at 24 frames a second"},
          {"line 12", "it is not a line this reader knows: SPLIT:    AUDIO DELAY=  00:00:00:12"},
          {"R3", "its sound channel NONE is given no track by an AUD line", Left::clip},
          {"R4", "its sound channel 0 is no track", Left::clip},
          {"R1", std::string(kTransitionAtStart)},
          {"R2", std::string(kTransitionFromGap)},
      }));
  EXPECT_TRUE(x.markers.empty());
}

TEST(EdlRead, ADissolveAtARetimedSplitKeepsTheIncomingSpeed) {
  // Both clips play one reel on from the cut, so the incoming clip's M2
  // line reads like the outgoing one's: only the first is the outgoing's.
  const Xtimeline x = read(
      "001  R1 V C 00:00:10:00 00:00:12:00 01:00:00:00 01:00:02:00\n"
      "M2   R1 048.0 00:00:10:00\n"
      "002  R1 V C 00:00:12:00 00:00:12:00 01:00:02:00 01:00:02:00\n"
      "002  R1 V D 012 00:00:12:00 00:00:14:00 01:00:02:00 01:00:04:00\n"
      "M2   R1 048.0 00:00:12:00\n"
      "M2   R1 048.0 00:00:12:00\n",
      24);
  ASSERT_EQ(x.Clips.size(), 2u);
  // In event 002 the first M2 line is the outgoing clip's and the second the incoming one's, both
  // 48 / 24 = 2. Giving both to the outgoing clip would leave the incoming one without its speed.
  EXPECT_EQ(x.Clips[0].speed, 2);
  EXPECT_EQ(x.Clips[1].speed, 2) << "the incoming clip's own line";
}

TEST(EdlRead, MarkersCountFromTheFirstEvent) {
  const Xtimeline x = read(
      "* LOC: 01:00:03:00 Blue Fix the sky \n"
      "001  R1 V C 00:00:00:00 00:00:04:00 01:00:02:00 01:00:06:00\n"
      "* NOTE: under no marker\n"
      "*LOC: 01:00:01:00 GREEN\n"
      "*  note:  late \n",
      24);
  EXPECT_EQ(x.start, 3602);
  ASSERT_EQ(x.Clips.size(), 1u);
  EXPECT_EQ(x.Clips[0].At, 0);
  ASSERT_EQ(x.markers.size(), 2u);
  // 01:00:03:00 is one second past the start, so 24 frames. The note below the event line does not
  // reach back to this marker.
  EXPECT_EQ(x.markers[0], (engine::Marker{.at = 24, .name = "Fix the sky", .color = "blue"}));
  // A marker ahead of the start is kept at a negative frame, and one without a name is still a
  // marker.
  EXPECT_EQ(x.markers[1],
            (engine::Marker{.at = -24, .name = "", .note = "late", .color = "green"}));
}

// At 24 frames a second the last frame number is 23, and seconds end at 59, so R1 and R3 are
// refused. R1 does not set the start either: R2, recorded a second later, lands at 0. The name
// line under R1 does not pass to R2.
TEST(EdlRead, AnImpossibleTimeCodeRefusesItsEventByName) {
  const Xtimeline x = read(
      "001  R1 V C 00:00:00:24 00:00:01:00 01:00:00:00 01:00:01:00\n"
      "* FROM CLIP NAME: late\n"
      "002  R2 V C 00:00:00:00 00:00:01:00 01:00:01:00 01:00:02:00\n"
      "003  R3 V C 00:00:00:00 00:00:01:00 01:00:02:00 01:00:60:00\n",
      24);
  EXPECT_EQ(clips(x), (std::vector<std::string>{"V1 @0+24 tc0 d0 l0 u0 x0 R2"}));
  // A list all of whose events are refused says so by name, not as empty.
  const auto none = readEDL("001  R1 V C 00:00:00:24 00:00:01:00 01:00:00:00 01:00:01:00\n", 24);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->Clips.empty());
  EXPECT_EQ(none->refused.size(), 1u);
  EXPECT_EQ(x.refused,
            (std::vector<Xrefused>{
                {"R1", "its time code 00:00:00:24 is no time at 24 frames a second", Left::clip},
                {"R3", "its time code 01:00:60:00 is no time at 24 frames a second", Left::clip}}));
}

// Headings and black reels, in capitals or not, do not count as events. Neither does the last
// list's line, because its channel is a lower-case v.
TEST(EdlRead, ListsWithoutEventsAreRefused) {
  for (const char* text : {"", "TITLE: x\nFCM: NON-DROP FRAME\n* FROM CLIP NAME: a\n",
                           "001  BL V C 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"
                           "002  black V C 00:00:00:00 00:00:01:00 01:00:01:00 01:00:02:00\n",
                           "001  R1 v C 00:00:00:00 00:00:01:00 01:00:00:00 01:00:01:00\n"}) {
    auto r = readEDL(text, 25);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_EQ(r.error().message(), "there are no events in this EDL");
  }
}

}  // namespace
}  // namespace tulvo::interchange
