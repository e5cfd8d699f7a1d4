/*
 * Checks the effect ops from their definitions down to the commands they lower to. The definitions
 * are compared with the engine's effect and transition tables; the golden rows and the refusal
 * cases then send JSON arguments through the lowering helpers and compare the resulting command or
 * the exact error text. One test applies a call and reads the effects left on the clip, and the
 * last one goes through the search. Tests that need a timeline build a new one by value, so they
 * can run in any order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/engine/eval/filters.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/picture_fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"

namespace tulvo::registry {
namespace {

using testing::applyCall;
using testing::checkGolden;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using testing::lowerCall;
using testing::pictureCut;

// The picture cut with a glow and a blur on c4.
engine::Timeline effectCut() {
  // The lookup gives a pointer that is used unchecked, so the picture cut must hold a clip c4. The
  // two kinds differ so that taking one off leaves something to compare.
  auto t = pictureCut();
  engine::clip(t, "c4")->fx = {{.kind = "glow", .amount = 0.5, .size = 0.3},
                               {.kind = "blur", .amount = 0.2}};
  return t;
}

TEST(EffectOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : effectOps()) names.push_back(o.Name);
  // ElementsAre checks order and count as well as the names, so a new op fails here until it is
  // added at its place.
  EXPECT_THAT(names,
              ElementsAre("effect.add", "effect.remove", "effect.transition", "effect.filter",
                          "effect.ofx_chain", "effect.ofx", "effect.plugins"));

  // The kinds are the engine's tables, in their order, and the summaries
  // end with the engine's documentation of them.
  std::vector<std::string> fx, cuts;
  for (const auto& k : engine::FXKinds) fx.emplace_back(k.Kind);
  for (const auto& k : engine::Transitions) cuts.emplace_back(k.Kind);
  // The fixed counts catch a row added to or lost from the tables. The Enum checks below can't,
  // because both of their sides would change together.
  EXPECT_EQ(fx.size(), 28u);
  EXPECT_EQ(cuts.size(), 10u);
  EXPECT_EQ(ByName("effect.add")->param("kind")->Enum, fx);
  // Removing offers the same kinds as adding, so what can be put on a clip can also be named to
  // take it off.
  EXPECT_EQ(ByName("effect.remove")->param("kind")->Enum, fx);
  EXPECT_EQ(ByName("effect.transition")->param("kind")->Enum, cuts);
  EXPECT_THAT(ByName("effect.add")->Summary, EndsWith("): " + engine::DocList(engine::FXKinds)));
  EXPECT_THAT(ByName("effect.transition")->Summary,
              EndsWith("the cut: " + engine::DocList(engine::Transitions)));

  for (const auto& o : effectOps()) {
    SCOPED_TRACE(o.Name);
    // Looked up again by name, so the checks run on what the registry returns and not on the entry
    // of the list being walked.
    const OpRef reg = ByName(o.Name);
    EXPECT_EQ(reg->Domain, "effect");
    EXPECT_EQ(reg->Permission, "draft");
    EXPECT_TRUE(reg->Keyframable.empty());
    EXPECT_FALSE(reg->Keywords.empty());
    // Ops with Call set and ops that edit the timeline are opposites here: the first have no undo
    // and "-" for otio, the second can be undone and are "ours only".
    EXPECT_EQ(reg->Undo, !o.Call);
    EXPECT_EQ(reg->Interchange.at("otio"), o.Call ? "-" : "ours only");
  }
  // These two are the ones RefusedCalls expects to be turned down as "not an edit of the
  // timeline".
  EXPECT_TRUE(ByName("effect.ofx")->Call);
  EXPECT_TRUE(ByName("effect.plugins")->Call);
  EXPECT_TRUE(ByName("effect.plugins")->Reads.empty());
  // The chain has no engine command of its own: its golden rows show it going out as a "set" with
  // an ofx field.
  EXPECT_EQ(ByName("effect.ofx_chain")->Engine, "set");
}

TEST(EffectOps, LowerToTheEngineCommands) {
  // Each row gives the op, its arguments, the expected command and an error text, empty when none
  // is expected. A row with an error still lists a command: the call lowers, and the refusal comes
  // after that. The rows also pin the defaults: a missing amount becomes 1, a missing len 8 and a
  // missing linked true, while linked false leaves the key out. An empty chain is still sent, as
  // "" or [].
  checkGolden(
      effectCut(),
      {
          {"effect.add", R"({"clip": "c4", "kind": "grain", "amount": 0.4})",
           R"({"op":"effect","clip":"c4","effect":{"kind":"grain","amount":0.4}})", ""},
          {"effect.add", R"({"clip": "c9", "kind": "vignette"})",
           R"({"op":"effect","clip":"c9","effect":{"kind":"vignette","amount":1}})", ""},
          // A given 0 is kept: the default fills only what is missing.
          {"effect.add", R"({"clip": "c9", "kind": "mono", "amount": 0})",
           R"({"op":"effect","clip":"c9","effect":{"kind":"mono","amount":0}})", ""},
          {"effect.add",
           R"({"clip": "c9", "kind": "shadow", "amount": 0.6, "size": 0.05, "angle": 135, "speed": 2, "color": "#102030"})",
           R"({"op":"effect","clip":"c9","effect":{"kind":"shadow","amount":0.6,"size":0.05,"angle":135,"speed":2,"color":"#102030"}})",
           ""},
          {"effect.add", R"({"clip": "a1", "kind": "blur"})",
           R"({"op":"effect","clip":"a1","effect":{"kind":"blur","amount":1}})",
           "beach_01 on A1 has no picture"},
          {"effect.remove", R"({"clip": "c4", "kind": "glow"})",
           R"({"op":"effect","clip":"c4","effect":{"kind":"glow","amount":0},"remove":true})", ""},
          {"effect.transition", R"({"clip": "c11", "kind": "whip", "len": 12, "dir": "left"})",
           R"({"op":"transition","clip":"c11","len":12,"kind":"whip","linked":true,"dir":"left"})",
           ""},
          {"effect.transition", R"({"clip": "c11", "kind": "dissolve"})",
           R"({"op":"transition","clip":"c11","len":8,"kind":"dissolve","linked":true})", ""},
          {"effect.transition", R"({"clip": "c11", "kind": "dissolve", "linked": false})",
           R"({"op":"transition","clip":"c11","len":8,"kind":"dissolve"})", ""},
          {"effect.transition", R"({"clip": "c9", "kind": "dip", "len": 16, "color": "#202020"})",
           R"({"op":"transition","clip":"c9","len":16,"kind":"dip","color":"#202020","linked":true})",
           ""},
          {"effect.transition", R"({"clip": "c4", "kind": "push"})",
           R"({"op":"transition","clip":"c4","len":8,"kind":"push","linked":true})",
           "nothing cuts into src beach_01 on V1: a transition needs a clip right before it"},
          {"effect.filter", R"({"clip": "c4", "chain": "hqdn3d=4:3:6:4"})",
           R"({"op":"set","clip":"c4","filter":"hqdn3d=4:3:6:4"})", ""},
          {"effect.filter", R"({"clip": "c4", "chain": ""})",
           R"({"op":"set","clip":"c4","filter":""})", ""},
          {"effect.ofx_chain",
           R"({"clip": "c4", "chain": [{"plugin": "com.absoft.neatvideo5", "params": {"strength": 0.6, "mode": "fast"}}, {"plugin": "net.sf.openfx.GlowPlugin", "off": true}]})",
           R"({"op":"set","clip":"c4","ofx":[{"plugin":"com.absoft.neatvideo5","params":{"mode":"fast","strength":0.6}},{"plugin":"net.sf.openfx.GlowPlugin","off":true}]})",
           ""},
          {"effect.ofx_chain", R"({"clip": "c4", "chain": []})",
           R"({"op":"set","clip":"c4","ofx":[]})", ""},
          {"effect.ofx_chain", R"({"clip": "c4", "chain": [{"plugin": " "}]})",
           R"({"op":"set","clip":"c4","ofx":[{"plugin":" "}]})", "an OFX effect names its plug-in"},
      });
}

TEST(EffectOps, RemoveTakesOffOnlyItsKind) {
  auto t = applyCall(effectCut(), "effect.remove", R"({"clip": "c4", "kind": "glow"})");
  ASSERT_TRUE(t) << t.error().message();
  // A reference into the timeline that t holds, so t has to outlive it.
  const auto& fx = engine::clip(t.timeline(), "c4")->fx;
  // An assertion and not an expectation, since fx[0] must not be read from an empty list.
  ASSERT_EQ(fx.size(), 1u);
  // Compares the whole effect, so the blur must also keep its amount of 0.2.
  EXPECT_EQ(fx[0], (engine::Effect{.kind = "blur", .amount = 0.2}));
}

// The chain is refused by the engine's own allow-list before anything is
// lowered, with its words; only an allowed chain reaches a command.
TEST(EffectOps, FilterLowersOnlyWhatTheAllowListTakes) {
  // The chains differ in form: a filter that opens a file, a file option inside another filter, a
  // second chain after a semicolon, an output label and quoted names.
  for (const char* chain : {"movie=/etc/passwd", "drawtext=textfile=/etc/passwd", "hqdn3d;hflip",
                            "scale=2:2[out]", "curves=psfile=/tmp/x.acv", "hflip,'vflip'"}) {
    SCOPED_TRACE(chain);
    // The expected words come from the engine itself, so rewording a message there doesn't break
    // this loop.
    auto want = engine::CheckPlugin(chain);
    ASSERT_FALSE(want);
    // Building the arguments as JSON and dumping them escapes whatever characters the chain holds.
    auto got = lowerCall(pictureCut(), "effect.filter",
                         nlohmann::json{{"clip", "c4"}, {"chain", chain}}.dump());
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), want.error().message());
  }
  // The loop only shows that two messages agree; this case fixes the actual words for one of them.
  auto got = lowerCall(pictureCut(), "effect.filter", R"({"clip": "c4", "chain": "movie=x.mp4"})");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(),
            "filter can't use movie: it isn't one of the picture filters an effect may use");
}

TEST(EffectOps, RefusedCalls) {
  struct Case {
    const char* op;
    const char* args;
    const char* msg;
  };
  for (const Case& c : {
           // An empty chain is accepted for c4 in the golden rows, so here it can only be the clip
           // that is refused.
           Case{"effect.ofx_chain", R"({"clip": "c77", "chain": []})", "no clip c77"},
           Case{"effect.ofx_chain", R"({"clip": "c4", "chain": [{"plugin": "p", "params": 3}]})",
                "chain is [{plugin, params, off}, …]"},
           Case{"effect.ofx_chain", R"({"clip": "c4", "chain": [{"plugin": 7}]})",
                "chain is [{plugin, params, off}, …]"},
           Case{"effect.ofx_chain", R"({"clip": "c4", "chain": [[1]]})",
                "effect.ofx_chain.chain[] is an object, not [1]"},
           Case{"effect.ofx", R"({"clip": "c4", "plugin": "p"})",
                "effect.ofx is not an edit of the timeline"},
           Case{"effect.plugins", R"({})", "effect.plugins is not an edit of the timeline"},
           Case{"effect.add", R"({"clip": "c4", "kind": "sparkle"})",
                "effect.add.kind is one of blur, glow, rgb_split, mono, grain, vignette, shake, "
                "chroma_key, luma_key, zoom_blur, motion_blur, invert, halftone, color_pop, "
                "edges, ink, echo, smooth_slow, steps, shadow, halation, flare, scanlines, "
                "glitch, photocopy, outline, trail, fill_blur, not \"sparkle\""},
           Case{"effect.add", R"({"clip": "c4", "kind": "blur", "amount": 1.5})",
                "effect.add.amount is 0 to 1, not 1.5"},
           Case{"effect.transition", R"({"clip": "c11", "kind": "whip", "len": 0})",
                "effect.transition.len is at least 1 (frames), not 0"},
           Case{"effect.transition", R"({"clip": "c11", "kind": "whip", "dir": "back"})",
                "effect.transition.dir is one of left, right, up, down, not \"back\""},
           Case{"effect.filter", R"({"clip": "c4"})",
                "effect.filter needs chain (FFmpeg filters, such as hqdn3d=4:3:6:4)"},
       }) {
    // Several cases share an op, so the trace carries the arguments too.
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    auto got = lowerCall(pictureCut(), c.op, c.args);
    ASSERT_FALSE(got);
    // The whole message has to match, so a kind added to the engine's table also changes the text
    // expected for "sparkle".
    EXPECT_EQ(got.error().message(), c.msg);
  }
}

TEST(EffectOps, SearchFindsThem) {
  const auto blur = SearchOps("blur");
  ASSERT_FALSE(blur.empty());
  // No op is called blur; the word has to lead to effect.add ahead of the other results.
  EXPECT_EQ(blur.front()->Name, "effect.add");
  const auto openfx = SearchOps("openfx plugin");
  ASSERT_FALSE(openfx.empty());
  // Only the domain is checked, which leaves open which effect op ranks first.
  EXPECT_EQ(openfx.front()->Domain, "effect");
}

}  // namespace
}  // namespace tulvo::registry
