/*
 * Runs readFCPXML on whole documents and compares the timelines that come back. Most tests wrap a
 * few storyline elements with doc(), parse them with read() and compare the clips as the short
 * text that lines() makes, so one expected string fixes track, place, length, dissolve, media
 * start, speed and gain together. Others build an engine timeline, write it with FcpxmlBytes and
 * read it back, which ties the reader to the writer. What the reader leaves out is checked through
 * the refused list.
 */
#include "internal/interchange/fcpxml_read.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/interchange/fcpxml_time.h"
#include "internal/interchange/fcpxml_titles.h"
#include "internal/interchange/fcpxml_write.h"
#include "internal/interchange/otio_fixture_test.h"
#include "internal/text/fonts_found.h"
#include "internal/textfmt/base64.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {
namespace {

using namespace testing;

// The default format. At 24 fps one second is 24 frames, which is what the frame numbers in most
// expectations below count on.
constexpr std::string_view kHD = R"(frameDuration="1/24s" width="1920" height="1080")";

// A document around a primary storyline, with a picture-and-sound asset
// "r2" and a sound-only asset "r3".
std::string doc(std::string_view spine, std::string_view format = kHD) {
  // The format text becomes the attributes of resource r1, the format of the sequence. The
  // sequence has no tcStart and no metadata, so lanes are read without our track list.
  return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10">
  <resources>
    <format id="r1" {}/>
    <asset id="r2" name="Take" hasVideo="1" hasAudio="1"><media-rep src="file:///media/take%201.mov"/></asset>
    <asset id="r3" name="Song" hasAudio="1" src="file:///media/song.wav"/>
  </resources>
  <library><event name="E"><project name="Cut"><sequence format="r1"><spine>
{}
  </spine></sequence></project></event></library>
</fcpxml>)",
                     format, spine);
}

// A failed read is reported with the document, then an empty timeline is returned, so the checks
// that follow fail in plain sight instead of touching a missing value.
Xtimeline read(const std::string& bytes) {
  auto r = readFCPXML(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message()) << "\n" << bytes;
  return r.ok() ? *r : Xtimeline{};
}

// Each clip as "V1 @0+240 d48/24 from10 x2 frozen linked gain-6 Name".
std::vector<std::string> lines(const Xtimeline& x) {
  std::vector<std::string> out;
  for (const Xclip& c : x.Clips) {
    // The first part gives track, start and length in frames; the parts after it appear only when
    // they differ from 0 or false. A short line such as "V1 @0+48 a" therefore also states that
    // the clip has no dissolve, retime, link or gain.
    std::string s = fmt::format("{}{} @{}+{}", c.Video ? "V" : "A", c.Track, c.At, c.Len);
    if (c.Dissolve != 0 || c.lead != 0) s += fmt::format(" d{}/{}", c.Dissolve, c.lead);
    if (c.From != 0) s += fmt::format(" from{:g}", c.From);
    if (c.speed != 0) s += " x" + textfmt::ShortNumber(c.speed);
    if (c.freeze) s += " frozen";
    if (c.linked) s += " linked";
    if (c.gain != 0) s += " gain" + textfmt::ShortNumber(c.gain);
    // A title shows its text in quotes in place of its name, which tells it from a media clip.
    s += " " + (c.title.empty() ? c.Name : "\"" + c.title + "\"");
    out.push_back(s);
  }
  return out;
}

// Fractions are divided, so 7201/2 gives 3600.5, and the unit and blanks around the number may be
// there or not. What has no finite value reads as 0: a zero denominator, a word, "nan", and 1e999,
// which is too large for a double.
TEST(FcpxmlRead, TimesAreSecondsOfFractionsOrDecimals) {
  const struct {
    const char* text;
    double seconds;
  } rows[] = {
      {"1001/30000s", 1001.0 / 30000},
      {"5s", 5},
      {"5", 5},
      {"", 0},
      {"3/0s", 0},
      {"word", 0},
      {" 2.5s ", 2.5},
      {"7201/2s", 3600.5},
      {"1e999s", 0},
      {"nan", 0},
  };
  for (const auto& r : rows) EXPECT_DOUBLE_EQ(FXTime(r.text), r.seconds) << r.text;
}

