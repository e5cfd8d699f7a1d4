/*
 * Checks the sound ops of the registry: how they are defined, which engine command a call lowers
 * to, which calls give an error instead of a command, what applied effects leave on the timeline,
 * and what search returns first. The tests share soundCut(), which builds a new timeline on each
 * call, so one test's edits never reach another. Calls go in as JSON text, and commands and
 * messages are compared word for word. Adding an effect depends on the timeline, since the command
 * carries the whole new list and so must repeat the effects already there.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/picture_fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

using testing::checkGolden;
using ::testing::ElementsAre;
using testing::lowerCall;

// A title t1 on V1; c20 on A1 with a high-pass and a compressor; music c21
// on A2, whose track has an eq; A3 is empty.
engine::Timeline soundCut() {
  using namespace engine::testing;
  auto t = timelineOf({trackOf("V1"), trackOf("A1"), trackOf("A2"), trackOf("A3")},
                      {titleOn("t1", "V1", 0, 100), clipOn("c20", "A1", 0, 300, 0, "Rocket"),
                       clipOn("c21", "A2", 0, 300, 0, "Rocket")});
  // Two effects in a known order, so that a command which drops, reorders or rewrites the old ones
  // differs from the golden text. Fields left out here are also absent from the JSON expected for
  // them.
  engine::clip(t, "c20")->afx = {{.kind = "highpass", .freq = 80},
                                 {.kind = "compressor", .threshold = -20, .ratio = 3}};
  // The track's list is named fx in the model but afx in the track_set command, the same key the
  // clip's list has in set. Clip c21 on this track has no effects of its own, which keeps the two
  // lists apart in the goldens.
  engine::track(t, "A2")->fx = {{.kind = "eq", .freq = 120, .gain = -3}};
  return t;
}

// Checks the list from audioOps() and the registered ops from ByName side by side, so a definition
// that changes on its way into the registry shows up here.
TEST(AudioOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : audioOps()) names.push_back(o.Name);
  // ElementsAre fixes both the order and the number of ops: a new sound op fails here until its
  // name is put in at its place.
  EXPECT_THAT(
      names, ElementsAre("audio.gain", "audio.pan", "audio.route", "audio.fx_add", "audio.fx_clear",
                         "audio.plugin_chain", "audio.plugin", "audio.plugins", "mix.level",
                         "mix.pan", "mix.mute", "mix.solo", "mix.fx_add", "mix.fx_clear"));
  // Gain and pan can be keyframed on a clip but not on a track, though the ops look alike: the mix
  // versions must leave the list empty.
  EXPECT_THAT(ByName("audio.gain")->Keyframable, ElementsAre("gain"));
  EXPECT_THAT(ByName("audio.pan")->Keyframable, ElementsAre("pan"));
  EXPECT_TRUE(ByName("mix.level")->Keyframable.empty());
  EXPECT_TRUE(ByName("mix.pan")->Keyframable.empty());

  // Both sound-effect ops take the engine's kinds, behind clip or track.
  const auto& kinds = ByName("audio.fx_add")->param("kind")->Enum;
  // Compared as sets, so the order of the kinds is free, but a kind known to just one of the two
  // sides fails.
  EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()),
            std::set<std::string>(engine::AudioFXKinds().begin(), engine::AudioFXKinds().end()));
  // The count includes the leading clip, the kind and the fields of the various kinds, so a new
  // effect field changes it.
  EXPECT_EQ(ByName("audio.fx_add")->params().size(), 17u);
  EXPECT_EQ(ByName("audio.fx_add")->params().front().Name, "clip");
  EXPECT_EQ(ByName("mix.fx_add")->params().front().Name, "track");
  EXPECT_EQ(ByName("mix.fx_add")->paramNames().back(), "target");

  for (const auto& o : audioOps()) {
    SCOPED_TRACE(o.Name);
    const OpRef reg = ByName(o.Name);
    // The domain is the text before the first dot: "audio.fx_add" gives "audio" and "mix.level"
    // gives "mix".
    EXPECT_EQ(reg->Domain, o.Name.substr(0, o.Name.find('.')));
    EXPECT_EQ(reg->Permission, "draft");
    EXPECT_FALSE(reg->Keywords.empty());
    // An op with a Call does its work outside the timeline's commands, so it must not claim an
    // undo; an op without one must offer it.
    EXPECT_EQ(reg->Undo, !o.Call);
    EXPECT_EQ(reg->Interchange.at("aaf"), o.Call ? "-" : "ours only (OTIO metadata)");
    if (!o.Call) {
      // Clip ops end in the command set and track ops in track_set, told apart by the name's
      // prefix alone.
      EXPECT_EQ(o.Engine, o.Name.starts_with("mix.") ? "track_set" : "set");
    }
  }
  // The loop accepts an op with or without a Call as long as its other fields agree, so these two
  // are pinned by name.
  EXPECT_TRUE(ByName("audio.plugin")->Call);
  EXPECT_TRUE(ByName("audio.plugins")->Call);
}

TEST(AudioOps, LowerToTheEngineCommands) {
  // A row holds the op, its arguments, the command expected and the refusal expected, empty where
  // there is none. A row can have both a command and a refusal: audio.route on c77 lowers without
  // looking for the clip, and the message comes with the command. The gains -60 and 24 are the two
  // ends of the accepted range.
  checkGolden(
      soundCut(),
      {
          {"audio.gain", R"({"clip": "c20", "gain": -14})",
           R"({"op":"set","clip":"c20","gain":-14})", ""},
          {"audio.gain", R"({"clip": "c20", "gain": -60})",
           R"({"op":"set","clip":"c20","gain":-60})", ""},
          {"audio.gain", R"({"clip": "c20", "gain": 24})", R"({"op":"set","clip":"c20","gain":24})",
           ""},
          {"audio.pan", R"({"clip": "c20", "pan": -0.3})",
           R"({"op":"set","clip":"c20","pan":-0.3})", ""},
          {"audio.route", R"({"clip": "c20", "left": 1, "right": 1})",
           R"({"op":"set","clip":"c20","route":[1,1]})", ""},
          {"audio.route", R"({"clip": "c77", "left": 0, "right": 1})",
           R"({"op":"set","clip":"c77","route":[0,1]})", "no clip c77"},
          // The clip's two effects come first, unchanged and in order.
          {"audio.fx_add", R"({"clip": "c20", "kind": "reverb", "size": 0.5, "mix": 0.3})",
           R"({"op":"set","clip":"c20","afx":[{"kind":"highpass","freq":80},{"kind":"compressor","threshold":-20,"ratio":3},{"kind":"reverb","size":0.5,"mix":0.3}]})",
           ""},
          {"audio.fx_add", R"({"clip": "c21", "kind": "denoise"})",
           R"({"op":"set","clip":"c21","afx":[{"kind":"denoise"}]})", ""},
          {"audio.fx_add", R"({"clip": "c21", "kind": "eq"})",
           R"({"op":"set","clip":"c21","afx":[{"kind":"eq"}]})", "eq needs freq, 10 to 22000 Hz"},
          {"audio.fx_clear", R"({"clip": "c20"})", R"({"op":"set","clip":"c20","afx":[]})", ""},
          {"audio.plugin_chain",
           R"({"clip": "c20", "chain": [{"plugin": "vst3:5653544465733373", "params": {"threshold": -24}}, {"plugin": "au:aufx.dcmp.appl", "off": true}]})",
           R"({"op":"set","clip":"c20","sound_plugins":[{"plugin":"vst3:5653544465733373","params":{"threshold":-24}},{"plugin":"au:aufx.dcmp.appl","off":true}]})",
           ""},
          {"audio.plugin_chain", R"({"clip": "c20", "chain": []})",
           R"({"op":"set","clip":"c20","sound_plugins":[]})", ""},
          {"audio.plugin_chain", R"({"clip": "t1", "chain": [{"plugin": "au:aufx.dcmp.appl"}]})",
           R"({"op":"set","clip":"t1","sound_plugins":[{"plugin":"au:aufx.dcmp.appl"}]})",
           "the title “Hello” on V1 is a title: it has no sound to run through a plug-in"},
          {"mix.level", R"({"track": "A3", "gain": -6})",
           R"({"op":"track_set","track":"A3","gain":-6})", ""},
          {"mix.level", R"({"track": "V1", "gain": -6})",
           R"({"op":"track_set","track":"V1","gain":-6})", "V1 is not a sound track"},
          {"mix.pan", R"({"track": "A2", "pan": 0.2})",
           R"({"op":"track_set","track":"A2","pan":0.2})", ""},
          {"mix.mute", R"({"track": "A3", "on": true})",
           R"({"op":"track_set","track":"A3","mute":true})", ""},
          {"mix.mute", R"({"track": "A3", "on": false})",
           R"({"op":"track_set","track":"A3","mute":false})", ""},
          {"mix.solo", R"({"track": "A1", "on": true})",
           R"({"op":"track_set","track":"A1","solo":true})", ""},
          {"mix.fx_add", R"({"track": "A2", "kind": "compressor", "threshold": -18, "ratio": 2})",
           R"({"op":"track_set","track":"A2","afx":[{"kind":"eq","freq":120,"gain":-3},{"kind":"compressor","threshold":-18,"ratio":2}]})",
           ""},
          {"mix.fx_add", R"({"track": "A3", "kind": "pitch", "semitones": 30})",
           R"({"op":"track_set","track":"A3","afx":[{"kind":"pitch","semitones":30}]})",
           "pitch is -24 to 24 semitones"},
          {"mix.fx_clear", R"({"track": "A2"})", R"({"op":"track_set","track":"A2","afx":[]})", ""},
      });
}

// Applies the commands rather than comparing their text, to show that the list sent replaces the
// old one without losing or doubling effects.
TEST(AudioOps, AddedEffectsLandAfterTheOthers) {
  auto t = testing::applyCall(soundCut(), "audio.fx_add", R"({"clip": "c20", "kind": "deess"})");
  ASSERT_TRUE(t) << t.error().message();
  // Runs on the timeline the first call left, so the clip and track effects are checked together
  // in one result.
  t = testing::applyCall(t.timeline(), "mix.fx_add",
                         R"({"track": "A2", "kind": "limiter", "threshold": -1})");
  ASSERT_TRUE(t) << t.error().message();
  const auto& afx = engine::clip(t.timeline(), "c20")->afx;
  // The size is asserted before indexing, as afx[2] on a shorter list would be undefined. Two
  // effects from soundCut() plus the new one make 3.
  ASSERT_EQ(afx.size(), 3u);
  EXPECT_EQ(afx[2].kind, "deess");
  const auto& trackFx = engine::track(t.timeline(), "A2")->fx;
  ASSERT_EQ(trackFx.size(), 2u);
  EXPECT_EQ(trackFx[0].kind, "eq");
  // Compares the whole effect, so a field the call did not give must still hold its default.
  EXPECT_EQ(trackFx[1], (engine::AudioFX{.kind = "limiter", .threshold = -1}));
}

// These calls must fail before there is a command. The effect and chain ops name a missing clip or
// track already here, unlike audio.route, which lowers for c77. Limits differ by op: 13 dB is too
// much for mix.level, whose top is 12, while audio.gain goes up to 24.
TEST(AudioOps, RefusedCalls) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
  };
  for (const Case& c : {
           Case{"mix.fx_add", R"({"track": "A9", "kind": "reverb"})", "no track A9"},
           Case{"audio.fx_add", R"({"clip": "c77", "kind": "reverb"})", "no clip c77"},
           Case{"audio.plugin_chain", R"({"clip": "c77", "chain": []})", "no clip c77"},
           Case{"audio.plugin_chain",
                R"({"clip": "c20", "chain": [{"plugin": "au:x", "params": "loud"}]})",
                "chain is [{plugin, params, off}, …]"},
           Case{"audio.plugin", R"({"clip": "c20", "plugin": "au:x"})",
                "audio.plugin is not an edit of the timeline"},
           Case{"audio.plugins", R"({"rescan": true})",
                "audio.plugins is not an edit of the timeline"},
           Case{"audio.gain", R"({"clip": "c20", "gain": 30})",
                "audio.gain.gain is -60 to 24 (dB), not 30"},
           Case{"mix.level", R"({"track": "A3", "gain": 13})",
                "mix.level.gain is -60 to 12 (dB), not 13"},
           Case{"audio.route", R"({"clip": "c20", "left": 1.5, "right": 1})",
                "audio.route.left is a whole number, not 1.5"},
           Case{"audio.route", R"({"clip": "c20", "left": -1, "right": 1})",
                "audio.route.left is at least 0, not -1"},
           // Beyond the engine's whole numbers: refused, not cut to a channel.
           Case{"audio.route", R"({"clip": "c20", "left": 1e30, "right": 1})",
                "audio.route: route[0]: 1e+30 is out of range (at most 1099511627776 either way)"},
           Case{"mix.mute", R"({"track": "A3"})",
                "mix.mute needs on (true turns it on, false off)"},
           Case{"audio.fx_add", R"({"clip": "c20", "kind": "chorus"})",
                "audio.fx_add.kind is one of eq, highpass, lowpass, compressor, limiter, gate, "
                "deess, reverb, delay, pitch, denoise, normalize, not \"chorus\""},
       }) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto got = lowerCall(soundCut(), c.op, c.args);
    // A call that lowers after all ends the test at this case, because reading error() from a
    // success would make no sense; the trace names the case.
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

TEST(AudioOps, SearchFindsThem) {
  const auto reverb = SearchOps("reverb");
  // At least two, so other ops may match as well; the clip's op must rank before the track's.
  ASSERT_GE(reverb.size(), 2u);
  EXPECT_EQ(reverb[0]->Name, "audio.fx_add");
  EXPECT_EQ(reverb[1]->Name, "mix.fx_add");
  const auto mute = SearchOps("mute");
  ASSERT_FALSE(mute.empty());
  EXPECT_EQ(mute.front()->Name, "mix.mute");
}

}  // namespace
}  // namespace tulvo::registry
