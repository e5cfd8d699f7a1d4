/*
 * Runs the set command through Apply on one small timeline, one JSON command at a time, and checks
 * either the refusal text or the clip that comes out. The helpers parse the JSON, apply a list of
 * that one command and hand back the message or a copy of the clip. Each test builds its own
 * fixture and leaves it as it was while its table of cases runs, so cases within a table are
 * independent. Only the two tests at the end change their timeline first, because they need
 * fields, masks and keys that are there to be taken off.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/finish.h"
#include "internal/engine/eval/audio_effects.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace testing;
using ::testing::ElementsAre;

// Built once and shared by the tests here. The added v2 is what lets a change of media to v2 pass
// on c1, while v7 is in no list and is refused.
const Sources& sources() {
  static const Sources s = [] {
    Source s1 = sourceOf("s1", 1000);
    s1.media.push_back(mediaOf("v2"));
    return tableOf({s1});
  }();
  return s;
}

// V1: c1 (s1); V2: the title t1 and the adjustment layer adj; A1: a1, the
// sound of s1; V3, locked: lk.
Timeline fixture() {
  Clip adj = clipOn("adj", "V2", 100, 20, 0, "");
  adj.adjustment = true;
  Clip c1 = clipOn("c1", "V1", 0, 50);
  // A refusal left from an earlier filter. The case that stores hflip on c1 expects this text to
  // be gone afterwards.
  c1.filter_refused = "old reason";
  return timelineOf(
      {trackOf("V1"), trackOf("V2"), trackOf("V3", true), trackOf("A1")},
      {clipOn("lk", "V3", 0, 50), titleOn("t1", "V2", 0, 50), adj, c1, clipOn("a1", "A1", 0, 50)});
}

// EXPECT and not ASSERT, because a gtest ASSERT needs a function that returns void. JSON that
// fails to parse is reported with its text, and the test still goes on with the op as far as it
// was filled.
Op parsed(const std::string& json) {
  Op o;
  EXPECT_TRUE(jsonform::fromJSON(json, o).ok()) << json;
  return o;
}

// The refusal of the one command, or "" when it passed.
std::string refusal(const Timeline& t, const std::string& json) {
  Applied r = Apply(sources(), t, {parsed(json)});
  return r ? "" : r.error().Msg;
}

// The clip is returned by value because the timeline it is found in belongs to r and ends with
// this call. A refusal, or an id that is not there, gives a default Clip, so the caller's checks
// still run and fail in their own words.
Clip after(const Timeline& t, const std::string& json, const std::string& id) {
  Applied r = Apply(sources(), t, {parsed(json)});
  EXPECT_TRUE(r.ok()) << json << ": " << r.error().Msg;
  const Clip* c = r ? clip(r.timeline(), id) : nullptr;
  return c ? *c : Clip{};
}

TEST(SetCommand, RefusesInTheOrderOfItsRules) {
  // One point short of the three a poly mask needs. It is spliced into its case below, so the
  // masks list there holds just this mask.
  const std::string poly2 = R"({"shape":"poly","points":[[0,0],[1,1]],"opacity":1})";
  struct Case {
    std::string op;
    // The whole message, compared for equality, so rewording a refusal means changing its case
    // too.
    std::string want;
  };
  // Some numbers in the messages need a word. The first entry of secondaries is called node 2, so
  // a mix of 1.5 in the second entry is reported for node 3. Version names are compared without
  // their outer spaces, which makes "a" and " a" the same name. persp has two messages: 0.1 lies
  // between the default 0 and the least real value 0.2, while 25 is past the top. Within a grade,
  // bad curves are reported before a bad hue, and gamma before gain.
  const std::vector<Case> cases{
      {R"({"op":"set","clip":"zz","gain":1})", "no clip zz"},
      {R"({"op":"set","clip":"lk","gain":1})", "track V3 is locked"},
      {R"({"op":"set","clip":"c1","media":"v7"})", "src s1 has no v7"},
      // The version is looked for before the track.
      {R"({"op":"set","clip":"a1","media":"v7"})", "src s1 has no v7"},
      {R"({"op":"set","clip":"a1","media":"v2"})", "src s1 on A1 is a sound clip"},
      {R"({"op":"set","clip":"t1","media":"v1"})", "the title “Hello” on V2 has no v1"},
      {R"({"op":"set","clip":"c1","gain":24.1})", "gain is -60 to +24 dB"},
      {R"({"op":"set","clip":"c1","gain":-60.5})", "gain is -60 to +24 dB"},
      {R"({"op":"set","clip":"c1","media":"v7","gain":99})", "src s1 has no v7"},
      // The clip's own fields come before the look, layer and finishing rules.
      {R"({"op":"set","clip":"c1","speed":0.001,"gain":99})", "gain is -60 to +24 dB"},
      {R"({"op":"set","clip":"c1","speed":0.001,"opacity":3})",
       "speed is 0.01 to 100 (below 0 plays backwards)"},
      {R"({"op":"set","clip":"c1","opacity":3,"rot":4000})", "opacity is 0 to 1"},
      {R"({"op":"set","clip":"c1","motion":{"name":"x"}})", "src s1 on V1 is not a motion clip"},
      {R"({"op":"set","clip":"t1","sound_plugins":[{"plugin":"eq"}]})",
       "the title “Hello” on V2 is a title: it has no sound to run through a plug-in"},
      {R"({"op":"set","clip":"a1","sound_plugins":[{"plugin":" "}]})",
       "a sound plug-in names its plug-in"},
      {R"({"op":"set","clip":"a1","pan":-1.01})", "pan is -1 to 1"},
      {R"({"op":"set","clip":"a1","route":[1]})",
       "route is the channels for left and right, from 0: [l, r]"},
      {R"({"op":"set","clip":"a1","route":[0,-1]})",
       "route is the channels for left and right, from 0: [l, r]"},
      {R"({"op":"set","clip":"c1","versions":[{"name":"a"},{"name":" a"}]})",
       "each grade version has a name of its own"},
      {R"({"op":"set","clip":"c1","versions":[{"name":" "}]})",
       "each grade version has a name of its own"},
      {R"({"op":"set","clip":"c1","versions":[{"name":"a","grade":{"hue":200}}]})",
       "hue is -180 to 180"},
      {R"({"op":"set","clip":"c1","version":"zz"})", R"(src s1 on V1 has no grade version "zz")"},
      // Sound fields are tested before the track has to show a picture.
      {R"({"op":"set","clip":"a1","pan":3,"grade":{}})", "pan is -1 to 1"},
      {R"({"op":"set","clip":"a1","grade":{}})", "src s1 on A1 has no picture"},
      {R"({"op":"set","clip":"a1","matte":""})", "src s1 on A1 has no picture"},
      {R"({"op":"set","clip":"t1","grade":{"exposure":1}})",
       "the title “Hello” on V2 has no picture to grade"},
      {R"({"op":"set","clip":"c1","grade":{"exposure":4.5,"hue":-181}})", "exposure is -4 to 4"},
      {R"({"op":"set","clip":"c1","grade":{"lift":[0,0,1.5]}})", "lift is -1 to 1"},
      {R"({"op":"set","clip":"c1","grade":{"gain":[0,4.1,0],"gamma":[-1,0,0]}})",
       "gamma is -0.9 to 4"},
      {R"({"op":"set","clip":"c1","grade":{"lut_mix":1.5}})", "lut_mix is 0 to 1"},
      {R"({"op":"set","clip":"c1","grade":{"hue":200,"curves":{"m":[[0,0],[0,1]]}}})",
       "a curve's points run left to right, each 0 to 1"},
      {R"({"op":"set","clip":"c1","grade":{"curves":{"b":[[0.5,1.2]]}}})",
       "a curve's points run left to right, each 0 to 1"},
      {R"({"op":"set","clip":"c1","masks":[)" + poly2 + "]}",
       "a poly mask needs three points or more"},
      {R"({"op":"set","clip":"c1","masks":[{"shape":"ellipse","w":0.5}]})",
       "a ellipse mask needs w and h, parts of the picture"},
      {R"({"op":"set","clip":"c1","masks":[{"shape":"star"}]})",
       "a mask's shape is rect, ellipse or poly"},
      {R"({"op":"set","clip":"c1","masks":[{"shape":"rect","w":1,"h":1,"mode":"xor"}]})",
       "a mask's mode is add, subtract or intersect"},
      {R"({"op":"set","clip":"c1","masks":[{"shape":"rect","w":1,"h":1,"feather":0.6}]})",
       "a mask's feather is 0 to 0.5 of the frame's height"},
      {R"({"op":"set","clip":"c1","masks":[{"shape":"rect","w":1,"h":1,"opacity":2}]})",
       "a mask's opacity is 0 to 1"},
      {R"({"op":"set","clip":"c1","secondaries":[{"grade":{},"mix":1},{"grade":{},"mix":1.5}]})",
       "node 3's mix is 0 to 1"},
      {R"({"op":"set","clip":"c1","secondaries":[{"grade":{},"mode":"Parallel"}]})",
       "node 2's mode is serial, parallel or layer"},
      {R"({"op":"set","clip":"c1","secondaries":[{"grade":{"tint":2},"mix":9}]})",
       "tint is -1 to 1"},
      {R"({"op":"set","clip":"adj","ofx":[]})",
       "the adjustment layer on V2 has no picture to run through a plug-in"},
      {R"({"op":"set","clip":"c1","ofx":[{"plugin":""}]})", "an OFX effect names its plug-in"},
      {R"({"op":"set","clip":"adj","filter":"hflip"})",
       "the adjustment layer on V2 has no source for a filter to read"},
      {R"({"op":"set","clip":"c1","rot":4000,"rot_x":400})", "rot is -3600 to 3600"},
      {R"({"op":"set","clip":"c1","rot_y":-361,"persp":0.1})", "rot_y is -360 to 360"},
      {R"({"op":"set","clip":"c1","persp":0.1})", "persp is 0.2 to 20 (0: the default)"},
      {R"({"op":"set","clip":"c1","persp":25})", "persp is 0 to 20"},
      {R"({"op":"set","clip":"c1","matte":"none"})",
       "matte is alpha, alpha_inverted, luma or luma_inverted"},
      {R"({"op":"set","clip":"c1","pin":[0,0,1,0]})",
       "pin is the four corners, top left round to bottom left, as x and y from 0 to 1 of the "
       "frame: eight numbers, or none to take it off"},
  };
  const Timeline t = fixture();
  // A command that wrongly passes yields "", which equals none of the expected texts, so it fails
  // here as well.
  for (const Case& tc : cases) EXPECT_EQ(refusal(t, tc.op), tc.want) << tc.op;
}

// The expected texts come from calling the two checkers directly, not from literals. The test thus
// holds the set command to passing their words on unchanged, and the checkers may be reworded
// without touching it.
TEST(SetCommand, PassesOnTheRefusalsOfTheSoundChainAndFilterChecks) {
  const Timeline t = fixture();
  // The same effect as in the JSON below, built by hand. Both must carry the same kind, or the two
  // messages would not be comparable.
  AudioFX bad;
  bad.kind = "nosuch";
  const errs::Status afx = checkAFX(std::vector<AudioFX>{bad});
  // Stops the test if the checker accepts the value, since there would then be no error to read
  // the expected text from.
  ASSERT_FALSE(afx);
  EXPECT_EQ(refusal(t, R"({"op":"set","clip":"a1","afx":[{"kind":"nosuch"}]})"),
            afx.error().message());
  const errs::Status filter = CheckPlugin("movie=x.mp4");
  ASSERT_FALSE(filter);
  EXPECT_EQ(refusal(t, R"({"op":"set","clip":"c1","filter":"movie=x.mp4"})"),
            filter.error().message());
}

// Covers the accepted side: values at the very ends of their ranges, texts that are trimmed, and
// values equal to a default, which are not kept.
TEST(SetCommand, StoresWhatPassesAndDropsWhatEndsAtItsDefault) {
  struct Case {
    std::string op;
    std::string id;
    // Returns void, so a check may use ASSERT. A failed ASSERT leaves only that check, and the
    // loop goes on to the next case.
    std::function<void(const Clip&)> check;
  };
  const std::vector<Case> cases{
      {R"({"op":"set","clip":"c1","media":"v2","gain":24,"off":true})", "c1",
       [](const Clip& c) {
         EXPECT_EQ(c.media, "v2");
         EXPECT_EQ(c.gain, 24);
         EXPECT_TRUE(c.off);
       }},
      {R"({"op":"set","clip":"c1","gain":-60})", "c1",
       [](const Clip& c) { EXPECT_EQ(c.gain, -60); }},
      // Sound fields need no sound track.
      {R"({"op":"set","clip":"c1","afx":[],"pan":-1,"route":[1,0]})", "c1",
       [](const Clip& c) {
         // c1 is on a picture track, yet pan and route are stored. The pan of -1 is also the lower
         // end of its range.
         EXPECT_EQ(c.pan, -1);
         EXPECT_THAT(c.route, ElementsAre(1, 0));
       }},
      {R"({"op":"set","clip":"c1","versions":[{"name":" warm ","grade":{"curves":{"m":[]}}},)"
       R"({"name":"cold","nodes":[{"grade":{},"mode":"serial"}]}],"version":"warm"})",
       "c1",
       [](const Clip& c) {
         // Guards the indexing below; with fewer entries the next lines would read past the list.
         ASSERT_EQ(c.versions.size(), 2u);
         // Stored as "warm" from " warm ". The version named in the same command is found only
         // because it is matched against the new list with its names trimmed: the fixture's c1 has
         // no versions of its own.
         EXPECT_EQ(c.versions[0].name, "warm");
         // Curves whose only list is empty are dropped, but the version keeps its grade, which is
         // why it can be dereferenced here.
         EXPECT_FALSE(c.versions[0].grade->curves.has_value());
         // "serial" is the default mode and is stored as the empty string.
         EXPECT_EQ(c.versions[1].nodes[0].mode, "");
         EXPECT_EQ(c.version, "warm");
       }},
      {R"({"op":"set","clip":"c1","grade":{"gain":[4,4,4],"gamma":[-0.9,-0.9,-0.9],)"
       R"("curves":{"r":[[0.5,0.5]],"g":[]}}})",
       "c1",
       [](const Clip& c) {
         ASSERT_TRUE(c.grade.has_value());
         // 4 is the top of the range for gain, and the case also sits on the lower end for gamma,
         // -0.9. Both ends are allowed.
         EXPECT_EQ(c.grade->gain[2], 4);
         // One point in r is enough to keep the curves, even though g is empty. The next case has
         // four empty lists, and there the whole grade goes.
         ASSERT_TRUE(c.grade->curves.has_value());
         EXPECT_EQ(c.grade->curves->r.size(), 1u);
       }},
      {R"({"op":"set","clip":"c1","grade":{"curves":{"m":[],"r":[],"g":[],"b":[]}}})", "c1",
       [](const Clip& c) { EXPECT_FALSE(c.grade.has_value()); }},
      {R"({"op":"set","clip":"t1","masks":[{"shape":"rect","w":1,"h":1,"opacity":1}],)"
       R"("secondaries":[{"grade":{"hue":5},"mix":1}]})",
       "t1",
       [](const Clip& c) {
         // A title takes masks and secondaries, though the refusal table shows that it takes no
         // grade of its own.
         EXPECT_EQ(c.masks.size(), 1u);
         EXPECT_EQ(c.secondaries.size(), 1u);
       }},
      {R"({"op":"set","clip":"c1","filter":"  hflip  ","ofx":[{"plugin":"glow.ofx"}]})", "c1",
       [](const Clip& c) {
         EXPECT_EQ(c.filter, "hflip");
         // The fixture put "old reason" here; storing a filter that passes clears it.
         EXPECT_EQ(c.filter_refused, "");
         EXPECT_EQ(c.ofx.size(), 1u);
       }},
      {R"({"op":"set","clip":"adj","filter":"  "})", "adj",
       [](const Clip& c) { EXPECT_EQ(c.filter, ""); }},
      {R"({"op":"set","clip":"c1","rot":-3600,"rot_x":360,"persp":0.2,"matte":"luma",)"
       R"("pin":[0,0,1,0,1,1,0,1]})",
       "c1",
       [](const Clip& c) {
         ASSERT_TRUE(c.layer.has_value());
         // The command names neither opacity nor scale, and c1 had no layer. A new layer must
         // start with both at 1, not at zero.
         EXPECT_EQ(c.layer->opacity, 1);
         EXPECT_EQ(c.layer->scale, 1);
         EXPECT_EQ(c.layer->rot, -3600);
         EXPECT_EQ(c.layer->persp, 0.2);
         EXPECT_EQ(MatteKind(c), "luma");
         EXPECT_EQ(c.layer->pin->size(), 8u);
       }},
      // Every turn and the matte back at zero: no layer is stored.
      {R"({"op":"set","clip":"c1","persp":0,"rot":0,"matte":"","pin":[]})", "c1",
       [](const Clip& c) { EXPECT_FALSE(c.layer.has_value()); }},
  };
  const Timeline t = fixture();
  for (const Case& tc : cases) {
    // The checks know nothing of the command they belong to, so the trace adds its JSON to
    // whatever they report.
    SCOPED_TRACE(tc.op);
    tc.check(after(t, tc.op, tc.id));
  }
}

TEST(SetCommand, EmptyGradesAndListsTakeTheFieldsOff) {
  Timeline t = fixture();
  // Sets the fields first, so the second command has something to remove. On the bare fixture the
  // checks below would pass even if nothing were taken off.
  Applied first =
      Apply(sources(), t,
            {parsed(R"({"op":"set","clip":"c1","grade":{"exposure":1},"route":[0,1],)"
                    R"("versions":[{"name":"a"}],"version":"a","pin":[0,0,1,0,1,1,0,1]})")});
  ASSERT_TRUE(first.ok()) << first.error().Msg;
  t = first.timeline();
  const Clip c =
      after(t, R"({"op":"set","clip":"c1","grade":{},"route":[],"versions":[],"pin":[]})", "c1");
  EXPECT_FALSE(c.grade.has_value());
  EXPECT_TRUE(c.route.empty());
  EXPECT_TRUE(c.versions.empty());
  EXPECT_EQ(c.version, "a");  // the name stays until a version is named
  // The pin was the only layer field set, so emptying it leaves the layer at its defaults and the
  // layer goes with it.
  EXPECT_FALSE(c.layer.has_value());
  // Runs on t, where the version is still "a", and not on the clip c from above.
  EXPECT_EQ(after(t, R"({"op":"set","clip":"c1","version":""})", "c1").version, "");
}

TEST(SetCommand, RemovingAMaskRenumbersTheKeysOfTheMasksAfterIt) {
  Timeline t = fixture();
  // Refers to the clip inside t, so the masks and keys are written straight into the timeline
  // without a command.
  Clip& c = *clip(t, "c1");
  // Only x differs between the masks, so the list sent later shows which one was left out.
  for (double x : {0.1, 0.2, 0.3}) {
    Mask m;
    m.shape = "rect";
    m.w = m.h = 0.5;
    m.x = x;
    m.opacity = 1;
    c.masks.push_back(m);
  }
  // The key values 1 to 4 serve as labels: after the renaming they tell which list each name came
  // from.
  c.anim = {{"mask0.x", {Key{0, 1, ""}}},
            {"mask1.x", {Key{0, 2, ""}}},
            {"mask2.s", {Key{0, 3, ""}}},
            {"x", {Key{0, 4, ""}}}};
  // The command has no way to say "remove"; it sends the whole list without the mask at 0.2, the
  // middle one.
  const std::string rest = R"([{"shape":"rect","w":0.5,"h":0.5,"x":0.1,"opacity":1},)"
                           R"({"shape":"rect","w":0.5,"h":0.5,"x":0.3,"opacity":1}])";
  const Clip got = after(t, R"({"op":"set","clip":"c1","masks":)" + rest + "}", "c1");
  EXPECT_EQ(got.masks.size(), 2u);
  std::vector<std::string> names;
  for (const auto& [name, keys] : got.anim)
    names.push_back(name + "=" + std::to_string(int(keys[0].v)));
  // mask1.x with value 2 went with its mask. mask2.s kept its value 3 and became mask1.s, as its
  // mask moved from place 2 to place 1. mask0.x lies before the gap and x belongs to no mask, so
  // both stay.
  EXPECT_THAT(names, ElementsAre("mask0.x=1", "mask1.s=3", "x=4"));
}

}  // namespace
}  // namespace tulvo::engine