// Both sides of the depth limit are tested. By the count below, 63 nested storylines make 65
// levels and are refused, while 62 make exactly 64 and still read.
TEST(FcpxmlRead, RefusesWhatIsNoFcpxmlDocument) {
  // A clip inside n storylines inside the primary one: n + 2 levels, as a
  // clip's own connected elements are one.
  const auto nested = [](int n) {
    std::string s = "<asset-clip ref=\"r2\" duration=\"1s\"/>";
    for (int i = 0; i < n; ++i) s = "<spine lane=\"1\">" + s + "</spine>";
    return doc(s);
  };
  const struct {
    std::string bytes;
    const char* error;
  } rows[] = {
      {"<fcpxml><resources>", "this is not an FCPXML file"},
      {"", "this is not an FCPXML file"},
      {"<xmeml><sequence/></xmeml>", "this is not an FCPXML file"},
      {"<fcpxml version=\"1.9\"><resources/><library/></fcpxml>",
       "there is no sequence in this FCPXML file"},
      {nested(63), "this FCPXML file nests its storylines deeper than 64 levels"},
  };
  for (const auto& r : rows) {
    auto x = readFCPXML(r.bytes);
    ASSERT_FALSE(x.ok()) << r.bytes;
    EXPECT_EQ(x.error().message(), r.error);
  }
  // All the nested storylines sit on lane 1, yet the clip lands on V2 and not higher: lanes of
  // nested levels do not add up.
  EXPECT_EQ(lines(read(nested(62))),
            (std::vector<std::string>{"V2 @0+24 Take", "A1 @0+24 linked Take"}));
}

// References to declared entities stay in the text as they were written, so neither the nested
// ones grow nor the file named by the SYSTEM one is read. The built-in &amp; is still decoded, as
// the project name shows.
TEST(FcpxmlRead, DeclaredEntitiesAreNotExpanded) {
  const std::string bytes = R"(<?xml version="1.0"?>
<!DOCTYPE fcpxml [
  <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
  <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
  <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
  <!ENTITY secret SYSTEM "file:///etc/hostname">
]>
<fcpxml version="1.10"><resources>
  <asset id="r2" name="&secret;" hasVideo="1" src="file:///m/&c;.mov"/>
</resources><library><project name="&c; &amp; co"><sequence><spine>
  <asset-clip ref="r2" duration="1s"/>
</spine></sequence></project></library></fcpxml>)";
  const Xtimeline x = read(bytes);
  EXPECT_EQ(x.Name, "&c; & co");
  ASSERT_EQ(x.Clips.size(), 1u);
  EXPECT_EQ(x.Clips[0].Name, "&secret;");
  // Only the file scheme is taken off the source; the reference inside the path stays as literal
  // text.
  EXPECT_EQ(x.Clips[0].Path, "/m/&c;.mov");
}

// The frame duration is turned over into a rate: 100/2500 s is 0.04 s, so 25 fps, and 1001/24000 s
// snaps to 23.976. A duration of 0 falls back to 24 fps, and a width that is no number, like a
// missing height, reads as 0.
TEST(FcpxmlRead, RateAndSizeComeFromTheSequenceFormat) {
  const std::string title =
      R"(<title offset="0s" duration="1s"><text>Hi</text><text-style-def><text-style fontSize="54"/></text-style-def></title>)";
  const struct {
    std::string format;
    double fps;
    int64_t w, h;
  } rows[] = {
      {R"(frameDuration="1001/24000s" width="1920" height="1080")", 23.976, 1920, 1080},
      {R"(frameDuration="100/2500s" width="1280" height="720")", 25, 1280, 720},
      {R"(frameDuration="0s" width="wide")", 24, 0, 0},
  };
  for (const auto& r : rows) {
    const Xtimeline x = read(doc(title, r.format));
    EXPECT_DOUBLE_EQ(x.Fps, r.fps) << r.format;
    EXPECT_EQ(x.w, r.w);
    EXPECT_EQ(x.h, r.h);
    ASSERT_EQ(x.Clips.size(), 1u);
    // The font size is measured against the frame height, so a title gets a look only when the
    // height is known.
    EXPECT_EQ(x.Clips[0].look.has_value(), r.h > 0) << r.format;
  }
  // A format the sequence names but the resources lack.
  std::string missing = doc(title);
  // The 11 characters of format="r1" occur first in the sequence element, as the resource spells
  // its own as id="r1". The sequence then points at a format that does not exist, and the defaults
  // must hold: 24 fps and no size.
  missing.replace(missing.find("format=\"r1\""), 11, "format=\"r9\"");
  const Xtimeline x = read(missing);
  EXPECT_EQ(x.Fps, 24);
  EXPECT_EQ(x.w, 0);
  EXPECT_FALSE(x.Clips.at(0).look);
}

