/*
 * Checks the FCPXML writer by exact pieces of its text, by rules that hold for a whole document
 * and by reading the result back. The tests build small timelines from the fixture's clip and
 * source, write them and look for the expected strings, while checkDocument tests ids, references,
 * frame grid and lanes on the parsed XML. Round trips hand the same text to readFCPXML and compare
 * cuts, leads and speeds; two tests give the reader documents written by hand. Expected times are
 * reduced fractions of a second: a frame count over the exact rate.
 */
#include "internal/interchange/fcpxml_write.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/interchange/fcpxml_read.h"
#include "internal/interchange/fcpxml_text.h"
#include "internal/interchange/fcpxml_time.h"
#include "internal/interchange/otio_fixture_test.h"
#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"
#include "internal/textfmt/base64.h"

namespace tulvo::interchange {
namespace {

using namespace testing;

// The ampersand in the project name makes every document written through here carry text that has
// to be escaped.
std::string write(const ProjectFiles& p, const engine::Timeline& t) {
  return FcpxmlBytes(p, "Film & Co", t);
}

bool has(const std::string& doc, const std::string& part) {
  return doc.find(part) != std::string::npos;
}

// The search moves on by a single character, so overlapping matches would count too. Callers end
// an element's name with a space, because asset alone would also match asset-clip.
size_t count(const std::string& doc, const std::string& part) {
  size_t n = 0;
  for (size_t at = doc.find(part); at != std::string::npos; at = doc.find(part, at + 1)) ++n;
  return n;
}

// Seconds "n/ds" or "ns" as a fraction.
std::pair<int64_t, int64_t> seconds(std::string v) {
  EXPECT_TRUE(v.ends_with("s")) << v;
  v.pop_back();
  const size_t slash = v.find('/');
  // Whole seconds come back over 1, so callers can use one formula for both forms.
  if (slash == std::string::npos) return {std::stoll(v), 1};
  return {std::stoll(v.substr(0, slash)), std::stoll(v.substr(slash + 1))};
}

// What every document must hold to: well-formed for xmllint; each id once
// and each reference naming one; times on the sequence's frame grid; and
// each clip in its track's lane.
void checkDocument(const std::string& doc, const engine::Timeline& t) {
  // A failed ASSERT leaves only this function; the calling test goes on after it.
  ASSERT_TRUE(doc.ends_with("</fcpxml>\n"));
  testdir::TempDir dir("fcpxml");
  const std::string path = dir / "cut.fcpxml";
  std::ofstream(path, std::ios::binary) << doc;
  // Needs xmllint on the machine. With noout it does not echo the document, so any output at all
  // is a complaint. It checks only that the XML is well formed; the rules on ids, times and lanes
  // are tested below.
  const osproc::Ran lint = osproc::CombinedOutput(std::stop_token(), osproc::ProbeTime, "xmllint",
                                                  {"--noout", "--nonet", path});
  EXPECT_TRUE(lint.status.ok()) << lint.output;
  EXPECT_EQ(lint.output, "");

  pugi::xml_document x;
  ASSERT_TRUE(x.load_string(doc.c_str())) << doc;
  std::set<std::string> ids;
  for (const auto& n : x.select_nodes("//*[@id]")) {
    const std::string id = n.node().attribute("id").value();
    EXPECT_TRUE(ids.insert(id).second) << "id twice: " << id;
  }
  // Assets and the sequence name their format, clips and text styles their ref; an element with
  // both is tested by its ref alone.
  for (const auto& n : x.select_nodes("//*[@ref] | //*[@format]")) {
    const pugi::xml_node e = n.node();
    const std::string ref =
        e.attribute("ref") ? e.attribute("ref").value() : e.attribute("format").value();
    EXPECT_TRUE(ids.contains(ref)) << e.name() << " names " << ref;
  }

  const pugi::xml_node seq = x.select_node("//sequence").node();
  // r1 is the sequence's format, so its frame is the grid for every time below, also for clips
  // whose media has another rate.
  const auto frame =
      seconds(x.select_node("//format[@id='r1']").node().attribute("frameDuration").value());
  // An absent attribute passes. The test stays in integers: 1001/1000 s on a grid of 1001/24000 s
  // compares 1001 * 24000 with 1000 * 1001, which goes in 24 times without remainder, so the time
  // is frame 24.
  const auto onGrid = [&](const pugi::xml_node& e, const char* name) {
    if (!e.attribute(name)) return;
    const auto [n, d] = seconds(e.attribute(name).value());
    // n/d ÷ (fn/fd) is whole when n·fd is a multiple of d·fn.
    EXPECT_EQ((n * frame.second) % (d * frame.first), 0)
        << e.name() << " " << name << "=" << e.attribute(name).value();
  };
  for (const auto& n : seq.select_nodes(".//*")) {
    // value is a time only on a timept; on a keyframe or a marker it is a number or text. md and
    // param are passed over altogether, as theirs hold records and settings.
    for (const char* a : {"offset", "start", "duration", "time", "value", "tcStart"})
      if (std::string_view(n.node().name()) != "md" &&
          std::string_view(n.node().name()) != "param" &&
          (std::string_view(a) != "value" || std::string_view(n.node().name()) == "timept"))
        onGrid(n.node(), a);
  }
  // The query above takes only what lies inside the sequence, so the sequence's own times are
  // tested here.
  onGrid(seq, "duration");
  onGrid(seq, "tcStart");

  std::map<std::string, int64_t> lanes;
  int64_t v = 0, o = 0;
  // The same rule as the writer's: video tracks count up from 1, all others down from -1, in the
  // order of the track list.
  for (const auto& tr : t.tracks) lanes[tr.id] = tr.kind == "video" ? ++v : -++o;
  // Clips are found through their records, which name the track; the element itself is two levels
  // above the md. In a storyline the lane stands on the spine that holds the clip, otherwise on
  // the clip.
  for (const auto& n : seq.select_nodes(".//md[@key='com.tulvo.clip']")) {
    const auto bytes = textfmt::FromBase64(n.node().attribute("value").value());
    ASSERT_TRUE(bytes);
    const std::string track = nlohmann::json::parse(*bytes).at("track");
    const pugi::xml_node clip = n.node().parent().parent();
    const pugi::xml_node holder = clip.parent();
    const int64_t lane = std::string_view(holder.name()) == "spine"
                             ? holder.attribute("lane").as_llong()
                             : clip.attribute("lane").as_llong();
    EXPECT_EQ(lane, lanes.at(track)) << clip.name() << " on " << track;
  }
}

// The fixture's own start is replaced by 0, so tcStart is 0s unless a test sets another.
engine::Timeline cut(double fps) {
  engine::Timeline t = timeline(fps);
  t.start = 0;
  return t;
}

// Without clips the length falls to one frame, 1001/24000 s, for the sequence and the gap alike.
// The gap closes with nothing in it and no asset is declared, but both records are still written.
TEST(FcpxmlWrite, EmptyTimelineIsTheFixedFrame) {
  engine::Timeline t = cut(23.976);
  const std::string doc = write(project({}), t);
  EXPECT_TRUE(has(doc,
                  "    <format id=\"r1\" frameDuration=\"1001/24000s\" width=\"1920\" "
                  "height=\"1080\"/>\n    <effect id=\"r2\" name=\"Basic Title\""));
  EXPECT_TRUE(has(doc, "<event name=\"Film &amp; Co\">"));
  EXPECT_TRUE(has(doc,
                  "<sequence format=\"r1\" duration=\"1001/24000s\" tcStart=\"0s\" "
                  "tcFormat=\"NDF\""));
  EXPECT_TRUE(has(doc,
                  "<gap name=\"Gap\" offset=\"0s\" start=\"0s\" duration=\"1001/24000s\">\n"
                  "          </gap>\n"));
  EXPECT_TRUE(has(doc, "<md key=\"com.tulvo.tracks\" value=\"" +
                           textfmt::Base64(jsonform::toJSON(t.tracks)) +
                           "\"/><md key=\"com.tulvo.markers\" value=\"W10=\"/>"));
  EXPECT_FALSE(has(doc, "<asset"));
  checkDocument(doc, t);
}

TEST(FcpxmlWrite, OffsetsAtEachRate) {
  // The clip starts at frame 24 at each rate: 24 * 1001/24000 is 1001/1000, then 24/25, then 24/30
  // or 4/5. 23.976 stands for 24000/1001 and not for its decimal value.
  const struct {
    double fps;
    const char* offset;
  } cases[] = {{23.976, "1001/1000s"}, {25, "24/25s"}, {30, "4/5s"}};
  for (const auto& c : cases) {
    engine::Timeline t = cut(c.fps);
    t.clips = {clip("c1", "V1", "s1", 24, 48)};
    const std::string doc = write(project({{"s1", source("s1", 5000, c.fps)}}), t);
    EXPECT_TRUE(has(doc, std::string("lane=\"1\" offset=\"") + c.offset + "\"")) << doc;
    checkDocument(doc, t);
  }
}

TEST(FcpxmlWrite, CrossDissolveMakesTheTrackAStoryline) {
  engine::Timeline t = cut(24);
  // A: 9 s, B cuts in at 216 with a 2 s dissolve, C after a gap, and a clip
  // whose source went that still keeps its place.
  auto b = clip("b", "V1", "s2", 216, 240);
  b.dissolve = 48;
  t.clips = {clip("a", "V1", "s1", 0, 216), b, clip("gone", "V1", "nope", 500, 50),
             clip("c", "V1", "s1", 600, 24), clip("over", "V2", "s1", 0, 24)};
  const std::string doc =
      write(project({{"s1", source("s1", 5000, 24)}, {"s2", source("s2", 5000, 24)}}), t);
  const size_t spine = doc.find("            <spine lane=\"1\" offset=\"0s\">\n");
  ASSERT_NE(spine, std::string::npos) << doc;
  const std::string storyline = doc.substr(spine, doc.find("            </spine>") - spine);
  // A runs 24 past its end to 10 s; the transition and B start 24 early at
  // 192 (8 s); B grows by both handles.
  EXPECT_TRUE(has(storyline,
                  "<asset-clip ref=\"r4\" offset=\"0s\" start=\"125/3s\" "
                  "duration=\"10s\" name=\"Source s1\" srcEnable=\"video\">"))
      << storyline;
  EXPECT_TRUE(has(storyline,
                  "              <transition name=\"Cross Dissolve\" offset=\"8s\" "
                  "duration=\"2s\"/>\n"));
  // The fixture's in point is 1000 when none is given. A head of 24 starts B at 976/24 = 122/3 s,
  // and its 240 frames become 264, which is 11 s.
  EXPECT_TRUE(has(storyline, "offset=\"8s\" start=\"122/3s\" duration=\"11s\" name=\"Source s2\""));
  // B ends at 456; the missing clip holds 500 to 550, so C's gap starts there.
  EXPECT_TRUE(has(storyline, "<gap name=\"Gap\" offset=\"19s\" start=\"0s\" duration=\"11/6s\"/>"));
  // Frame 550 is 275/12 s, and the 50 frames from there to C at 600 last 25/12 s.
  EXPECT_TRUE(
      has(storyline, "<gap name=\"Gap\" offset=\"275/12s\" start=\"0s\" duration=\"25/12s\"/>"));
  // Clips in a storyline carry no lane of their own, as the spine has it. The clip on V2 has no
  // dissolve and hangs in lane 2 by itself.
  EXPECT_FALSE(has(doc, "ref=\"r4\" lane=\"1\""));
  EXPECT_EQ(count(doc, "lane=\"2\""), 1u);
  EXPECT_EQ(count(doc, "<asset "), 2u);
  checkDocument(doc, t);
}

// Picture and sound share link, source, start, in point and length, so one element plays both and
// srcEnable is absent. Any sound setting of its own parts them again.
TEST(FcpxmlWrite, LinkedSoundPlaysInThePictureClip) {
  engine::Timeline t = cut(25);
  auto pic = clip("p", "V1", "s1", 10, 50);
  auto snd = clip("a", "A1", "s1", 10, 50);
  pic.link = snd.link = "L1";
  t.clips = {pic, snd};
  const auto p = project({{"s1", source("s1", 5000, 25)}});
  std::string doc = write(p, t);
  EXPECT_EQ(count(doc, "<asset-clip "), 1u);
  EXPECT_FALSE(has(doc, "srcEnable")) << doc;
  checkDocument(doc, t);

  // One decibel of clip gain is enough: the picture's element now plays video only, and the sound
  // stands in lane -1 with its volume. At 25 fps frame 10 is 2/5 s and in point 1000 is 40 s.
  snd.gain = 1;
  t.clips = {pic, snd};
  doc = write(p, t);
  EXPECT_EQ(count(doc, "<asset-clip "), 2u);
  EXPECT_TRUE(has(doc,
                  "lane=\"1\" offset=\"2/5s\" start=\"40s\" duration=\"2s\" "
                  "name=\"Source s1\" srcEnable=\"video\">"))
      << doc;
  EXPECT_TRUE(has(doc,
                  "lane=\"-1\" offset=\"2/5s\" start=\"40s\" duration=\"2s\" "
                  "name=\"Source s1\" srcEnable=\"audio\">\n"
                  "              <adjust-volume amount=\"1.00dB\"/>\n"));
  checkDocument(doc, t);
}

TEST(FcpxmlWrite, LinkedSoundOnATrackOfDissolvesIsWrittenOnce) {
  // The picture's track with and without dissolves of its own, so it is
  // written before and after the sound's storyline.
  for (const bool pictureDissolves : {false, true}) {
    SCOPED_TRACE(pictureDissolves);
    engine::Timeline t = cut(24);
    auto pic = clip("p", "V1", "s1", 0, 48);
    auto snd = clip("ps", "A1", "s1", 0, 48);
    pic.link = snd.link = "L1";
    // The dissolve from x makes A1 a storyline, and that storyline holds the linked sound at 0 as
    // well. If the picture's element played it too, the reader would find four sounds, two of them
    // at 0.
    auto into = clip("y", "A1", "s1", 148, 48, 3000);
    into.dissolve = 10;
    std::vector<engine::Clip> clips = {pic, snd, clip("x", "A1", "s1", 100, 48, 2000), into};
    // A dissolve between v and w makes V1 a storyline too, which moves the writing of the picture
    // ahead of the sound's. Neither has a link, so they bring no sound and the expected counts
    // stay the same.
    if (pictureDissolves) {
      auto w = clip("w", "V1", "s1", 148, 48, 3000);
      w.dissolve = 10;
      clips.insert(clips.begin() + 1, {clip("v", "V1", "s1", 100, 48, 2000), w});
    }
    t.clips = jsonform::SharedList<engine::Clip>(clips);
    const std::string doc = write(project({{"s1", source("s1", 5000, 24)}}), t);
    checkDocument(doc, t);
    const auto x = readFCPXML(doc);
    ASSERT_TRUE(x.ok());
    int64_t sounds = 0, atZero = 0;
    for (const Xclip& c : x->Clips) {
      if (c.Video) continue;
      ++sounds;
      if (c.At == 0) ++atZero;
    }
    EXPECT_EQ(sounds, 3) << doc;
    EXPECT_EQ(atZero, 1) << doc;
  }
}

TEST(FcpxmlWrite, MediaOfAnotherRateStartsAtItsOwnTimeCode) {
  // A 25 fps source at 10:00:00:00: its start is 36000 s exactly, whatever
  // the timeline's rate, and the in point reads back to its frame.
  const struct {
    double fps;
    int64_t in;
    std::string start;
  } cases[] = {
      {23.976, 1000, "865001/24s"}, {23.976, 900000, "147075/2s"}, {29.97, 1079000, "2160079/30s"}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.in);
    engine::Timeline t = cut(k.fps);
    t.clips = {clip("a", "V1", "s1", 0, 48, k.in)};
    engine::Source s = source("s1", 2000000, 25);
    s.original = "/media/s1.mov";
    s.tc = 36000;
    const std::string doc = write(project({{"s1", s}}), t);
    EXPECT_TRUE(has(doc, "<asset id=\"r4\" name=\"Source s1\" start=\"36000s\"")) << doc;
    EXPECT_TRUE(has(doc, "start=\"" + k.start + "\" duration=")) << doc;
    const auto x = readFCPXML(doc);
    ASSERT_TRUE(x.ok());
    ASSERT_EQ(x->Clips.size(), 1u);
    int64_t in = 0;
    // From is media time in seconds and still holds the media's start, which has to come off
    // before it is turned into frames.
    ASSERT_TRUE(FXFrames(x->Clips[0].From - 36000, x->Fps, in));
    EXPECT_EQ(in, k.in);
  }
}

// Clips are written in order of start, c1, c3, c2, c4, and ids are given at first use: r3 for the
// common format, r4 for s1, r5 for s2, then r6 and r7 for the still's format and asset. The still
// has the same size and rate as the others and yet needs a format of its own.
TEST(FcpxmlWrite, FormatsAndAssetsAreShared) {
  engine::Timeline t = cut(25);
  auto still = source("st", 1, 25);
  still.still = true;
  still.name = "Card <1>";
  t.clips = {clip("c1", "V1", "s1", 0, 25), clip("c2", "V1", "s1", 30, 25),
             clip("c3", "V2", "s2", 0, 25), clip("c4", "V2", "st", 40, 25, 0)};
  const std::string doc = write(
      project({{"s1", source("s1", 5000, 25)}, {"s2", source("s2", 500, 25)}, {"st", still}}), t);
  EXPECT_EQ(count(doc, "<format "), 3u);  // r1, one for s1 and s2, one for the still
  EXPECT_TRUE(
      has(doc, "<format id=\"r3\" frameDuration=\"1/25s\" width=\"1920\" height=\"1080\"/>"));
  EXPECT_TRUE(has(doc,
                  "<asset id=\"r4\" name=\"Source s1\" start=\"0s\" duration=\"200s\" "
                  "hasVideo=\"1\" videoSources=\"1\" hasAudio=\"1\" format=\"r3\" "
                  "audioSources=\"1\" audioChannels=\"2\" audioRate=\"48000\">\n"
                  "      <media-rep kind=\"original-media\" src=\"file:///proj/media/s1.mov\"/>"));
  EXPECT_TRUE(has(doc, "<asset id=\"r5\" name=\"Source s2\" start=\"0s\" duration=\"20s\" "));
  EXPECT_TRUE(has(doc, "format=\"r3\" audioSources"));
  EXPECT_TRUE(has(doc,
                  "<format id=\"r6\" name=\"FFVideoFormatRateUndefined\" width=\"1920\" "
                  "height=\"1080\"/>"));
  // A still has no length of its own, so its asset says 0s while the clip's element below keeps
  // its 25 frames, 1 s.
  EXPECT_TRUE(has(doc, "<asset id=\"r7\" name=\"Card &lt;1&gt;\" start=\"0s\" duration=\"0s\""));
  EXPECT_TRUE(has(doc,
                  "<video ref=\"r7\" lane=\"2\" offset=\"8/5s\" start=\"0s\" duration=\"1s\" "
                  "name=\"Card &lt;1&gt;\">"));
  EXPECT_EQ(count(doc, "<asset "), 3u);
  checkDocument(doc, t);
}

// The clip's element goes, and its record with it, since that rides inside the element. The
// sequence still counts the clip's 25 frames, 1 s at 25 fps, so the timeline does not get shorter.
TEST(FcpxmlWrite, ClipWithoutItsSourceIsLeftOut) {
  engine::Timeline t = cut(25);
  t.clips = {clip("c1", "V1", "gone", 0, 25)};
  const std::string doc = write(project({}), t);
  EXPECT_FALSE(has(doc, "<asset"));
  EXPECT_FALSE(has(doc, "com.tulvo.clip"));
  EXPECT_TRUE(has(doc, "<sequence format=\"r1\" duration=\"1s\""));
}

TEST(FcpxmlWrite, LayerTransformAndBlend) {
  // Sets only what the cases vary; x, y, rotation and crop keep the layer's defaults.
  const auto layer = [](double scale, std::string blend, double opacity) {
    engine::Layer l;
    l.scale = scale;
    l.blend = std::move(blend);
    l.opacity = opacity;
    return l;
  };
  // The minus signs on the zeros come from the change of sign for y and rotation: -(100 * 0) is
  // negative zero, which prints with its sign. Blend normal writes no blend element at all, while
  // an unknown name loses only its mode and keeps its opacity.
  const struct {
    engine::Layer layer;
    std::vector<std::string> want, not_;
  } cases[] = {
      {layer(1.5, "", 1),
       {"<adjust-transform position=\"0.0000 -0.0000\" scale=\"1.5000 1.5000\" "
        "rotation=\"-0.0000\"/>"},
       {"adjust-blend"}},
      {layer(1, "normal", 1), {}, {"adjust-blend", "adjust-transform"}},
      {layer(1, "multiply", 1),
       {"<adjust-blend amount=\"1.0000\" mode=\"4\"/>"},
       {"adjust-transform"}},
      {layer(1, "no_such_blend", 0.5), {"<adjust-blend amount=\"0.5000\"/>"}, {"mode="}},
  };
  for (const auto& c : cases) {
    engine::Timeline t = cut(25);
    auto cl = clip("c1", "V1", "s1", 0, 25);
    cl.layer = c.layer;
    t.clips = {cl};
    const std::string doc = write(project({{"s1", source("s1", 5000, 25)}}), t);
    for (const auto& w : c.want) EXPECT_TRUE(has(doc, w)) << doc;
    for (const auto& w : c.not_) EXPECT_FALSE(has(doc, w)) << w << "\n" << doc;
  }
}

// Position takes the frames of both channels, 0, 5 and 10. The only y key holds 0.25 throughout,
// and x is halfway at frame 5: 0.25 * 177.7778 = 44.4444. Key times count from the in point,
// 100/25 = 4 s. The layer's fixed placement is the default, so the transform has no attributes.
TEST(FcpxmlWrite, KeyedPlacementWritesKeyframes) {
  engine::Timeline t = cut(25);
  auto cl = clip("c1", "V1", "s1", 0, 50, 100);
  cl.layer = engine::Layer{.opacity = 1, .scale = 1};
  cl.anim["x"] = {{.f = 0, .v = 0}, {.f = 10, .v = 0.5}};
  cl.anim["y"] = {{.f = 5, .v = 0.25}};
  cl.anim["opacity"] = {{.f = 0, .v = 0}, {.f = 25, .v = 1}};
  t.clips = {cl};
  const std::string doc = write(project({{"s1", source("s1", 5000, 25)}}), t);
  EXPECT_TRUE(has(doc,
                  "              <adjust-transform>\n"
                  "              <param name=\"position\">\n"
                  "                <keyframeAnimation>\n"
                  "                  <keyframe time=\"4s\" value=\"0.0000 -25.0000\"/>\n"
                  "                  <keyframe time=\"21/5s\" value=\"44.4444 -25.0000\"/>\n"
                  "                  <keyframe time=\"22/5s\" value=\"88.8889 -25.0000\"/>\n"
                  "                </keyframeAnimation>\n"
                  "              </param>\n"
                  "              </adjust-transform>\n"))
      << doc;
  // The fixed opacity of 1 stays as the attribute beside the keys. The key at frame 25 lies at
  // (100 + 25)/25 = 5 s.
  EXPECT_TRUE(has(doc, "<adjust-blend amount=\"1.0000\">\n              <param name=\"amount\">"));
  EXPECT_TRUE(has(doc, "<keyframe time=\"5s\" value=\"1.0000\"/>"));
  checkDocument(doc, t);
}

TEST(FcpxmlWrite, Retimes) {
  const auto retimed = [](double speed, bool freeze) {
    auto c = clip("c1", "V1", "s1", 0, 50, 100);
    c.speed = speed;
    c.freeze = freeze;
    return c;
  };
  // The 50 frames run from local 4 s to 6 s. At speed 2 the media goes from 4 s to 8 s in that
  // time, and frozen it stays at 4 s. Speed 1 needs no map, so an empty want means that none may
  // be written.
  const struct {
    engine::Clip c;
    std::string want;
  } cases[] = {
      {retimed(2, false),
       "start=\"4s\" duration=\"2s\" name=\"Source s1\" srcEnable=\"video\">\n"
       "              <timeMap>\n"
       "                <timept time=\"4s\" value=\"4s\" interp=\"linear\"/>\n"
       "                <timept time=\"6s\" value=\"8s\" interp=\"linear\"/>\n"
       "              </timeMap>\n"},
      {retimed(0, true),
       "start=\"4s\" duration=\"2s\" name=\"Source s1\" srcEnable=\"video\">\n"
       "              <timeMap>\n"
       "                <timept time=\"4s\" value=\"4s\" interp=\"linear\"/>\n"
       "                <timept time=\"6s\" value=\"4s\" interp=\"linear\"/>\n"
       "              </timeMap>\n"},
      {retimed(1, false), ""},
  };
  for (const auto& c : cases) {
    engine::Timeline t = cut(25);
    t.clips = {c.c};
    const std::string doc = write(project({{"s1", source("s1", 5000, 25)}}), t);
    if (c.want.empty())
      EXPECT_FALSE(has(doc, "timeMap"));
    else
      EXPECT_TRUE(has(doc, c.want)) << doc;
  }
  // A ramp: a point every 12 frames and at each key inside the clip.
  auto ramp = clip("c1", "V1", "s1", 0, 30, 0);
  // Both keys have speed 1, so media time equals local time, 18/25 at the second key. The clip
  // still gets a map: having speed keys is enough.
  ramp.anim["speed"] = {{.f = 0, .v = 1}, {.f = 18, .v = 1}};
  engine::Timeline t = cut(25);
  t.clips = {ramp};
  const std::string doc = write(project({{"s1", source("s1", 5000, 25)}}), t);
  EXPECT_EQ(count(doc, "<timept "), 5u) << doc;  // 0, 12, 18, 24, 30
  EXPECT_TRUE(has(doc, "<timept time=\"18/25s\" value=\"18/25s\""));
}

// A retimed clip's start counts in its local time and its map turns that
// into media time over all the element plays, dissolve handles included:
// the frames below are worked out by hand from the speed (in 1000, at 24).
TEST(FcpxmlWrite, RetimedClipsMapTheirLocalTimeOverTheirHandles) {
  using Point = std::pair<int64_t, int64_t>;  // (time, value) in frames
  const auto ramp = [] {
    engine::Clip c;
    c.anim["speed"] = {{.f = 0, .v = 1}, {.f = 24, .v = 2}};
    return c;
  };
  // start is the element's start and points its map, as local and media frames. With handles the
  // two dissolves of 10 add 5 frames at each end, so the element lasts 58 frames and begins at 43.
  // At speed 2 it then starts at 1000 - 2 * 5 = 990 and covers 116 frames of media, up to 1106.
  const struct {
    const char* what;
    double speed;
    bool freeze;
    bool ramped;
    bool handles;
    int64_t start;
    std::vector<Point> points;
  } cases[] = {
      // Its head shows 990..1000 and its tail 1096..1106.
      {"speed 2", 2, false, false, true, 990, {{990, 990}, {1048, 1106}}},
      {"speed 2", 2, false, false, false, 1000, {{1000, 1000}, {1048, 1096}}},
      // The head starts at 997.5, shown as 998; the points lie a frame
      // out, where the media time is whole.
      {"speed 0.5", 0.5, false, false, true, 998, {{997, 997}, {1057, 1027}}},
      {"speed 0.5", 0.5, false, false, false, 1000, {{1000, 1000}, {1048, 1024}}},
      // Backwards its first frame shows 1047, its head 1052 down.
      {"backwards", -1, false, false, true, 1052, {{1052, 1052}, {1110, 994}}},
      {"backwards", -1, false, false, false, 1047, {{1047, 1047}, {1095, 999}}},
      {"frozen", 0, true, false, true, 1000, {{1000, 1000}, {1058, 1000}}},
      {"frozen", 0, true, false, false, 1000, {{1000, 1000}, {1048, 1000}}},
      // Speed 1 rising to 2 by frame 24: 15 frames by 12, 36 by 24, 2 a
      // frame after; its head holds the first frame, as the engine shows it.
      {"ramp",
       0,
       false,
       true,
       true,
       1000,
       {{1000, 1000},
        {1005, 1000},
        {1017, 1015},
        {1029, 1036},
        {1041, 1060},
        {1053, 1084},
        {1058, 1094}}},
      {"ramp",
       0,
       false,
       true,
       false,
       1000,
       {{1000, 1000}, {1012, 1015}, {1024, 1036}, {1036, 1060}, {1048, 1084}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.handles ? " with handles" : ""));
    engine::Timeline t = cut(24);
    auto b = c.ramped ? ramp() : engine::Clip{};
    // b meets both neighbours exactly, at 48 and 96, so a dissolve can be laid on either cut.
    b.id = "b", b.track = "V1", b.src = "s1", b.at = 48, b.len = 48, b.in = 1000;
    b.speed = c.speed;
    b.freeze = c.freeze;
    auto after = clip("c", "V1", "s1", 96, 48, 3000);
    if (c.handles) b.dissolve = after.dissolve = 10;
    t.clips = {clip("a", "V1", "s1", 0, 48, 2000), b, after};
    const std::string doc = write(project({{"s1", source("s1", 5000, 24)}}), t);
    checkDocument(doc, t);

    pugi::xml_document x;
    ASSERT_TRUE(x.load_string(doc.c_str()));
    // b is the second clip element in both layouts, because the storyline and the lane pass each
    // write clips in order of start.
    const pugi::xml_node el = x.select_nodes("//asset-clip")[1].node();
    const int64_t head = c.handles ? 5 : 0;
    EXPECT_EQ(el.attribute("offset").value(), Rational(48 - head, 24));
    EXPECT_EQ(el.attribute("start").value(), Rational(c.start, 24));
    EXPECT_EQ(el.attribute("duration").value(), Rational(48 + 2 * head, 24));
    std::vector<Point> points;
    for (const auto& p : el.select_nodes("timeMap/timept")) {
      const auto [tn, td] = seconds(p.node().attribute("time").value());
      const auto [vn, vd] = seconds(p.node().attribute("value").value());
      // checkDocument reports any time off the frame grid, so in a passing run these divisions
      // leave no remainder.
      points.emplace_back(tn * 24 / td, vn * 24 / vd);
    }
    EXPECT_EQ(points, c.points);
    // The map reaches over all the element plays.
    ASSERT_FALSE(points.empty());
    // A point may lie just outside the element but not inside its ends: at speed 0.5 the map spans
    // 997 to 1057 for an element that plays 998 to 1056.
    EXPECT_LE(points.front().first, c.start);
    EXPECT_GE(points.back().first, c.start + 48 + 2 * head);

    // Read back, the clip starts at the cut on its own first frame.
    auto r = readFCPXML(doc);
    ASSERT_TRUE(r.ok());
    const auto got = std::find_if(r->Clips.begin(), r->Clips.end(), [](const Xclip& k) {
      return k.Video && k.whole && k.whole->id == "b";
    });
    ASSERT_NE(got, r->Clips.end());
    // lead is the part of the clip before its cut, and Len includes it: with handles At is 43,
    // lead 5 and Len 58, so 53 frames remain from the cut on, the tail among them.
    EXPECT_EQ(got->At + got->lead, 48);
    EXPECT_EQ(got->lead, head);
    EXPECT_EQ(got->Len - got->lead, 48 + head);
    // From plus lead gives in point 1000 at every speed, backwards and frozen included. From thus
    // counts the lead as one source frame for each timeline frame and does not scale it by the
    // speed.
    EXPECT_EQ(std::llround(got->From * 24) + got->lead, 1000);
    EXPECT_EQ(got->speed, c.speed);
    EXPECT_EQ(got->freeze, c.freeze);
    if (c.ramped) {
      // The ramp's keys count from the cut and begin at speed 1.25, the
      // first twelve frames' mean.
      const auto& keys = got->anim.at("speed");
      ASSERT_FALSE(keys.empty());
      EXPECT_EQ(keys.front().f, 0);
      EXPECT_NEAR(keys.front().v, 1.25, 1e-9);
      EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end(),
                                 [](const auto& l, const auto& k) { return l.f < k.f; }));
    }
  }
}

