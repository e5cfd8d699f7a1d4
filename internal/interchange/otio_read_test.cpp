/*
 * Builds OTIO documents as JSON with small helpers, runs them through ReadOTIO and compares clips,
 * markers and refusals with frames worked out by hand. doc() wraps tracks in a timeline starting
 * at 3600 s and 24 fps, so one second is 24 frames unless a test changes or removes that start.
 * Tests take a helper's JSON and alter single keys to reach one rule at a time. Expected lists are
 * in reading order: track by track, and item by item within a track.
 */
#include "internal/interchange/otio_read.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/interchange/fcpxml_time.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::interchange {
namespace {

using nlohmann::json;

// The value counts units of the rate, so rt(12) is half a second at 24.
json rt(double value, double rate = 24) {
  return {{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", rate}, {"value", value}};
}
// Start and duration are in frames, unlike the arguments of gap() and clip(), which are in
// seconds.
json tr(double start, double duration, double rate = 24) {
  return {{"start_time", rt(start, rate)}, {"duration", rt(duration, rate)}};
}
json gap(double seconds) {
  return {{"OTIO_SCHEMA", "Gap.1"}, {"source_range", tr(0, seconds * 24)}};
}
// from is the in point in the source; the place on the timeline follows from the items before it.
// The media has no available_range, so From stays equal to from.
json clip(std::string name, double from, double seconds) {
  return {{"OTIO_SCHEMA", "Clip.2"},
          {"name", name},
          {"source_range", tr(from * 24, seconds * 24)},
          {"media_reference",
           {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", "file:///m/" + name + ".mov"}}}};
}
json track(json children, std::string kind = "Video") {
  return {{"OTIO_SCHEMA", "Track.1"}, {"kind", kind}, {"children", std::move(children)}};
}
json stack(json tracks) { return {{"OTIO_SCHEMA", "Stack.1"}, {"children", std::move(tracks)}}; }
// 86400 frames at 24 are 3600 s. This start also fixes the rate, ahead of what the clips say.
json doc(json tracks) {
  return {{"OTIO_SCHEMA", "Timeline.1"},
          {"name", "Cut"},
          {"global_start_time", rt(86400)},
          {"tracks", stack(std::move(tracks))}};
}

// A failed read is reported and yields an empty timeline, so the caller's size check fails next
// instead of a missing value being used.
Xtimeline read(const json& d) {
  auto x = ReadOTIO(d.dump());
  EXPECT_TRUE(x.ok()) << (x.ok() ? "" : x.error().message());
  return x.ok() ? *x : Xtimeline{};
}

// Equality by member lets a test compare a whole list of clips at once.
struct Placed {
  std::string name;
  int64_t at, len;
  bool operator==(const Placed&) const = default;
};
std::vector<Placed> placed(const Xtimeline& x) {
  std::vector<Placed> out;
  for (const auto& c : x.Clips) out.push_back({c.Name, c.At, c.Len});
  return out;
}

// The gap of 1 s puts the clip at frame 24; its 2 s make 48 frames, while From stays in seconds.
TEST(ReadOTIO, PlacesClipsAfterGapsInSeconds) {
  const Xtimeline x = read(doc({track({gap(1), clip("a", 10, 2)})}));
  EXPECT_EQ(x.Name, "Cut");
  EXPECT_EQ(x.Fps, 24);
  EXPECT_TRUE(x.hasStart);
  EXPECT_EQ(x.start, 3600);
  ASSERT_EQ(x.Clips.size(), 1u);
  const Xclip& c = x.Clips[0];
  EXPECT_EQ(c.At, 24);
  EXPECT_EQ(c.Len, 48);
  EXPECT_EQ(c.From, 10);
  EXPECT_EQ(c.Path, "/m/a.mov");
  EXPECT_TRUE(c.Video);
  EXPECT_EQ(c.Track, 1);
  EXPECT_FALSE(x.fromZero);
}

TEST(ReadOTIO, NtscRatesCountTheirExactRatio) {
  // Ten hours in, a rate taken at its decimal is a frame short.
  for (const auto& [rate, frames] :
       {std::pair{24000.0 / 1001, 864000}, std::pair{30000.0 / 1001, 1080000}}) {
    SCOPED_TRACE(frames);
    // Both counts last 36036 s. At 29.97 instead of 30000/1001 the second would come to 1079998.92
    // and round to 1079999.
    json late = {{"OTIO_SCHEMA", "Gap.1"}, {"source_range", tr(0, frames, rate)}};
    json c = clip("a", 0, 1);
    c["source_range"] = tr(frames, 24, rate);
    json d = doc({track({late, c})});
    // Without this the 24 that doc() gives would be the timeline's rate.
    d["global_start_time"] = rt(frames, rate);
    const Xtimeline x = read(d);
    ASSERT_EQ(x.Clips.size(), 1u);
    EXPECT_EQ(x.Clips[0].At, frames);
    // From is in seconds, so it is turned back into frames at the rate the reader settled on.
    int64_t in = 0;
    ASSERT_TRUE(FXFrames(x.Clips[0].From, x.Fps, in));
    EXPECT_EQ(in, frames);
  }
}

TEST(ReadOTIO, FromCountsFromTheMediaStart) {
  json c = clip("a", 110, 2);
  // The media starts at 100 s, so an in point of 110 s is 10 s into the file.
  c["media_reference"]["available_range"] = tr(100 * 24, 1000 * 24);
  const Xtimeline x = read(doc({track({c})}));
  ASSERT_EQ(x.Clips.size(), 1u);
  EXPECT_EQ(x.Clips[0].From, 10);
  EXPECT_TRUE(x.fromZero);
}

TEST(ReadOTIO, TransitionsRightBeforeAClipAreItsDissolve) {
  const json t = {{"OTIO_SCHEMA", "Transition.1"}, {"in_offset", rt(12)}, {"out_offset", rt(12)}};
  // The first transition gives b 12 + 12 = 24 frames. The second runs into a gap, so c, which
  // follows the gap, gets nothing.
  const Xtimeline x =
      read(doc({track({clip("a", 0, 2), t, clip("b", 0, 2), t, gap(1), clip("c", 0, 2)})}));
  ASSERT_EQ(x.Clips.size(), 3u);
  EXPECT_EQ(x.Clips[0].Dissolve, 0);
  EXPECT_EQ(x.Clips[1].Dissolve, 24);
  EXPECT_EQ(x.Clips[2].Dissolve, 0);
}

TEST(ReadOTIO, TransitionsKeepTheirCutAndThoseNoClipTakesAreNamed) {
  auto t = [](std::string name, double in, double out) {
    return json{{"OTIO_SCHEMA", "Transition.1"},
                {"name", name},
                {"in_offset", rt(in)},
                {"out_offset", rt(out)}};
  };
  // One transition for each way of failing, in track order, and a lopsided one that is taken: 6 +
  // 18 = 24 frames, though half of that is 12 and not 6, which earns the note.
  const Xtimeline x = read(doc({track({t("first", 6, 6), clip("a", 0, 2), t("lopsided", 6, 18),
                                       clip("b", 0, 2), t("into gap", 12, 12), gap(1),
                                       t("from gap", 12, 12), clip("c", 0, 2), t("last", 6, 6)})}));
  ASSERT_EQ(x.Clips.size(), 3u);
  EXPECT_EQ(x.Clips[1].At, 48);  // the cut, not the transition's start
  EXPECT_EQ(x.Clips[1].Dissolve, 24);
  EXPECT_EQ(x.Clips[2].Dissolve, 0);
  EXPECT_EQ(x.refused,
            (std::vector<Xrefused>{
                {"first", std::string(kTransitionAtStart)},
                {"b", "its dissolve of 6 frames before the cut and 18 after is centred on the cut",
                 Left::note},
                {"into gap", std::string(kTransitionIntoGap)},
                {"from gap", std::string(kTransitionFromGap)},
                {"last", std::string(kTransitionAtEnd)},
            }));
}

TEST(ReadOTIO, AStackBesideTheTracksAndUnknownItemsAreReadOrNamed) {
  // The unknown item has a range of 24 frames, which is why c lands on 48 and not on 24.
  const json odd = {{"OTIO_SCHEMA", "Widget.3"}, {"name", "widget"}, {"source_range", tr(0, 24)}};
  json c = clip("c", 0, 1);
  c["effects"] = {{{"OTIO_SCHEMA", "Effect.1"}, {"effect_name", "Glow"}}};
  // b runs from 0 to 1 s and ends just where the window opens, so it is dropped. The sound runs
  // from 0 to 2 s, and its second half lands at frame 0.
  json inner = stack({track({clip("b", 5, 1)}), track({clip("s", 0, 2)}, "Audio")});
  inner["source_range"] = tr(24, 24);  // its window: its second second
  const Xtimeline x =
      read(doc({track({clip("a", 0, 1), odd, c}), inner, {{"OTIO_SCHEMA", "Thing.1"}}}));
  EXPECT_EQ(placed(x), (std::vector<Placed>{{"a", 0, 24}, {"c", 48, 24}, {"s", 0, 24}}));
  EXPECT_EQ(x.refused,
            (std::vector<Xrefused>{
                {"widget", "it is an item of kind Widget, which this reader does not know"},
                {"c", "its effect Glow is not read"},
                {"Thing", "it is an item of kind Thing, which this reader does not know"},
            }));
}

TEST(ReadOTIO, SpeedAndFreezeEffects) {
  auto warped = [](double scalar) {
    json c = clip("a", 0, 1);
    c["effects"] = {{{"OTIO_SCHEMA", "LinearTimeWarp.1"}, {"time_scalar", scalar}}};
    return c;
  };
  json frozen = clip("f", 0, 1);
  // The unknown Blur beside it must not undo the freeze.
  frozen["effects"] = {{{"OTIO_SCHEMA", "FreezeFrame.1"}},
                       {{"OTIO_SCHEMA", "Effect.1"}, {"effect_name", "Blur"}}};
  const Xtimeline x = read(doc({track({warped(2), warped(1), warped(0), warped(-1), frozen})}));
  ASSERT_EQ(x.Clips.size(), 5u);
  EXPECT_EQ(x.Clips[0].speed, 2);
  EXPECT_FALSE(x.Clips[0].freeze);
  // A scalar of 1 is no change and leaves the speed unset at 0.
  EXPECT_EQ(x.Clips[1].speed, 0);
  EXPECT_FALSE(x.Clips[1].freeze);
  EXPECT_TRUE(x.Clips[2].freeze);
  EXPECT_EQ(x.Clips[3].speed, -1);
  EXPECT_TRUE(x.Clips[4].freeze);
}

TEST(ReadOTIO, TheActiveReferenceElseTheSingleOne) {
  json c = clip("a", 0, 1);
  c["media_references"] = {
      {"HIGH", {{"OTIO_SCHEMA", "ExternalReference.1"}, {"target_url", "file:///m/high.mov"}}}};
  c["active_media_reference_key"] = "HIGH";
  json d = c;
  // No entry has the key "LOW", so this clip falls back on its single reference.
  d["active_media_reference_key"] = "LOW";
  const Xtimeline x = read(doc({track({c, d})}));
  ASSERT_EQ(x.Clips.size(), 2u);
  EXPECT_EQ(x.Clips[0].Path, "/m/high.mov");
  EXPECT_EQ(x.Clips[1].Path, "/m/a.mov");
}

TEST(ReadOTIO, DisabledAndRangelessClips) {
  json off = clip("off", 0, 1);
  off["enabled"] = false;
  json bare = {{"OTIO_SCHEMA", "Clip.1"}, {"name", "bare"}};
  json odd = {{"OTIO_SCHEMA", "SomethingElse.1"}, {"source_range", tr(0, 240)}};
  const Xtimeline x = read(doc({track({off, bare, odd, clip("b", 0, 1)})}));
  // The unknown item still takes its time, and is named.
  EXPECT_EQ(placed(x), (std::vector<Placed>{{"b", 264, 24}}));
  ASSERT_EQ(x.refused.size(), 1u);
  EXPECT_EQ(x.refused[0].name, "SomethingElse");
}

TEST(ReadOTIO, NestedStacksLayTheirWindow) {
  // In the stack's own time early covers 0 to 4 s, mid 4 to 6 and late 6 to 10. The window of 5 to
  // 8 s drops early, keeps the last second of mid and the first two of late, and lets 3 s of sound
  // and 1 s of over through.
  json inner = stack({track({clip("early", 0, 4), clip("mid", 0, 2), clip("late", 0, 4)}),
                      track({clip("sound", 0, 10)}, "Audio"), track({clip("over", 0, 6)})});
  inner["source_range"] = tr(5 * 24, 3 * 24);
  const Xtimeline x = read(doc({track({gap(2), inner, clip("after", 0, 1)})}));
  // Material 5 to 8 s of the stack at 2 to 5 s of the timeline.
  EXPECT_EQ(placed(x), (std::vector<Placed>{{"mid", 48, 24},
                                            {"late", 72, 48},
                                            {"sound", 48, 72},
                                            {"over", 48, 24},
                                            {"after", 120, 24}}));
  EXPECT_EQ(x.Clips[0].From, 1);  // cut at the window's start
  EXPECT_EQ(x.Clips[0].Track, 1);
  EXPECT_FALSE(x.Clips[2].Video);
  EXPECT_EQ(x.Clips[2].Track, 1);
  // The second picture track of the stack goes one above the track that holds it; the sound track
  // between them does not count.
  EXPECT_EQ(x.Clips[3].Track, 2);
}

TEST(ReadOTIO, StackSpanIsItsLongestTrack) {
  OTIOItem s;
  s.children.resize(2);
  auto item = [](const char* schema, double seconds) {
    OTIOItem i;
    i.OTIO_SCHEMA = schema;
    i.source_range = otioTR{.duration = otioRT{.rate = 24, .value = seconds * 24}};
    return i;
  };
  s.children[0].children = {item("Clip.1", 2), item("Gap.1", 3)};
  OTIOItem nested;
  nested.OTIO_SCHEMA = "Stack.1";
  nested.children.resize(1);
  nested.children[0].children = {item("Clip.1", 7)};
  // The nested stack has no range, so its 7 s come from its track: 1 + 7 = 8 against 2 + 3 = 5 for
  // the first.
  s.children[1].children = {item("Clip.1", 1), nested};
  EXPECT_EQ(OTIOSpan(s), 8);
  EXPECT_EQ(OTIOSpan(OTIOItem{}), 0);
}

TEST(ReadOTIO, MarkersOfClipsAndTracks) {
  auto marked = [](json c, std::string name, double at, std::string color) {
    c["markers"].push_back(
        {{"name", name}, {"color", color}, {"comment", "n"}, {"marked_range", tr(at * 24, 24)}});
    return c;
  };
  json own = marked(clip("own", 10, 1), "own", 10.5, "RED");
  // A record with a single key is enough to make the clip one of ours.
  own["metadata"] = {{"tulvo", {{"speed", 0}}}};
  json v1 = track({marked(clip("a", 10, 1), "a", 10.5, "RED"), own});
  // own2 is our clip above picture track 1, so its marker is not read, while that of b, a clip
  // without our record, is read from the same track.
  json v2 = track({marked(clip("b", 0, 1), "b", 0.5, "Blue"), marked(own, "own2", 10.5, "RED")});
  json a1 = track({marked(clip("s", 0, 1), "sound", 0.5, "RED")}, "Audio");
  // A clip's marker on a sound track is left out, but the track's own marker is read, at 48 frames
  // into the timeline.
  a1["markers"] = {{{"name", "track"}, {"marked_range", tr(48, 0)}}};
  const Xtimeline x = read(doc({v1, v2, a1}));
  std::vector<std::pair<std::string, int64_t>> got;
  for (const auto& m : x.markers) got.emplace_back(m.name + " " + m.color, m.at);
  // Clip markers are in source time: 10.5 s in a clip from 10 s is half a second in, frame 12 for
  // a at 0 and frame 36 for own at 1 s.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int64_t>>{
                     {"a red", 12}, {"own red", 36}, {"b blue", 12}, {"track ", 48}}));
  EXPECT_EQ(x.markers[0].note, "n");
}

TEST(ReadOTIO, MarkersKeepTheirLengthOurColourAndTheTimelinesOwn) {
  json c = clip("a", 0, 2);
  // The clip starts at 0 in both source and timeline, so marked frames are timeline frames.
  c["markers"] = {{{"name", "long"}, {"color", "GREEN"}, {"marked_range", tr(2, 12)}},
                  {{"name", "plain"},
                   {"color", "RED"},
                   {"marked_range", tr(30, 1)},
                   {"metadata", {{"tulvo", {{"color", ""}}}}}}};
  json d = doc({track({c})});
  // These belong to the timeline's stack and come after the markers of the clips, though frame
  // order is not what decides it.
  d["tracks"]["markers"] = {{{"name", "whole"}, {"color", "BLUE"}, {"marked_range", tr(40, 6)}}};
  const Xtimeline x = read(d);
  ASSERT_EQ(x.markers.size(), 3u);
  EXPECT_EQ(x.markers[0], (engine::Marker{.at = 2, .len = 12, .name = "long", .color = "green"}));
  // One frame long in the file reads as length 0, and our empty colour overrides the red.
  EXPECT_EQ(x.markers[1], (engine::Marker{.at = 30, .name = "plain"}));
  EXPECT_EQ(x.markers[2], (engine::Marker{.at = 40, .len = 6, .name = "whole", .color = "blue"}));
}

TEST(ReadOTIO, RateFromTheFirstDurationWithoutAStart) {
  for (auto [rate, want] :
       std::vector<std::pair<double, double>>{{29.97003, 29.97}, {23.99, 23.976}, {12.5, 12.5}}) {
    // A gap of rate units at that same rate lasts 1 s, so the clip's frame is the rate rounded: 30
    // for 29.97. The gap comes first and decides the rate, ahead of the clip's 24.
    json d = doc({track(
        {{{"OTIO_SCHEMA", "Gap.1"}, {"source_range", tr(0, rate, rate)}}, clip("a", 0, 1)})});
    // The start would otherwise set 24 before the items are looked at.
    d.erase("global_start_time");
    const Xtimeline x = read(d);
    EXPECT_EQ(x.Fps, want) << rate;
    EXPECT_FALSE(x.hasStart);
    ASSERT_EQ(x.Clips.size(), 1u);
    EXPECT_EQ(x.Clips[0].At, textfmt::Round(want));
  }
}

TEST(ReadOTIO, TitlesFromGenerators) {
  auto gen = [](std::string name, json params) {
    return json{
        {"OTIO_SCHEMA", "Clip.2"},
        {"name", name},
        {"source_range", tr(0, 24)},
        {"media_reference", {{"OTIO_SCHEMA", "GeneratorReference.1"}, {"parameters", params}}}};
  };
  // The empty text falls back on the clip's name. The last clip lies beside the tracks, where only
  // tracks and stacks are read, so it adds no fifth clip.
  const Xtimeline x =
      read(doc({track({gen("Named", json::object()), gen("Named", {{"text", "Said"}}),
                       gen("Named", {{"text", ""}})}),
                track({gen("Sound", {{"text", "x"}})}, "Audio"), clip("skipped", 0, 1)}));
  ASSERT_EQ(x.Clips.size(), 4u);
  EXPECT_EQ(x.Clips[0].title, "Named");
  EXPECT_EQ(x.Clips[1].title, "Said");
  EXPECT_EQ(x.Clips[2].title, "Named");
  EXPECT_EQ(x.Clips[3].title, "");  // a generator on a sound track is no title
  EXPECT_FALSE(x.Clips[3].Video);
}

TEST(ReadOTIO, RefusesWhatIsNoOTIOTimeline) {
  struct Case {
    std::string bytes, want;
  };
  json wrongType = doc({track({clip("a", 0, 1)})});
  // Valid JSON with a number where a text belongs fails in the same way as broken JSON.
  wrongType["tracks"]["children"][0]["children"][0]["name"] = 5;
  json notTimeline = doc({});
  notTimeline["OTIO_SCHEMA"] = "SerializableCollection.1";
  json noTracks = doc({});
  noTracks.erase("tracks");
  for (const Case& c :
       std::vector<Case>{{"{not json", "this is not an OTIO file: "},
                         {wrongType.dump(), "this is not an OTIO file: "},
                         {"[1,2]", "this is not an OTIO file: "},
                         {notTimeline.dump(), "there is no timeline in this OTIO file"},
                         {noTracks.dump(), "there is no timeline in this OTIO file"}}) {
    auto x = ReadOTIO(c.bytes);
    ASSERT_FALSE(x.ok()) << c.bytes;
    EXPECT_TRUE(x.error().message().starts_with(c.want)) << x.error().message();
  }
  // A timeline without tracks is still a timeline and reads as an empty one.
  EXPECT_TRUE(read(doc({})).Clips.empty());
}

TEST(ReadOTIO, StacksNestAtMost64Deep) {
  auto nested = [](int levels) {
    json t = track({clip("deep", 0, 1)});
    // Starts at 1 because the stack doc() adds is the first level: 64 levels are 63 nested stacks
    // and that one.
    for (int i = 1; i < levels; ++i) t = track({stack({t})});
    return doc({t});
  };
  const Xtimeline x = read(nested(kMaxStacks));
  EXPECT_EQ(placed(x), (std::vector<Placed>{{"deep", 0, 24}}));
  auto deeper = ReadOTIO(nested(kMaxStacks + 1).dump());
  ASSERT_FALSE(deeper.ok());
  EXPECT_EQ(deeper.error().message(), "this OTIO file nests its stacks deeper than 64 levels");
}

TEST(ReadOTIO, TimesBeyondFramesLeaveTheClipMissing) {
  json huge = clip("huge", 0, 1);
  // The division overflows to infinity, which no frame count can hold. The position after it is
  // infinite too, so the clip that follows on this track finds no place.
  huge["source_range"]["duration"] = rt(1e300, 1e-300);  // infinite seconds
  json far = clip("far", 1e15, 1);                       // From beyond any frame
  // An offset beyond what frames hold costs the clip after it, since its dissolve cannot be told.
  json tiny = {{"OTIO_SCHEMA", "Transition.1"}, {"in_offset", rt(1e300, 1e-10)}};
  json early = clip("early", 0, 1);  // its file starts long before: From beyond any frame
  early["media_reference"]["available_range"] = tr(-1e15 * 24, 1e15 * 24);
  const Xtimeline x = read(doc(
      {track({far, tiny, clip("faded", 0, 1), early, clip("fine", 0, 1)}),
       track({{{"OTIO_SCHEMA", "Gap.1"}, {"source_range", tr(0, 1e300, 1)}}, clip("late", 0, 1)}),
       track({huge, clip("after", 0, 1)})}));
  // far, faded and early are refused but keep their second each, so fine starts at 3 s, frame 72.
  // On the second track the gap puts late beyond frames.
  EXPECT_EQ(placed(x), (std::vector<Placed>{{"fine", 72, 24}}));
}

}  // namespace
}  // namespace tulvo::interchange