// Elements of kinds not read still take their time in the storyline.
TEST(FcpxmlRead, ATransitionOverlapsTheClipsAroundIt) {
  // Traced in frames: "one" fills 0 to 240, and "two" starts at 8 s, which is 192, and ends at
  // 432. "three" ends at 456 and the live drawing at 480. The last transition is 25 frames long
  // and has no offset, so it reaches back from 480 to 455, where "four" begins.
  const Xtimeline x = read(doc(R"(
    <asset-clip ref="r2" offset="0s" duration="10s" name="one"/>
    <transition offset="8s" duration="2s"/>
    <asset-clip ref="r2" offset="8s" duration="10s" name="two"/>
    <asset-clip ref="r2" duration="1s" name="three"/>
    <live-drawing duration="1s"/>
    <transition duration="25/24s"/>
    <asset-clip ref="r3" duration="2s" name="four"/>)"));
  // The live drawing is not read, so the transition out of it dissolves
  // from nothing.
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "V1 @0+240 one",
                          "A1 @0+240 linked one",
                          "V1 @192+240 d48/24 two",
                          "A1 @192+240 d48/24 linked two",
                          "V1 @432+24 three",
                          "A1 @432+24 linked three",
                          "A1 @455+48 four",
                      }));
  // An element without a name is listed by its kind, or as "a transition". "four" still starts
  // early at 455, but it carries no dissolve, because nothing that was read stands before it.
  EXPECT_EQ(x.refused, (std::vector<Xrefused>{
                           {"live-drawing",
                            "it is an element of kind live-drawing, which this reader does "
                            "not know"},
                           {"a transition", std::string(kTransitionFromGap)},
                       }));
}

// The dissolve is the incoming clip's alone: a clip connected to it, at
// the dissolve's start or later, keeps its own head.
TEST(FcpxmlRead, AConnectedClipTakesNoDissolve) {
  // An offset of 2s equals the parent's own start, so the title begins together with the dissolve
  // at 48; 3s puts it one second later at 72. In both cases its line must show no "d" part, while
  // both halves of "two" show 48 frames with 24 of them before the cut.
  for (const char* offset : {"2s", "3s"}) {
    SCOPED_TRACE(offset);
    const Xtimeline x = read(doc(fmt::format(R"(
    <asset-clip ref="r2" offset="0s" duration="4s" name="one"/>
    <transition offset="2s" duration="2s"/>
    <asset-clip ref="r2" offset="2s" start="2s" duration="4s" name="two">
      <title lane="1" offset="{}" duration="1s" name="Over"><text>Over</text></title>
    </asset-clip>)",
                                             offset)));
    const int64_t at = std::string_view(offset) == "2s" ? 48 : 72;
    EXPECT_EQ(lines(x), (std::vector<std::string>{
                            "V1 @0+96 one",
                            "A1 @0+96 linked one",
                            "V1 @48+96 d48/24 from2 two",
                            "A1 @48+96 d48/24 from2 linked two",
                            fmt::format("V2 @{}+24 \"Over\"", at),
                        }));
    EXPECT_TRUE(x.refused.empty());
  }
}

// An offset counts in the parent's local time, which begins at its start value: "up" at 3605s
// under a start of 3600s lies 5 s in, so at 240 + 120 = 360. Lane 1 reads as V2 and lane 2 as V3,
// lane -2 gives only sound on A2, srcEnable picks one half, and a ref without a resource gives no
// clip.
TEST(FcpxmlRead, ConnectedElementsCountInTheirParentsTime) {
  const Xtimeline x = read(doc(R"(
    <gap offset="0s" duration="10s"/>
    <asset-clip ref="r2" offset="10s" start="3600s" duration="20s" name="base">
      <asset-clip ref="r2" lane="1" offset="3605s" start="0s" duration="2s" name="up"/>
      <asset-clip ref="r2" lane="-2" offset="3601s" duration="1s" name="low"/>
      <asset-clip ref="r2" lane="2" offset="3602s" duration="1s" srcEnable="video" name="picture"/>
      <asset-clip ref="r2" lane="3" offset="3603s" duration="1s" srcEnable="audio" name="sound"/>
      <asset-clip ref="r9" lane="4" offset="3603s" duration="1s" name="unknown"/>
      <marker start="3602s" duration="1s" value="Look" note="here"/>
    </asset-clip>
    <asset-clip ref="r2" duration="1/50s" name="tiny">
      <asset-clip ref="r2" lane="1" offset="0s" duration="1s" name="on tiny"/>
      <chapter-marker start="0s" value="Chapter"/>
    </asset-clip>
    <asset-clip ref="r2" duration="1/50s" name="tiny"/>
    <asset-clip ref="r3" duration="1s" name="after"/>)"));
  // Each "tiny" lasts 0.48 frames, rounds to no frames and makes no clip, but its connected clip
  // and chapter marker stay, at 720. The storyline adds up time before rounding: two tinies make
  // 0.96 frames, so "after" starts at 721 and not at 720.
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "V1 @240+480 from3600 base",
                          "A1 @240+480 from3600 linked base",
                          "V2 @360+48 up",
                          "A1 @360+48 linked up",
                          "A2 @264+24 low",
                          "V3 @288+24 picture",
                          "A1 @312+24 sound",
                          "V2 @720+24 on tiny",
                          "A1 @720+24 linked on tiny",
                          "A1 @721+24 after",
                      }));
  EXPECT_EQ(x.Clips[0].Path, "/media/take 1.mov");
  EXPECT_EQ(x.Clips.back().Path, "/media/song.wav");
  ASSERT_EQ(x.markers.size(), 2u);
  // The marker's 3602s is also the parent's time, 2 s into "base", which gives 240 + 48 = 288.
  EXPECT_EQ(x.markers[0], (engine::Marker{.at = 288, .name = "Look", .note = "here"}));
  EXPECT_EQ(x.markers[1], (engine::Marker{.at = 720, .name = "Chapter"}));
}