// A speed whose whole-frame points lie far apart, near the media's start:
// where such a point would fall before local time 0 or outside the media,
// the map ends at the element's own end.
TEST(FcpxmlWrite, ARetimeMapStaysInItsLocalTimeAndItsMedia) {
  // 0.37 is 37/100, so local and media time are both whole only every 100 frames. The element is
  // shorter than that: 48 frames plus a head and a tail of 12 make 72.
  const struct {
    const char* what;
    double speed;
    int64_t in;
  } cases[] = {{"slow", 0.37, 40}, {"backwards", -0.37, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Timeline t = cut(24);
    // In points this low leave little media before them: the slow clip's head reaches back from
    // 40, and the backwards clip plays down towards the source's first frame.
    auto b = clip("b", "V1", "s1", 48, 48, c.in);
    b.speed = c.speed;
    auto after = clip("c", "V1", "s1", 96, 48, 150);
    b.dissolve = after.dissolve = 24;
    t.clips = {clip("a", "V1", "s1", 0, 48, 100), b, after};
    const std::string doc = write(project({{"s1", source("s1", 200, 24)}}), t);
    checkDocument(doc, t);

    pugi::xml_document x;
    ASSERT_TRUE(x.load_string(doc.c_str()));
    const pugi::xml_node el = x.select_nodes("//asset-clip")[1].node();
    const auto points = el.select_nodes("timeMap/timept");
    ASSERT_EQ(points.size(), 2u);
    for (const auto& p : points) {
      const auto [tn, td] = seconds(p.node().attribute("time").value());
      const auto [vn, vd] = seconds(p.node().attribute("value").value());
      EXPECT_GE(tn, 0) << p.node().attribute("time").value();
      EXPECT_GE(vn, 0) << p.node().attribute("value").value();
      // The source has 200 frames, so no value may pass 200/24 s; multiplying crosswise keeps the
      // test in whole numbers.
      EXPECT_LE(vn * 24, 200 * vd) << p.node().attribute("value").value();
    }

    auto r = readFCPXML(doc);
    ASSERT_TRUE(r.ok());
    const auto got = std::find_if(r->Clips.begin(), r->Clips.end(), [](const Xclip& k) {
      return k.Video && k.whole && k.whole->id == "b";
    });
    ASSERT_NE(got, r->Clips.end());
    EXPECT_EQ(got->At + got->lead, 48);
    EXPECT_EQ(got->lead, 12);
    EXPECT_EQ(std::llround(got->From * 24) + got->lead, c.in);
    // Points on whole frames at the element's ends bring the speed back
    // near; the exact one rides in the clip's record.
    EXPECT_NEAR(got->speed, c.speed, 0.01);
    EXPECT_EQ(got->whole->speed, c.speed);
  }
}

// A file our writer made before counted its map 0 to the clip's length
// from the cut, whatever the element's start; it reads as it always
// meant: speed 2 from frame 1000 at the cut.
TEST(FcpxmlWrite, AnOldMapFromTheCutReadsTheSameSourceFrames) {
  engine::Clip b = clip("b", "V1", "s1", 48, 48, 1000);
  b.speed = 2;
  b.dissolve = 10;
  const std::string record = textfmt::Base64(jsonform::toJSON(b));
  // The second element begins at 43, five frames ahead of the cut, and starts at source frame 995,
  // while its map counts from 0 at source frame 1000. The map covers 96 source frames in 2 s, or
  // 48 timeline frames, hence speed 2. The reader must put frame 1000 at the cut and not at the
  // element's start.
  const std::string doc = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<fcpxml version="1.10"><resources>
  <format id="r1" frameDuration="1/24s" width="1920" height="1080"/>
  <asset id="r3" name="s1" start="0s" duration="5000/24s" hasVideo="1" hasAudio="0"><media-rep src="file:///m/s1.mov"/></asset>
</resources><library><event name="E"><project name="P"><sequence format="r1"><spine>
  <gap offset="0s" start="0s" duration="10s"><spine lane="1" offset="0s">
    <asset-clip ref="r3" offset="0s" start="2000/24s" duration="53/24s"/>
    <transition offset="43/24s" duration="10/24s"/>
    <asset-clip ref="r3" offset="43/24s" start="995/24s" duration="53/24s">
      <timeMap><timept time="0s" value="1000/24s"/><timept time="2s" value="1096/24s"/></timeMap>
      <metadata><md key="com.tulvo.clip" value="{}"/></metadata>
    </asset-clip>
  </spine></gap>
</spine></sequence></project></event></library></fcpxml>)",
                                      record);
  auto r = readFCPXML(doc);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->Clips.size(), 2u);
  const Xclip& got = r->Clips[1];
  EXPECT_EQ(got.At + got.lead, 48);
  EXPECT_EQ(std::llround(got.From * 24) + got.lead, 1000);
  EXPECT_EQ(got.speed, 2);
  EXPECT_TRUE(r->refused.empty());
}

