/*
 * Tests the writer by parsing its bytes back and looking at the parsed document. Small timelines
 * pin down separate rules: gaps and dissolves, time effects, markers, media references.
 * everything() builds one timeline that brings out each schema in the table of expected keys, and
 * the tests after it share it for rates, key sets, records and bytes. The last test sends the
 * bytes through /usr/bin/python3, which has to exist for it to pass.
 */
#include "internal/interchange/otio_write.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "internal/interchange/otio_fixture_test.h"
#include "internal/testdir/testdir.h"

namespace tulvo::interchange {
namespace {

using nlohmann::json;
using namespace testing;

// The detour over the bytes turns the records into ordinary objects; in the tree from toOTIO they
// are still binary values.
json written(const ProjectFiles& p, const engine::Timeline& t) {
  return json::parse(OtioBytes(p, t));
}

// What each item kind of a track reads as: "gap 60", "dissolve 5/5", "clip c".
std::vector<std::string> kinds(const json& children) {
  // A clip is read by the id in its record, since clips of one source share its name.
  std::vector<std::string> out;
  for (const json& it : children) {
    const std::string schema = it["OTIO_SCHEMA"];
    if (schema == "Gap.1")
      out.push_back("gap " + it["source_range"]["duration"]["value"].dump());
    else if (schema == "Transition.1")
      out.push_back("dissolve " + it["in_offset"]["value"].dump() + "/" +
                    it["out_offset"]["value"].dump());
    else
      out.push_back("clip " + it["metadata"]["tulvo"]["clip"].get<std::string>());
  }
  return out;
}

TEST(OtioWrite, GapsAndDissolvesSplitAroundTheCut) {
  auto t = timeline(25);
  auto add = [&](engine::Clip c, int64_t dissolve = 0, bool off = false) {
    c.dissolve = dissolve;
    c.off = off;
    t.clips.push_back(std::move(c));
  };
  add(clip("a", "V1", "s1", 0, 40));
  add(clip("b", "V1", "s1", 100, 50));
  // An even dissolve splits in halves, 10 into 5 and 5. An odd one has its extra frame after the
  // cut: the 9 of the next clip gives 4 and 5.
  add(clip("c", "V1", "s1", 150, 50), 10);
  add(clip("d", "V1", "s1", 200, 50), 9);
  // d ends at 250, so 50 frames lie empty before e, and its dissolve has no clip to start from.
  add(clip("e", "V1", "s1", 300, 50), 10);  // after a gap
  add(clip("f", "V1", "s1", 350, 50), 0, true);
  add(clip("g", "V1", "s1", 400, 50), 10);     // after a clip that is off
  add(clip("h", "V1", "s1", 450, 50, 0), 10);  // no material before its in
  // Out of order in the list: written by at.
  std::swap(t.clips.edit(0), t.clips.edit(1));
  const json doc = written(project({{"s1", source("s1", 100000, 25)}}), t);
  // g touches f, yet gets no transition, because f is off. h starts at the first frame of its
  // source, so the whole 10 falls after the cut.
  EXPECT_EQ(kinds(items(doc, 0)),
            (std::vector<std::string>{"clip a", "gap 60", "clip b", "dissolve 5/5", "clip c",
                                      "dissolve 4/5", "clip d", "gap 50", "clip e", "clip f",
                                      "clip g", "dissolve 0/10", "clip h"}));
  EXPECT_EQ(items(doc, 1), json::array());  // a track without clips
  // The clip keeps its own dissolve whatever the split.
  EXPECT_EQ(items(doc, 0)[8]["metadata"]["tulvo"]["dissolve"], 10);
  // Item 9 is f. A clip that is off keeps its place and is only disabled, so the clips behind it
  // do not move.
  EXPECT_FALSE(items(doc, 0)[9]["enabled"]);
}

TEST(OtioWrite, TimeEffectsAndGain) {
  auto t = timeline(25);
  auto add = [&](std::string id, std::string track, int64_t at, double speed, bool freeze,
                 double gain) {
    auto c = clip(id, track, "s1", at, 10);
    c.speed = speed;
    c.freeze = freeze;
    c.gain = gain;
    t.clips.push_back(std::move(c));
  };
  add("frozen", "V1", 0, 2, true, 0);
  // Speed 0 counts as normal speed: no effect is written, while the record checked at the end
  // keeps the 0.
  add("still", "V1", 10, 0, false, 0);
  add("back", "V1", 20, -1, false, 0);
  add("loud", "A1", 0, 2, false, -6);
  add("quiet", "V1", 30, 1, false, -6);  // gain on a picture track is not an effect
  const json doc = written(project({{"s1", source("s1", 100000, 25)}}), t);
  auto effects = [](const json& clip) {
    std::vector<std::string> out;
    for (const json& e : clip["effects"]) {
      std::string s = e["effect_name"];
      // The scalar is a double in the writer but reads back as "-1", not "-1.0": whole numbers are
      // written without a fraction.
      if (e.contains("time_scalar")) s += " " + e["time_scalar"].dump();
      if (e["effect_name"] == "AudioGain") s += " " + e["metadata"]["tulvo"]["gain_db"].dump();
      out.push_back(s);
    }
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(effects(items(doc, 0)[0]), (V{"FreezeFrame 0"}));
  EXPECT_EQ(effects(items(doc, 0)[1]), V{});
  EXPECT_EQ(effects(items(doc, 0)[2]), (V{"LinearTimeWarp -1"}));
  EXPECT_EQ(effects(items(doc, 0)[3]), V{});
  EXPECT_EQ(effects(items(doc, 2)[0]), (V{"LinearTimeWarp 2", "AudioGain -6"}));
  EXPECT_EQ(items(doc, 0)[1]["metadata"]["tulvo"]["speed"], 0);
}

TEST(OtioWrite, MarkersOnTheFirstPictureTrackOnly) {
  // A rate of 0 forces the writer's fallback of 24, which shows in the marker ranges and the start
  // time.
  auto t = timeline(0);
  t.markers = {{.id = "m1", .at = 12, .name = "Look", .note = "here", .by = "ed"},
               {.id = "m2", .at = 40, .len = 5, .name = "Cue", .color = "blue"}};
  json doc = written(project({}), t);
  // m refers into doc and dangles once doc is assigned again below, so it must not be used after
  // that.
  const json& m = doc["tracks"]["children"][0]["markers"];
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["color"], "RED");
  EXPECT_EQ(m[0]["comment"], "here");
  EXPECT_EQ(m[0]["metadata"], json({{"tulvo", {{"by", "ed"}, {"color", ""}}}}));  // none, not red
  EXPECT_EQ(m[0]["marked_range"]["duration"]["value"], 1);
  EXPECT_EQ(m[0]["marked_range"]["start_time"]["rate"], 24);  // no rate: 24
  EXPECT_EQ(m[1]["color"], "BLUE");
  EXPECT_EQ(m[1]["marked_range"]["duration"]["value"], 5);
  EXPECT_EQ(doc["tracks"]["children"][1]["markers"], json::array());
  EXPECT_EQ(doc["global_start_time"],
            json({{"OTIO_SCHEMA", "RationalTime.1"}, {"rate", 24}, {"value", 90000}}));

  // With V1 gone the markers do not move to the next picture track; they are left out.
  t.tracks.erase(t.tracks.begin());
  doc = written(project({}), t);
  for (const json& tr : doc["tracks"]["children"]) EXPECT_EQ(tr["markers"], json::array());
}

TEST(OtioWrite, MediaReferencesAndNames) {
  auto still = source("still", 1, 25);
  // A still is given kStillFrames of material, whatever its own length says, here 1.
  still.still = true;
  auto timed = source("timed", 5000, 25);
  timed.original = "/footage/Timed take.mov";
  // 10 seconds at 25 put the start of the media at frame 250; the clip's in of 5 makes 255.
  timed.tc = 10;
  // With an imported file set, this entry gives only the label; its URL is not used.
  timed.media.push_back({.key = "", .label = "Main", .url = "media/main.mov"});
  auto other = source("other", 5000, 50);  // 2500 frames at 25
  other.media.push_back({.key = "proxy", .label = "Proxy", .url = "media/other-proxy.mov"});
  auto t = timeline(25);
  t.clips.push_back(clip("c1", "V1", "still", 0, 10, 0));
  // No source "gone" is in the project: the clip is named by its src, and the range is 7 + 10 =
  // 17.
  t.clips.push_back(clip("c2", "V1", "gone", 10, 10, 7));
  t.clips.push_back(clip("c3", "V1", "timed", 20, 10, 5));
  auto plate = clip("c4", "V1", "other", 30, 10, 5);
  plate.media = "plate";
  t.clips.push_back(plate);
  auto proxy = clip("c5", "V1", "other", 40, 10, 5);
  proxy.media = "proxy";
  t.clips.push_back(proxy);
  t.clips.push_back(clip("c6", "A1", "other", 0, 10, 5));
  // c6 went to A1, so this is item 5 of V1, not 6.
  t.clips.push_back(clip("c7", "V1", "other", 50, 10, 5));
  const json doc = written(project({{"still", still}, {"timed", timed}, {"other", other}}), t);
  auto ref = [&](size_t track, size_t i) {
    return items(doc, track)[i]["media_references"]["DEFAULT_MEDIA"];
  };
  auto start = [&](size_t track, size_t i) {
    return items(doc, track)[i]["source_range"]["start_time"]["value"];
  };

  EXPECT_EQ(ref(0, 0)["available_range"]["duration"]["value"], engine::kStillFrames);
  EXPECT_EQ(ref(0, 1)["target_url"], "");
  EXPECT_EQ(ref(0, 1)["available_range"]["duration"]["value"], 17);
  EXPECT_EQ(items(doc, 0)[1]["name"], "gone");
  EXPECT_EQ(ref(0, 2)["target_url"], "file:///footage/Timed%20take.mov");
  EXPECT_EQ(ref(0, 2)["available_range"]["start_time"]["value"], 250);
  EXPECT_EQ(start(0, 2), 255);
  EXPECT_EQ(ref(0, 2)["name"], "Main");  // the entry with the empty key
  EXPECT_EQ(ref(0, 3)["target_url"], "file:///proj/media/other.mov");
  EXPECT_EQ(ref(0, 3)["available_range"]["start_time"]["value"], 0);
  EXPECT_EQ(ref(0, 3)["available_range"]["duration"]["value"], 2500);
  EXPECT_EQ(ref(0, 3)["name"], "Camera");
  EXPECT_EQ(items(doc, 0)[3]["name"], "Source other");  // the main picture by its name
  EXPECT_EQ(ref(0, 4)["target_url"], "file:///proj/media/other-proxy.mov");
  EXPECT_EQ(items(doc, 0)[4]["name"], "Source other · Proxy");
  EXPECT_EQ(ref(2, 0)["target_url"], "file:///proj/media/other.wav");
  EXPECT_EQ(ref(2, 0)["name"], "Sound");
  EXPECT_EQ(ref(0, 5)["name"], "Sound");  // no entry with the empty key
  EXPECT_EQ(ref(0, 5)["target_url"], "");
  EXPECT_EQ(items(doc, 0)[5]["name"], "Source other");
}

// Every kind of object the writer makes, with a title, a motion clip and an
// adjustment layer among the clips.
engine::Timeline everything() {
  auto t = timeline(23.976);
  // Markup characters, quotes and letters outside ASCII, to show which of them the writer escapes.
  t.name = "Cut <one> & \"two\" · 東京";
  auto a = clip("a", "V1", "s1", 0, 48);
  auto b = clip("b", "V1", "s1", 48, 48);
  b.dissolve = 12;
  b.speed = 0.5;
  b.layer = engine::Layer{.opacity = 0.5, .blend = "multiply", .scale = 1.25};
  b.anim = {{"scale", {{.f = 0, .v = 1, .ease = "out"}, {.f = 12, .v = 1.5}}},
            {"opacity", {{.f = 3, .v = 0.25}}}};
  b.fx = {{.kind = "blur", .amount = 0.3}};
  // V2 starts at 10, which brings in Gap.1; the motion clip and the layer have holes before them
  // too.
  auto title = clip("t", "V2", "", 10, 30, 0);
  title.title =
      engine::Title{.text = "Hello <world> & you", .size = 0.08, .y = 0.8, .color = "#ffffff"};
  auto motion = clip("m", "V2", "", 50, 30, 0);
  motion.motion = engine::Motion{.name = "lower-third", .seed = 3};
  auto adj = clip("j", "V2", "", 90, 30, 0);
  adj.adjustment = true;
  // A grade that is set, against clip a, whose grade is unset and written as null.
  adj.grade = engine::Grade{};
  auto sound = clip("s", "A1", "s1", 0, 96);
  sound.gain = -3.5;
  sound.freeze = true;
  for (auto* c : {&a, &b, &title, &motion, &adj, &sound}) t.clips.push_back(*c);
  t.markers = {{.id = "m1", .at = 5, .name = "Note <b>", .note = "a & b", .color = "green"}};
  t.tracks[2].mute = true;
  t.tracks[0].lock = true;
  return t;
}

TEST(OtioWrite, NtscRatesAreWrittenAsTheirExactRatio) {
  const json doc = written(project({{"s1", source("s1", 100000, 23.976)}}), everything());
  // Compared exactly: the written digits must read back as the same double, and 23.976 itself
  // would fail.
  EXPECT_EQ(doc["global_start_time"]["rate"].get<double>(), 24000.0 / 1001);
  EXPECT_EQ(items(doc, 0).at(0)["source_range"]["duration"]["rate"].get<double>(), 24000.0 / 1001);
}

TEST(OtioWrite, EachSchemaWithItsOwnKeys) {
  using Keys = std::set<std::string>;
  // A new kind of object needs a row here and a place in everything(): the walk fails on a schema
  // without a row, and the count at the end on a row that never occurred.
  const std::map<std::string, Keys> want = {
      {"Timeline.1", {"OTIO_SCHEMA", "name", "global_start_time", "metadata", "tracks"}},
      {"Stack.1",
       {"OTIO_SCHEMA", "name", "children", "effects", "markers", "metadata", "source_range"}},
      {"Track.1",
       {"OTIO_SCHEMA", "name", "kind", "children", "effects", "markers", "enabled", "metadata",
        "source_range"}},
      {"Gap.1", {"OTIO_SCHEMA", "name", "source_range", "effects", "markers", "metadata"}},
      {"Transition.1",
       {"OTIO_SCHEMA", "name", "transition_type", "in_offset", "out_offset", "metadata"}},
      {"Clip.2",
       {"OTIO_SCHEMA", "name", "source_range", "media_references", "active_media_reference_key",
        "effects", "markers", "enabled", "metadata"}},
      {"ExternalReference.1", {"OTIO_SCHEMA", "name", "target_url", "available_range", "metadata"}},
      {"GeneratorReference.1",
       {"OTIO_SCHEMA", "name", "generator_kind", "parameters", "available_range", "metadata"}},
      {"Marker.2", {"OTIO_SCHEMA", "name", "color", "comment", "marked_range", "metadata"}},
      {"LinearTimeWarp.1", {"OTIO_SCHEMA", "name", "effect_name", "time_scalar", "metadata"}},
      {"FreezeFrame.1", {"OTIO_SCHEMA", "name", "effect_name", "time_scalar", "metadata"}},
      {"Effect.1", {"OTIO_SCHEMA", "name", "effect_name", "metadata"}},
      {"RationalTime.1", {"OTIO_SCHEMA", "rate", "value"}},
      {"TimeRange.1", {"OTIO_SCHEMA", "start_time", "duration"}},
  };
  std::set<std::string> seen;
  // Our records inside the metadata are not OTIO objects: not walked.
  std::function<void(const json&)> walk = [&](const json& j) {
    if (j.is_array())
      for (const json& e : j) walk(e);
    if (!j.is_object()) return;
    if (auto s = j.find("OTIO_SCHEMA"); s != j.end()) {
      seen.insert(*s);
      // ASSERT leaves just this call of the lambda, before want.at could throw for an unknown
      // schema.
      ASSERT_TRUE(want.contains(*s)) << *s;
      Keys keys;
      for (const auto& [k, v] : j.items()) keys.insert(k);
      EXPECT_EQ(keys, want.at(*s)) << *s;
    }
    for (const auto& [k, v] : j.items())
      if (k != "metadata") walk(v);
  };
  walk(written(project({{"s1", source("s1", 100000, 23.976)}}), everything()));
  EXPECT_EQ(seen.size(), want.size());
}

TEST(OtioWrite, ClipRecordsByKind) {
  const json doc = written(project({{"s1", source("s1", 100000, 23.976)}}), everything());
  // Counts clips only, so a gap or transition in front does not shift the index: clip 0 of V2 is
  // the title, though the first item there is a gap.
  auto clipAt = [&](size_t track, size_t i) {
    std::vector<json> out;
    for (const json& it : items(doc, track))
      if (it["OTIO_SCHEMA"] == "Clip.2") out.push_back(it);
    return out.at(i);
  };
  auto rec = [&](size_t track, size_t i) { return clipAt(track, i)["metadata"]["tulvo"]; };
  // The parsed objects hold their keys sorted, so the lists below are in byte order whatever order
  // the file had.
  auto keys = [](const json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(keys(rec(0, 0)),
            (V{"anim", "clip", "dissolve", "fade_in", "fade_out", "freeze", "fx", "gain_db",
               "grade", "layer", "link", "media", "speed", "src", "whole"}));
  // Generated clips list no dissolve, speed or freeze here; only the whole clip can carry them.
  EXPECT_EQ(keys(rec(1, 0)),
            (V{"anim", "clip", "fade_in", "fade_out", "fx", "layer", "title", "whole"}));
  EXPECT_EQ(keys(rec(1, 1)), (V{"anim", "clip", "fade_in", "fade_out", "fx", "layer", "whole"}));
  EXPECT_EQ(keys(rec(1, 2)), (V{"adjustment", "anim", "clip", "fade_in", "fade_out", "fx", "grade",
                                "layer", "whole"}));
  EXPECT_EQ(rec(0, 0)["grade"], nullptr);
  EXPECT_EQ(clipAt(1, 0)["media_references"]["DEFAULT_MEDIA"]["parameters"],
            json({{"text", "Hello <world> & you"}}));
  EXPECT_EQ(clipAt(1, 1)["name"], "lower-third");
  EXPECT_EQ(clipAt(1, 2)["name"], "Adjustment layer");
  const json tr = doc["tracks"]["children"][2];
  EXPECT_FALSE(tr["enabled"]);
  EXPECT_EQ(tr["kind"], "Audio");
  EXPECT_EQ(doc["tracks"]["children"][0]["metadata"]["tulvo"]["lock"], true);
  EXPECT_EQ(doc["metadata"]["tulvo"], json({{"project", "p1"},
                                            {"timeline", "tl1"},
                                            {"updated", "2026-12-29T10:00:00Z"},
                                            {"width", 1920},
                                            {"height", 1080}}));
}

TEST(OtioWrite, RecordsKeepTheirOwnKeyOrder) {
  const auto t = everything();
  // ordered_json keeps the keys as the file has them, where the plain json type would sort them
  // and hide a wrong order.
  const auto doc =
      nlohmann::ordered_json::parse(OtioBytes(project({{"s1", source("s1", 100000, 23.976)}}), t));
  // Item 0 is a and item 1 the transition, so b is item 2.
  const auto& b = doc["tracks"]["children"][0]["children"][2];
  ASSERT_EQ(b["metadata"]["tulvo"]["clip"], "b");
  // Both sides are compact text. That works because b has no <, > or &: dump leaves them bare,
  // while the file has them escaped.
  EXPECT_EQ(b["metadata"]["tulvo"]["whole"].dump(), jsonform::toJSON(t.clips[1]));
  EXPECT_EQ(b["metadata"]["tulvo"]["layer"].dump(), jsonform::toJSON(t.clips[1].layer));
  EXPECT_EQ(doc["tracks"]["children"][2]["metadata"]["tulvo"]["whole"].dump(),
            jsonform::toJSON(t.tracks[2]));
  // The objects built here come in byte order.
  std::vector<std::string> keys;
  for (const auto& [k, v] : b.items()) keys.push_back(k);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

// python3 as an independent reader and writer of the same layout.
std::string throughPython(const std::string& bytes) {
  testdir::TempDir dir("otio-py");
  const std::string in = dir / "in.otio", out = dir / "out.otio";
  // The stream is a temporary, closed and flushed at the end of the statement, before python3
  // opens the file.
  std::ofstream(in, std::ios::binary) << bytes;
  // Python leaves <, > and & alone, so the script escapes them after dumping; in JSON they can
  // occur only inside strings. ensure_ascii=False keeps other characters as UTF-8, and newline=''
  // keeps line feeds unchanged.
  const std::string code =
      "import json,sys\n"
      "d=json.load(open(sys.argv[1],encoding='utf-8'))\n"
      "s=json.dumps(d,indent=2,ensure_ascii=False)\n"
      "s=s.replace('<','\\\\u003c').replace('>','\\\\u003e').replace('&','\\\\u0026')\n"
      "open(sys.argv[2],'w',encoding='utf-8',newline='').write(s+'\\n')\n";
  std::vector<std::string> args{"/usr/bin/python3", "-c", code, in, out};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change before the spawn; the list has
  // to end with a null.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so 0 means started. EXPECT is used since ASSERT
  // does not compile in a function that returns a value.
  EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::stringstream ss;
  ss << std::ifstream(out, std::ios::binary).rdbuf();
  return ss.str();
}

TEST(OtioWrite, BytesArePythonsIndentOfTheSameDocument) {
  const auto p = project({{"s1", source("s1", 100000, 23.976)}});
  const std::string bytes = OtioBytes(p, everything());
  EXPECT_EQ(bytes.back(), '\n');
  EXPECT_NE(bytes.find("\\u003cone\\u003e \\u0026"), std::string::npos);
  // Equal bytes mean that indentation, key order and the digits of the numbers match Python's, in
  // the raw records too.
  EXPECT_EQ(throughPython(bytes), bytes);
  // A second run on an equal timeline gives the same bytes.
  EXPECT_EQ(OtioBytes(p, everything()), bytes);
}

}  // namespace
}  // namespace tulvo::interchange