// A place, a media start or a speed beyond any frame number takes out that clip or marker and
// nothing else. The ramp's slope is 1e300 / 1e-300, which overflows a double. "kept" has no offset
// of its own and still begins at 0, so none of the elements before it took up time in the
// storyline.
TEST(FcpxmlRead, TimesThatMakeNoFramesLeaveTheClipOut) {
  const Xtimeline x = read(doc(R"(
    <asset-clip ref="r2" lane="1" offset="1e300s" duration="1s" name="far"/>
    <asset-clip ref="r2" lane="1" offset="0s" start="1e300s" duration="1s" name="deep"/>
    <asset-clip ref="r2" lane="1" offset="0s" duration="1s" name="ramp">
      <timeMap><timept time="0s" value="0s"/><timept time="1e-300s" value="1e300s"/></timeMap>
    </asset-clip>
    <marker start="1e300s" value="far"/>
    <asset-clip ref="r3" duration="1s" name="kept"/>)"));
  EXPECT_EQ(lines(x), std::vector<std::string>{"A1 @0+24 kept"});
  EXPECT_TRUE(x.markers.empty());
}

TEST(FcpxmlRead, TimeMapsGiveSpeedsFreezesAndRamps) {
  // A speed is the media time passed over the clip time passed: 2 s in 1 s gives 2, none gives a
  // freeze, and -2 s in 2 s gives -1. A speed of 0 means that normal speed holds, which also takes
  // in 1.999 / 2. For the reversed row, from is the earliest frame shown: 48 frames back from 3610
  // s end at 3608 s and 1/24.
  const struct {
    const char* points;
    double speed;
    bool freeze;
    double from;
    std::vector<engine::Key> keys;
  } rows[] = {
      {R"(<timept time="1s" value="3600s"/><timept time="2s" value="3602s"/>)", 2, false, 3600, {}},
      {R"(<timept time="1s" value="3600s"/><timept time="2s" value="3600s"/>)", 0, true, 3600, {}},
      {R"(<timept time="1s" value="3610s"/><timept time="3s" value="3608s"/>)",
       -1,
       false,
       3608 + 1.0 / 24,
       {}},
      {R"(<timept time="1s" value="0s"/><timept time="3s" value="1.999s"/>)", 0, false, 0, {}},
      {R"(<timept time="1s" value="5s"/><timept time="2s" value="6s"/><timept time="3s" value="8s"/>)",
       0,
       false,
       5,
       {{.f = 0, .v = 1}, {.f = 24, .v = 2}}},
      // The start counts in the map's own time: a map over the whole media
      // at half speed, of which the clip plays 1 s on.
      {R"(<timept time="0s" value="0s"/><timept time="20s" value="10s"/>)", 0.5, false, 0.5, {}},
      // Segments before the start play no part in the clip.
      {R"(<timept time="0s" value="0s"/><timept time="1s" value="3s"/><timept time="3s" value="5s"/>)",
       0,
       false,
       3,
       {}},
      // One point is no map: the clip's own start stays.
      {R"(<timept time="0s" value="9s"/>)", 0, false, 1, {}},
  };
  for (const auto& r : rows) {
    // The clip plays local time 1 s to 3 s. With the half-speed map it therefore starts at media
    // time 0.5 s, and with slopes of 1 and then 2 the second speed key falls on frame 24, one
    // second into the clip.
    const Xtimeline x = read(doc(fmt::format(
        R"(<asset-clip ref="r2" start="1s" duration="2s"><timeMap>{}</timeMap></asset-clip>)",
        r.points)));
    // Asset r2 gives a picture and a sound clip, and both must carry the same retime. The ASSERT
    // keeps an empty result from passing the loop unchecked.
    ASSERT_EQ(x.Clips.size(), 2u) << r.points;
    for (const Xclip& c : x.Clips) {
      EXPECT_EQ(c.speed, r.speed) << r.points;
      EXPECT_EQ(c.freeze, r.freeze) << r.points;
      EXPECT_DOUBLE_EQ(c.From, r.from) << r.points;
      const auto keys = c.anim.find("speed");
      EXPECT_EQ(keys == c.anim.end() ? std::vector<engine::Key>{} : keys->second, r.keys)
          << r.points;
    }
  }
}

// Builds a timeline with one clip of each kind the writer has to carry: a linked pair, a dissolve,
// a changed speed, a freeze, faded opacity, a title and a motion clip. Written and read again, it
// must come back both as FCPXML elements and as our own records.
TEST(FcpxmlRead, OurOwnDocumentReadsBack) {
  engine::Timeline t = timeline(24);
  t.tracks[1].lock = true;
  t.tracks[2].gain = -3;
  auto src = source("s1", 100000, 24);
  auto p = project({{"s1", src}});
  auto linkedA = clip("a", "V1", "s1", 0, 48, 1000);
  linkedA.link = "l1";
  linkedA.anim["scale"] = {{.f = 0, .v = 1}, {.f = 24, .v = 2}};
  linkedA.layer = engine::Layer{.opacity = 0.5, .scale = 1};
  auto linkedS = clip("a-sound", "A1", "s1", 0, 48, 1000);
  linkedS.link = "l1";
  auto out = clip("c", "V2", "s1", 100, 48, 3000);
  auto in = clip("d", "V2", "s1", 148, 48, 5000);
  // With 10 frames around the cut at 148, each side lends 5. The outgoing clip reads as 100+53,
  // and the incoming one starts at 143 with its media at (5000 - 5) / 24 = 208.125 s.
  in.dissolve = 10;
  auto fast = clip("e", "V1", "s1", 200, 48, 2000);
  fast.speed = 2;
  auto still = clip("f", "V1", "s1", 300, 24, 2500);
  still.freeze = true;
  auto faded = clip("g", "V1", "s1", 400, 48, 4000);
  faded.anim["opacity"] = {{.f = 0, .v = 1}, {.f = 24, .v = 0.5}};
  engine::Clip title = clip("h", "V2", "", 0, 48, 0);
  title.title = engine::Title{.text = "Hello\nthere",
                              .size = 0.05,
                              .y = 0.8,
                              .color = "#ff8000",
                              .font = "montserrat-bold",
                              .align = "left",
                              .leading = 1.2};
  auto moving = clip("m", "V2", "", 500, 24, 0);
  moving.motion = engine::Motion{.name = "intro", .inputs = {{"a", "c"}}};
  t.clips = {linkedA, fast, still, faded, out, in, title, moving, linkedS};
  t.markers = {{.id = "m1", .at = 12, .name = "Start", .color = "red"},
               {.id = "m2", .at = 300, .len = 20, .name = "Hold", .note = "n", .by = "agent"}};

  const std::string bytes = FcpxmlBytes(p, "Project", t);
  const Xtimeline x = read(bytes);
  EXPECT_EQ(x.Name, "Cut");
  EXPECT_EQ(x.Fps, 24);
  EXPECT_EQ(x.w, 1920);
  EXPECT_EQ(x.h, 1080);
  EXPECT_TRUE(x.hasStart);
  EXPECT_DOUBLE_EQ(x.start, 90000.0 / 24);
  // The locked track and the track gain of -3 come back through the track records in the metadata,
  // so the lists can be compared as a whole.
  EXPECT_EQ(x.tracks, t.tracks);
  EXPECT_EQ(x.markers, std::vector<engine::Marker>(t.markers.begin(), t.markers.end()));
  EXPECT_EQ(x.refused, std::vector<Xrefused>{});  // our own file leaves nothing out
  // The incoming clip of the dissolve starts its head early and carries
  // the dissolve; the motion clip keeps its place in V2's storyline.
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "V2 @0+48 \"Hello\nthere\"",
                          "V2 @100+53 from125 Source s1",
                          "V2 @143+53 d10/5 from208.125 Source s1",
                          "V2 @500+24 intro",
                          "V1 @0+48 from41.6667 Source s1",
                          "A1 @0+48 from41.6667 linked Source s1",
                          "V1 @200+48 from83.3333 x2 Source s1",
                          "V1 @300+24 from104.167 frozen Source s1",
                          "V1 @400+48 from166.667 Source s1",
                      }));
  // The order is that of the clips read. "a" stands twice because the two halves of the linked
  // pair share the picture's record, so a-sound does not come back under its own id.
  const std::vector<std::string> ids = {"h", "c", "d", "m", "a", "a", "e", "f", "g"};
  // The bounds on both lists keep a wrong clip count, which the comparison above reports, from
  // reading past an end.
  for (size_t i = 0; i < x.Clips.size() && i < ids.size(); ++i) {
    ASSERT_TRUE(x.Clips[i].whole) << i;
    EXPECT_EQ(x.Clips[i].whole->id, ids[i]);
  }
  // The record gives back the clip as it was before writing: for the dissolve's incoming clip that
  // is a start of 148 and 48 frames, not the widened 143+53 of its element.
  EXPECT_EQ(*x.Clips[0].whole, title);
  EXPECT_EQ(*x.Clips[2].whole, in);
  EXPECT_EQ(*x.Clips[3].whole, moving);
  ASSERT_TRUE(x.Clips[3].motion);
  EXPECT_EQ(x.Clips[3].motion->name, "intro");
  EXPECT_TRUE(x.Clips[3].motion->inputs.empty());  // the builder maps them anew
  // The picture's keys and layer stay with the picture, not its sound.
  EXPECT_EQ(*x.Clips[4].whole, linkedA);
  EXPECT_TRUE(x.Clips[5].whole->anim.empty());
  EXPECT_FALSE(x.Clips[5].whole->layer);
  EXPECT_EQ(x.Clips[5].whole->link, "l1");
  // These keys are read from the element's own keyframes. The still opacity is 1, so no layer
  // comes with them.
  EXPECT_EQ(x.Clips[8].anim.at("opacity"), faded.anim["opacity"]);
  EXPECT_FALSE(x.Clips[8].layer);
  ASSERT_TRUE(x.Clips[0].look);
  const engine::Title& look = *x.Clips[0].look;
  EXPECT_EQ(look.font, "montserrat-bold");
  EXPECT_DOUBLE_EQ(look.size, 0.05);
  EXPECT_NEAR(look.y, 0.8, 1e-9);
  EXPECT_EQ(look.x, 0);
  EXPECT_EQ(look.color, "#ff8000");
  EXPECT_EQ(look.align, "left");
  EXPECT_NEAR(look.leading, 1.2, 1e-9);

  // Without our track list the lanes read as they stand.
  std::string bare = bytes;
  // The list has to be taken out of the written text, as the writer put it there; the ASSERT makes
  // sure that something was really replaced.
  ASSERT_TRUE(RE2::Replace(&bare, R"(<md key="com.tulvo.tracks" value="[^"]*"/>)", ""));
  std::vector<int64_t> tracks;
  for (const Xclip& c : read(bare).Clips)
    if (c.Video) tracks.push_back(c.Track);
  // V2 sits on lane 2 and V1 on lane 1, which read as tracks 3 and 2. The step down by one happens
  // only when a track list was decoded.
  EXPECT_EQ(tracks, (std::vector<int64_t>{3, 3, 3, 3, 2, 2, 2, 2}));
}

TEST(FcpxmlRead, ALopsidedDissolveKeepsItsCut) {
  // The outgoing clip has no media past its end, so the dissolve lies
  // wholly before the cut at 48.
  engine::Timeline t = timeline(24);
  // The source of "a" has 48 frames and the clip uses them all. The 6 frames therefore come from
  // the head of "b" alone: it starts at 42 instead of 48, lasts 54 frames, and its media starts at
  // (1000 - 6) / 24 = 41.4167 s. The "d6/6" says that the whole dissolve lies before the cut.
  auto b = clip("b", "V1", "s2", 48, 48, 1000);
  b.dissolve = 6;
  t.clips = {clip("a", "V1", "s1", 0, 48, 0), b};
  const Xtimeline x = read(FcpxmlBytes(
      project({{"s1", source("s1", 48, 24)}, {"s2", source("s2", 5000, 24)}}), "Project", t));
  EXPECT_EQ(lines(x), (std::vector<std::string>{"V1 @0+48 Source s1",
                                                "V1 @42+54 d6/6 from41.4167 Source s2"}));
}

// Traced in frames: "a" ends at 48, and the transition into the gap pulls the gap back to 24. The
// gap ends at 72, and the transition out of it pulls "b" back to 48. "b" ends at 96, "second"
// takes 25 frames back, and "c" starts at 71. It ends at 119; "nothing" and "choice" make no clip
// but last a second each, so "Grade" starts at 167.
TEST(FcpxmlRead, WhatTheReaderLeavesOutIsNamed) {
  std::string d = doc(R"(
    <transition name="opening" duration="1s"/>
    <asset-clip ref="r2" duration="2s" name="a"><filter-video ref="r7"/></asset-clip>
    <transition name="into gap" duration="1s"/>
    <gap duration="2s"/>
    <transition name="from gap" duration="1s"/>
    <asset-clip ref="r2" duration="2s" name="b"/>
    <transition name="first" duration="1s"/>
    <transition name="second" duration="25/24s"/>
    <asset-clip ref="r3" duration="2s" name="c"/>
    <asset-clip duration="1s" name="nothing"/>
    <audition duration="1s" name="choice"><asset-clip ref="r2" duration="1s"/></audition>
    <title ref="r8" duration="1s" name="Grade"><filter-video ref="r9" name="Color Board"/></title>
    <asset-clip ref="r3" duration="1s" name="d"><marker start="1e300s" value="far"/></asset-clip>
    <transition name="closing" duration="1s"/>)");
  // The 12 characters replaced are the closing resources tag, which the new text puts back after
  // the effects.
  d.replace(d.find("</resources>"), 12,
            R"(<effect id="r7" name="Gaussian Blur" uid="FFGaussianBlur"/>
    <effect id="r8" name="Adjustment Layer" uid=".../Titles.localized/Adjustment Layer.moti"/>
    </resources>)");
  const Xtimeline x = read(d);
  // The opening transition overlaps nothing before it, so a starts at 0;
  // each other one overlaps what stands before it, but the first of two in
  // a row is left out and takes no time.
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "V1 @0+48 a",
                          "A1 @0+48 linked a",
                          "V1 @48+48 b",
                          "A1 @48+48 linked b",
                          "A1 @71+48 d25/12 c",
                          "V1 @167+24 Grade",
                          "A1 @191+24 d",
                      }));
  // The title that refers to the Adjustment Layer effect becomes an adjustment clip without text,
  // and its own filter is still reported below.
  EXPECT_TRUE(x.Clips[5].adjustment);
  EXPECT_TRUE(x.Clips[5].title.empty());
  // The entries stand in document order. Only "nothing" carries Left::clip. "a" and "Grade" are in
  // both lists, since a clip whose effect is not read is kept without it.
  EXPECT_EQ(x.refused,
            (std::vector<Xrefused>{
                {"opening", std::string(kTransitionAtStart)},
                {"a", "its effect Gaussian Blur is not read"},
                {"into gap", std::string(kTransitionIntoGap)},
                {"from gap", std::string(kTransitionFromGap)},
                {"first", std::string(kTransitionAfterTransition)},
                {"nothing", "it names no media", Left::clip},
                {"choice", "it is an element of kind audition, which this reader does not know"},
                {"Grade", "its effect Color Board is not read"},
                {"far", std::string(kNoPlace)},
                {"closing", std::string(kTransitionAtEnd)},
            }));
}