// Another editor's retimed clip after a dissolve: its start and map in the
// format's local time, the cut mid-transition.
TEST(FcpxmlWrite, AnotherEditorsRetimeAfterADissolvePlaysFromItsCut) {
  // The transition runs from 8 s to 10 s, so the cut lies at 9 s, 24 frames into the second
  // element. That element starts at local 20 s and its map doubles local time. It carries no
  // record of ours, so the speed can come only from the map.
  auto r = readFCPXML(R"(<fcpxml version="1.10"><resources>
  <format id="r1" frameDuration="1/24s" width="1920" height="1080"/>
  <asset id="r2" name="Take" hasVideo="1" src="file:///m/take.mov"/>
</resources><library><project name="P"><sequence format="r1"><spine>
  <asset-clip ref="r2" offset="0s" start="0s" duration="10s" name="one"/>
  <transition offset="8s" duration="2s"/>
  <asset-clip ref="r2" offset="8s" start="20s" duration="10s" name="two">
    <timeMap><timept time="0s" value="0s"/><timept time="100s" value="200s"/></timeMap>
  </asset-clip>
</spine></sequence></project></library></fcpxml>)");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->Clips.size(), 2u);
  const Xclip& two = r->Clips[1];
  // At is the element's own start, 8 s or frame 192; the cut follows lead frames later, at 216.
  EXPECT_EQ(two.At, 192);
  EXPECT_EQ(two.lead, 24);
  EXPECT_EQ(two.speed, 2);
  // The cut at local 21 s shows media 42 s.
  EXPECT_EQ(std::llround(two.From * 24) + two.lead, 42 * 24);
}

