/*
 * Checks the text ops from declaration to result. The first test pins their order, params and
 * metadata; the second sends calls through Validate, Lower and the engine's Apply on an example
 * cut, comparing exact commands and refusals; the last asks the search for ops by everyday words.
 * The ops are mostly reached through ByName, so the tests also need them to be registered.
 */
#include "internal/engine/registry/text_ops.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/fixture_test.h"
#include "internal/engine/registry/registry.h"
#include "internal/engine/registry/search.h"
#include "internal/jsonform/record.h"

namespace tulvo::registry {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// Keeps the params' order, which the ElementsAre check on the captions op depends on.
std::vector<std::string> namesOf(const std::vector<Param>& params) {
  std::vector<std::string> out;
  for (const Param& p : params) out.push_back(p.Name);
  return out;
}

TEST(TextOps, DefinitionsInTheirOrder) {
  std::vector<std::string> names;
  for (const auto& o : textOps()) names.push_back(o.Name);
  EXPECT_THAT(names, ElementsAre("text.add", "text.captions", "text.set"));

  const auto style = titleStyle();
  // An assert, not an expectation, because the checks below read the first and last entries and
  // fixed places in the list.
  ASSERT_EQ(style.size(), 43u);
  EXPECT_EQ(style.front().Name, "font");
  EXPECT_EQ(style.back().Name, "per");
  for (const Param& p : style) {
    EXPECT_TRUE(p.Kept) << p.Name;
    EXPECT_EQ(p.Dest, "style." + p.Name);
    EXPECT_FALSE(p.Required) << p.Name;
    EXPECT_TRUE(p.Unit.empty() && p.Key.empty()) << p.Name;
  }
  // Two calls give two lists.
  auto changed = titleStyle();
  // Place 1 is size. Changing this copy and then asking for a new list shows that the params are
  // not shared between calls.
  changed[1].Doc = "changed";
  EXPECT_EQ(titleStyle()[1].Doc, "Line height, part of the frame's height");
  // Place 32 is in, and 12 is the number of ways in that the engine's table holds, so a new one
  // changes this count and the refusal for zoom below.
  EXPECT_THAT(titleStyle()[32].Enum, ::testing::SizeIs(12));

  const auto& add = *ByName("text.add");
  EXPECT_EQ(add.Domain, "text");
  EXPECT_EQ(add.Engine, "title");
  EXPECT_THAT(add.Keywords, ::testing::Contains("lower third"));
  EXPECT_EQ(add.Interchange.at("fcpxml"), "yes, with style");
  // The op's own nine params plus the style list, which shows that neither displaced the other.
  EXPECT_EQ(add.params().size(), 9u + 43u);
  EXPECT_EQ(add.param("look")->Enum.front(), "bold_caption");
  EXPECT_EQ(add.param("look")->Enum.back(), "sport");
  EXPECT_EQ(add.param("text")->Doc, "The words; \\n breaks a line");

  const auto& captions = *ByName("text.captions");
  EXPECT_TRUE(captions.Build);
  EXPECT_THAT(captions.Reads, ElementsAre("timeline", "sources"));
  EXPECT_THAT(captions.Writes, ElementsAre("clips", "tracks"));
  const auto& params = captions.params();
  // The captions op's own params must be the first nine, in this order, with the style params
  // after them.
  EXPECT_THAT(
      namesOf(std::vector<Param>(params.begin(), params.begin() + 9)),
      ElementsAre("from", "to", "look", "chars", "lines", "pause", "hold", "least", "track"));
  EXPECT_THAT(namesOf(ByName("text.set")->params()),
              ::testing::IsSupersetOf({"clip", "text", "look", "word_at"}));
}

// Each call validated and lowered on the example cut: its exact commands
// and the engine's answer, or validation's refusal.
TEST(TextOps, LowerOnlyWhatIsGiven) {
  struct Case {
    const char* op;
    const char* args;
    const char* want;  // the commands, or the refusal
    const char* applyRefused = "";
  };
  // The limits are tried from both sides: in_len 240 and size 0.3 are taken while 241 and 0.01 are
  // refused, and chars is refused at 7 and 81. In the commands, top-level fields follow the
  // command's own order and style keys come alphabetically, whatever order the call used.
  const Case cases[] = {
      {"text.set", R"({"clip": "c14", "size": 0.09})",
       R"({"op":"set","clip":"c14","style":{"size":0.09}})"},
      {"text.set", R"({"clip": "c14", "text": "AFTER", "look": "neon", "upper": true})",
       R"({"op":"set","clip":"c14","text":"AFTER","look":"neon","style":{"upper":true}})"},
      {"text.set", R"({"clip": "c1", "size": 0.09})",
       R"({"op":"set","clip":"c1","style":{"size":0.09}})", "src beach_01 on V1 is not a title"},
      // No style defaults are sent.
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi"})",
       R"({"op":"title","len":20,"at":10,"text":"Hi"})"},
      // Hollow letters pass validation; the engine asks for their stroke.
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi", "color": "none", "fade_in": 4})",
       R"({"op":"title","len":20,"at":10,"fade_in":4,"text":"Hi","style":{"color":"none"}})",
       "hollow letters (color none) need a stroke"},
      {"text.add",
       R"({"at": 10, "len": 20, "text": "Hi", "color": "none", "stroke": 0.1, "track": "V2"})",
       R"({"op":"title","len":20,"at":10,"track":"V2","text":"Hi","style":{"color":"none","stroke":0.1}})"},
      {"text.add",
       R"({"at": 600, "len": 20, "text": "Hi", "in_len": 240, "size": 0.3, "path": [[0, 0.5], [1, 0.5]]})",
       R"({"op":"title","len":20,"at":600,"text":"Hi","style":{"in_len":240,"path":[[0,0.5],[1,0.5]],"size":0.3}})"},
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi", "color": "red"})",
       "text.add.color is a colour as #rrggbb, not \"red\""},
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi", "in_len": 241})",
       "text.add.in_len is 0 to 240, not 241"},
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi", "size": 0.01})",
       "text.add.size is 0.02 to 0.3, not 0.01"},
      {"text.add", R"({"at": 10, "len": 20, "text": "Hi", "in": "zoom"})",
       "text.add.in is one of fade, pop, slam, rise, slide_up, slide_down, slide_left, "
       "slide_right, typewriter, flicker, blur, drop, not \"zoom\""},
      {"text.captions", R"({"chars": 7})", "text.captions.chars is 8 to 80, not 7"},
      {"text.captions", R"({"chars": 81})", "text.captions.chars is 8 to 80, not 81"},
      {"text.captions", R"({"lines": 0})", "text.captions.lines is 1 to 3, not 0"},
      {"text.captions", R"({"lines": 4})", "text.captions.lines is 1 to 3, not 4"},
  };
  const auto sources = testing::exampleSources();
  const auto cut = testing::titledCut();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args);
    const auto& op = *ByName(c.op);
    Args args = json::parse(c.args);
    // A refused call ends here, with want holding the message. If a call is refused by surprise,
    // its message won't match the commands in want; if one that should be refused gets through,
    // its commands won't match the message. Either way the case fails.
    if (auto bad = op.Validate(args)) {
      EXPECT_EQ(bad->Msg, c.want);
      continue;
    }
    auto lowered = op.Lower(cut, sources, args);
    ASSERT_TRUE(lowered) << lowered.error().message();
    // Just the first command is compared below, so a second one would go unseen without this.
    ASSERT_EQ(lowered->size(), 1u);
    EXPECT_EQ(jsonform::toJSON(lowered->front()), c.want);
    auto applied = engine::Apply(sources, cut, *lowered);
    // Tests for a first character: with some text in applyRefused the engine must refuse the
    // commands with a message containing it, and otherwise it must take them. The outcome is not
    // kept, so each case starts from the same cut.
    if (*c.applyRefused) {
      ASSERT_FALSE(applied);
      EXPECT_THAT(applied.error().Msg, ::testing::HasSubstr(c.applyRefused));
    } else {
      EXPECT_TRUE(applied) << applied.error().message();
    }
  }

  // Without arguments the captions take the declared defaults.
  auto lowered = ByName("text.captions")->Lower(cut, sources, {});
  ASSERT_TRUE(lowered) << lowered.error().message();
  // Looks at the second command, the first title laid down. It starts at record frame 2, and
  // word_at counts from there, so um is said at frame 20 and the title ends at 32.
  EXPECT_EQ(
      jsonform::toJSON(lowered->at(1)),
      R"({"op":"title","len":30,"at":2,"track":"V4","text":"so um","look":"clean","style":{"word_at":[0,18]}})");
}

// The wanted op must come first, not just be found. Neither remove nor silence stands in the
// definition of timeline.tighten, so that query checks that the search knows more than the op's
// own wording.
TEST(TextOps, SearchFindsTheWordsOps) {
  struct Case {
    const char* query;
    const char* op;
  };
  for (auto [query, op] :
       {Case{"captions", "text.captions"}, Case{"tighten", "timeline.tighten"},
        Case{"remove silence", "timeline.tighten"}, Case{"lower third", "text.add"}}) {
    const auto hits = SearchOps(query);
    ASSERT_FALSE(hits.empty()) << query;
    EXPECT_EQ(hits.front()->Name, op) << query;
  }
}

}  // namespace
}  // namespace tulvo::registry