// The storyline always holds a marker at 1 s, frame 24, so each case shows which list won. An
// empty array is a proper list and clears that marker. Broken Base64, a JSON null and a lone
// object are no lists and leave it in place.
TEST(FcpxmlRead, OurMarkerListReplacesTheStorylinesWhenItDecodes) {
  const auto withMarkers = [](std::string_view value) {
    std::string d = doc(R"(<marker start="1s" value="spine"/>)");
    // The 19 characters are the two closing tags. The metadata has to go between them, directly
    // inside the sequence, because the reader looks for it only among the sequence's own children.
    d.replace(
        d.find("</spine></sequence>"), 19,
        fmt::format(
            R"(</spine><metadata><md key="com.tulvo.markers" value="{}"/></metadata></sequence>)",
            value));
    return read(d).markers;
  };
  EXPECT_TRUE(withMarkers(textfmt::Base64("[]")).empty());
  const std::vector<engine::Marker> spine = {{.at = 24, .name = "spine"}};
  EXPECT_EQ(withMarkers("not base64!"), spine);
  EXPECT_EQ(withMarkers(textfmt::Base64("null")), spine);
  EXPECT_EQ(withMarkers(textfmt::Base64("{\"at\":1}")), spine);
}

// Another editor's shape: a gap holding music, clips connected on lanes, a
// secondary storyline, a sync clip, a compound clip whose own sequence
// comes first in the file, a title and an old-style clip.
TEST(FcpxmlRead, AnotherEditorsDocumentReads) {
  const Xtimeline x = read(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.11">
  <resources>
    <format id="r1" name="FFVideoFormat1080p25" frameDuration="100/2500s" width="1920" height="1080"/>
    <asset id="r2" name="Interview" start="0s" duration="600s" hasVideo="1" hasAudio="1" format="r1">
      <media-rep kind="original-media" src="file:///footage/Interview%201.mov"/>
    </asset>
    <asset id="r3" name="Broll" src="file://localhost/footage/broll.mov" hasVideo="1" format="r1"/>
    <asset id="r4" name="Music" hasAudio="1"><media-rep src="file:///footage/music.wav"/></asset>
    <media id="r5" name="Compound">
      <sequence format="r1" duration="4s"><spine><asset-clip ref="r3" offset="0s" duration="4s"/></spine></sequence>
    </media>
  </resources>
  <library>
    <event name="Day 1">
      <project name="Edit">
        <sequence format="r1" duration="30s" tcStart="3600s" tcFormat="NDF">
          <spine>
            <gap name="Gap" offset="0s" start="3600s" duration="2s">
              <asset-clip ref="r4" lane="-1" offset="3600s" duration="10s" name="Music">
                <adjust-volume amount="-12dB"/>
              </asset-clip>
            </gap>
            <asset-clip ref="r2" offset="2s" start="10s" duration="5s" name="Interview">
              <asset-clip ref="r3" lane="1" offset="12s" start="0s" duration="2s" name="Cutaway"/>
              <spine lane="2" offset="11s">
                <asset-clip ref="r3" offset="0s" start="5s" duration="1s">
                  <asset-clip ref="r3" lane="1" offset="5s" duration="1s" name="On secondary"/>
                </asset-clip>
              </spine>
            </asset-clip>
            <sync-clip offset="7s" start="0s" duration="3s" name="Synced">
              <spine><asset-clip ref="r2" offset="0s" start="20s" duration="3s"/></spine>
              <audio ref="r4" lane="-2" offset="0s" duration="3s"/>
              <marker start="1s" duration="1/25s" value="Sync point"/>
            </sync-clip>
            <ref-clip ref="r5" offset="10s" duration="4s" name="Compound"/>
            <title ref="r9" offset="14s" duration="2s" name="Lower third">
              <text><text-style ref="ts1">Jane</text-style> <text-style ref="ts1">Doe</text-style></text>
              <text-style-def id="ts1"><text-style font="Montserrat" fontFace="Bold" fontSize="54"/></text-style-def>
            </title>
            <clip offset="16s" duration="2s" name="Old clip"><video ref="r3" offset="0s" duration="2s"/></clip>
          </spine>
        </sequence>
      </project>
    </event>
  </library>
</fcpxml>)");
  EXPECT_EQ(x.Name, "Edit");
  // At 25 fps, the format's 100/2500 s a frame, all frame numbers below are seconds times 25. The
  // name "Edit" shows that the project's sequence was read and not the compound clip's, which
  // stands first.
  EXPECT_EQ(x.Fps, 25);
  EXPECT_TRUE(x.hasStart);
  EXPECT_EQ(x.start, 3600);
  EXPECT_TRUE(x.tracks.empty());
  // "Cutaway" lies 2 s into a clip that starts at 50, so at 100. The secondary storyline lies 1 s
  // in, at 75, on V3, and the clip connected inside it reads its lane by itself as V2. The
  // compound clip gives no line but keeps its 4 s, so the title starts at 14 s, frame 350. The
  // blank between the two text runs survives in "Jane Doe".
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "A1 @0+250 gain-12 Music",
                          "V1 @50+125 from10 Interview",
                          "A1 @50+125 from10 linked Interview",
                          "V2 @100+50 Cutaway",
                          "V3 @75+25 from5 Broll",
                          "V2 @75+25 On secondary",
                          "V1 @175+75 Synced",
                          "A1 @175+75 linked Synced",
                          "A2 @175+75 Music",
                          "V1 @350+50 \"Jane Doe\"",
                          "V1 @400+50 Old clip",
                      }));
  // Paths are decoded and lose the scheme, with or without localhost. The sync clip and the
  // old-style clip take their media from the element inside them, and the title has none.
  std::vector<std::string> paths;
  for (const Xclip& c : x.Clips) paths.push_back(c.Path);
  EXPECT_EQ(paths, (std::vector<std::string>{"/footage/music.wav", "/footage/Interview 1.mov",
                                             "/footage/Interview 1.mov", "/footage/broll.mov",
                                             "/footage/broll.mov", "/footage/broll.mov",
                                             "/footage/Interview 1.mov", "/footage/Interview 1.mov",
                                             "/footage/music.wav", "", "/footage/broll.mov"}));
  // The sync clip starts at 7 s and the marker lies 1 s into it, which makes 8 s or frame 200.
  EXPECT_EQ(x.markers, (std::vector<engine::Marker>{{.at = 200, .name = "Sync point"}}));
  ASSERT_TRUE(x.Clips[9].look);
  // The font and its face are joined into one engine font name, and 54 over a height of 1080 gives
  // the size of 0.05.
  EXPECT_EQ(x.Clips[9].look->font, "montserrat-bold");
  EXPECT_DOUBLE_EQ(x.Clips[9].look->size, 0.05);
}

}  // namespace
}  // namespace tulvo::interchange