// At 25 fps frame 10 is 2/5 s and 40 frames are 8/5 s. In the document the layer is a title
// element, so the reader has to tell it from real text: title must stay empty. The element itself
// shows nothing of the grade, which comes back through the record.
TEST(FcpxmlWrite, AnAdjustmentLayerStandsInItsPlaceAndReadsBack) {
  engine::Timeline t = cut(25);
  engine::Clip layer = clip("adj", "V2", "", 10, 40, 0);
  layer.adjustment = true;
  layer.grade = engine::Grade{.exposure = 0.5};
  t.clips = {clip("a", "V1", "s1", 0, 50, 0), layer};
  const std::string doc = write(project({{"s1", source("s1", 5000, 25)}}), t);
  checkDocument(doc, t);
  EXPECT_TRUE(has(doc, "name=\"Adjustment Layer\" uid=\"com.tulvo.adjustment\"/>")) << doc;
  EXPECT_TRUE(has(doc,
                  "lane=\"2\" offset=\"2/5s\" start=\"0s\" duration=\"8/5s\" "
                  "name=\"Adjustment layer\">"))
      << doc;
  auto r = readFCPXML(doc);
  ASSERT_TRUE(r.ok());
  const auto got =
      std::find_if(r->Clips.begin(), r->Clips.end(), [](const Xclip& c) { return c.adjustment; });
  ASSERT_NE(got, r->Clips.end());
  EXPECT_EQ(got->At, 10);
  EXPECT_EQ(got->Len, 40);
  EXPECT_EQ(got->Track, 2);
  EXPECT_TRUE(got->title.empty());
  ASSERT_TRUE(got->whole);
  EXPECT_EQ(*got->whole, layer);
  EXPECT_TRUE(r->refused.empty());
}

TEST(FcpxmlWrite, Titles) {
  // All cases share size 0.1 and y 0.25; on a frame 1080 high that is a font size of 108 and a
  // position 270 above the centre.
  const auto titled = [](double x, std::string text, std::string font) {
    auto c = clip("t1", "V2", "", 0, 50, 0);
    engine::Title ti;
    ti.text = std::move(text);
    ti.size = 0.1;
    ti.x = x;
    ti.y = 0.25;
    ti.color = "#ff8000";
    ti.font = std::move(font);
    c.title = ti;
    return c;
  };
  const std::string fifty = "One two three four five six seven eight nine ten!";
  ASSERT_EQ(fifty.size(), 49u);
  // x 0 means centred and 0.75 lies 480 to the right of the centre. Colour channels become
  // fractions of 255, so hex 80, which is 128, prints as 0.502. In the last case the text has 51
  // characters: the name is cut to 40 and an ellipsis, while the text stays whole, its line feed
  // written as a character reference.
  const struct {
    engine::Clip c;
    std::vector<std::string> want;
  } cases[] = {
      {titled(0, "Hi", ""),
       {"value=\"0.0 270.0\"",
        "<title ref=\"r2\" lane=\"2\" offset=\"0s\" "
        "start=\"3600s\" duration=\"2s\" name=\"Hi\">"}},
      {titled(0.75, "Hi & bye", "inter-bold"),
       {"value=\"480.0 270.0\"", "name=\"Hi &amp; bye\"",
        "<text-style font=\"" + FontFamily("inter-bold", false) + "\" fontFace=\"" +
            FontStyle("inter-bold", false) +
            "\" fontSize=\"108\" fontColor=\"1.000 0.502 0.000 1\" bold=\"0\" "
            "alignment=\"center\"/>"}},
      {titled(0.5, fifty + "\n" + "x", ""),
       {"name=\"" + fifty.substr(0, 40) + "…\"",
        "<text-style ref=\"tst1\">" + fifty + "&#xA;x</text-style>"}},
  };
  for (const auto& c : cases) {
    engine::Timeline t = cut(25);
    t.clips = {c.c};
    const std::string doc = write(project({}), t);
    for (const auto& w : c.want) EXPECT_TRUE(has(doc, w)) << w << "\n" << doc;
    // A title has no source, so it is written from an empty project without declaring an asset.
    EXPECT_FALSE(has(doc, "<asset"));
    checkDocument(doc, t);
  }
}

TEST(FcpxmlWrite, MarkersAndAWholeTimelineHoldTogether) {
  engine::Timeline t = cut(23.976);
  // An hour at 23.976, rounded to a whole frame. The start goes into tcStart alone; markers and
  // offsets still count from 0, as the marker at frame 10 shows with 10 * 1001/24000 = 1001/2400
  // s.
  t.start = 86314;
  t.name = "Cut \"final\" <b>";
  t.tracks.push_back({.id = "A2", .kind = "audio", .name = "Music"});
  // Lengths 0 and 1 both come out as one frame, and 12 as 12 * 1001/24000 = 1001/2000 s.
  t.markers = {{.id = "m1", .at = 10, .len = 0, .name = "Look & see", .note = "a\nb"},
               {.id = "m2", .at = 20, .len = 1, .name = "One"},
               {.id = "m3", .at = 30, .len = 12, .name = "Span"}};
  auto b = clip("b", "V1", "s2", 100, 100);
  // Laid evenly over the cut at 100, these 10 frames begin at 95: 95 * 1001/24000 is 19019/4800 s.
  b.dissolve = 10;
  auto music = clip("m", "A2", "s2", 0, 200);
  music.pan = -0.5;
  auto tl = clip("t", "V2", "", 5, 40, 0);
  // Size 0.05 of 1080 is 54, from which the expected numbers follow: kerning 0.1 * 54 = 5.40,
  // stroke 0.02 * 54 = 1.08 and line spacing 0.2 * 54 = 10.80. The shadow's 0.54 prints as 0.5.
  // Without colours of their own, stroke and shadow are black.
  tl.title = engine::Title{.text = "It's <here>",
                           .size = 0.05,
                           .y = 0.9,
                           .color = "#ffffff",
                           .tracking = 0.1,
                           .leading = 1.2,
                           .stroke = 0.02,
                           .shadow = 0.1};
  // The alignment is a free string in the record, so the writer has to escape it like any other
  // text.
  tl.title->align = "<left>";
  auto slow = clip("s", "V2", "s1", 60, 30);
  slow.speed = 0.5;
  // The side crop is measured against the frame's height: 0.1 * 1920 / 1080 * 100 is 17.778.
  // Opacity and blend mode share one element.
  slow.layer = engine::Layer{.opacity = 0.8, .blend = "screen", .scale = 1, .crop_l = 0.1};
  t.clips = {clip("a", "V1", "s1", 0, 100), b, tl, slow, music};
  const std::string doc =
      write(project({{"s1", source("s1", 5000, 23.976)}, {"s2", source("s2", 5000, 23.976)}}), t);
  EXPECT_TRUE(has(doc,
                  "<marker start=\"1001/2400s\" duration=\"1001/24000s\" "
                  "value=\"Look &amp; see\" note=\"a&#xA;b\"/>"));
  EXPECT_TRUE(has(doc, "<marker start=\"1001/1200s\" duration=\"1001/24000s\" value=\"One\""));
  EXPECT_TRUE(has(doc, "<marker start=\"1001/800s\" duration=\"1001/2000s\" value=\"Span\""));
  EXPECT_TRUE(has(doc,
                  "<transition name=\"Cross Dissolve\" offset=\"19019/4800s\" "
                  "duration=\"1001/2400s\"/>"))
      << doc;
  EXPECT_TRUE(has(doc, "alignment=\"&lt;left&gt;\""));
  EXPECT_TRUE(has(doc, "<adjust-panner mode=\"stereo\" amount=\"-50.0\"/>"));
  EXPECT_TRUE(has(doc,
                  " kerning=\"5.40\" strokeColor=\"0.000 0.000 0.000 1\" strokeWidth=\"1.08\" "
                  "shadowColor=\"0.000 0.000 0.000 1\" shadowOffset=\"0.5 315\" "
                  "lineSpacing=\"10.80\"/>"));
  EXPECT_TRUE(has(doc, "<adjust-crop mode=\"trim\"><trim-rect left=\"17.778\""));
  EXPECT_TRUE(has(doc, "<adjust-blend amount=\"0.8000\" mode=\"10\"/>"));
  checkDocument(doc, t);
}

}  // namespace
}  // namespace tulvo::interchange
