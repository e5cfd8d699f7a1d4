/*
 * Sends JSON commands through Apply against one small timeline and checks either the exact words
 * of the refusal or the fields of the clips that come back. The JSON goes through parsed, then
 * run, and from there refusal or after turns the outcome into a string or a timeline that the
 * tests can compare. Both build a new fixture on each call, so one case can't disturb another; a
 * test that needs a second step passes the returned timeline to run itself. Refusals are compared
 * whole, so a change of wording in the rules has to be made here too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/edit_fixture_test.h"
#include "internal/engine/edit/look_fields.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

using namespace ::tulvo::engine::testing;

// Built once, on first use. The still is given one frame and the still flag, which lets the speed
// bounds be tried without running out of source.
const Sources& sources() {
  static const Sources s = [] {
    Source still = sourceOf("st", 1);
    still.still = true;
    return tableOf({sourceOf("s1", 1000), sourceOf("short", 30), still});
  }();
  return s;
}

// The fill is unlike the white text colour, so a test can see whether a look keeps it.
Clip titled(std::string id, std::string track, int64_t at, int64_t len) {
  Clip c = titleOn(std::move(id), std::move(track), at, len);
  c.title->size = 0.06;
  c.title->y = 0.82;
  c.title->color = "#ffffff";
  c.title->fill = "#123456";
  return c;
}

// V1: c1 then c2 (s1), cut at 10; A1: a1, c1's sound, and a2, linked to c1
// but with another in point; V2: the title t1 and a clip of a still; V3:
// two clips of a 30-frame source that have no handles at their cut.
Timeline fixture() {
  // Both start at source frame 100, which leaves room to play backwards and makes them the same
  // source range. The other linked sound clip starts at 50, so the shared link alone doesn't make
  // it a match.
  Clip c1 = clipOn("c1", "V1", 0, 10, 100);
  Clip a1 = clipOn("a1", "A1", 0, 10, 100);
  Clip a2 = clipOn("a2", "A1", 20, 10, 50);
  c1.link = a1.link = a2.link = "l1";
  // The first short clip uses source frames 20 to 29 of 30 and the second starts at 0, so neither
  // side of that cut has a spare frame. The cut on V1 has plenty: c1 stops at 110 of 1000 and c2
  // starts at 200.
  return timelineOf({trackOf("V1"), trackOf("V2"), trackOf("V3"), trackOf("A1")},
                    {c1, clipOn("c2", "V1", 10, 10, 200), a1, a2, titled("t1", "V2", 0, 50),
                     clipOn("still", "V2", 60, 10, 0, "st"), clipOn("h1", "V3", 0, 10, 20, "short"),
                     clipOn("h2", "V3", 10, 10, 0, "short")});
}

// Uses EXPECT, since gtest's ASSERT can't return from a function that gives back a value. Bad JSON
// is reported and the test carries on with whatever was read.
Op parsed(const std::string& json) {
  Op o;
  EXPECT_TRUE(jsonform::fromJSON(json, o).ok()) << json;
  return o;
}

// The whole list goes to a single Apply, so a later command works on what the earlier ones left.
Applied run(const Timeline& t, const std::vector<std::string>& ops) {
  std::vector<Op> list;
  for (const std::string& j : ops) list.push_back(parsed(j));
  return Apply(sources(), t, list);
}

// Gives an empty string when the command is accepted, which is what the acceptance test compares
// with.
std::string refusal(const std::string& json) {
  Applied r = run(fixture(), {json});
  return r ? "" : r.error().Msg;
}

// On failure the message shows the last command, whichever one was refused, and the empty timeline
// lets the test run on. The streamed text is evaluated only on failure, so error() isn't read from
// a good result.
Timeline after(const std::vector<std::string>& ops) {
  Applied r = run(fixture(), ops);
  EXPECT_TRUE(r.ok()) << ops.back() << ": " << r.error().Msg;
  return r ? r.timeline() : Timeline{};
}

// The reference points into the timeline, which must outlive it. An unknown id gives a default
// clip, so the caller never dereferences null.
const Clip& of(const Timeline& t, const std::string& id) {
  static const Clip none;
  const Clip* c = clip(t, id);
  return c ? *c : none;
}

// Read from the table itself, so adding a look doesn't break the expected refusal. The names must
// come in the order in which the rule lists them.
std::string lookNames() {
  std::string s;
  for (const auto& [name, _] : Looks()) s += (s.empty() ? "" : ", ") + name;
  return s;
}

// Commands with two faults pin the order of the checks: exposure 5 with contrast 2 is refused for
// the exposure, so reordering the rules would show here.
TEST(LookFields, RefusesWithTheFirstFailingRule) {
  struct Case {
    std::string op;
    std::string want;
  };
  // Limits are passed by little where possible: fades of 5 and 6 make 11 on a 10-frame clip, frame
  // 10 is one past the last that can be held, and speed 4 over 10 frames needs 40 source frames
  // where there are 30.
  const std::vector<Case> cases{
      {R"({"op":"set","clip":"c1","fade_in":5,"fade_out":6})",
       "fades of 5 and 6 frames don't fit in src s1 on V1 (10 frames)"},
      {R"({"op":"set","clip":"c1","fade_in":-1})",
       "fades of -1 and 0 frames don't fit in src s1 on V1 (10 frames)"},
      {R"({"op":"set","clip":"t1","speed":2})", "the title “Hello” on V2 has no speed"},
      {R"({"op":"set","clip":"t1","freeze":false})", "the title “Hello” on V2 has no speed"},
      {R"({"op":"set","clip":"c1","speed":0.005})",
       "speed is 0.01 to 100 (below 0 plays backwards)"},
      {R"({"op":"set","clip":"c1","speed":-0.005})",
       "speed is 0.01 to 100 (below 0 plays backwards)"},
      {R"({"op":"set","clip":"c1","speed":100.5})",
       "speed is 0.01 to 100 (below 0 plays backwards)"},
      {R"({"op":"set","clip":"c1","freeze":true,"hold_at":10})",
       "src s1 on V1 is 10 frames long: the frame to hold is 0 to 9"},
      {R"({"op":"set","clip":"h2","speed":4})",
       "at that speed src short on V3 needs 40 source frames from its in point, and src short has "
       "30"},
      {R"({"op":"set","clip":"c1","dissolve":-1})", "a dissolve is 0 frames or more"},
      {R"({"op":"set","clip":"c1","dissolve":5})",
       "nothing cuts into src s1 on V1: a dissolve needs a clip right before it (use a fade in)"},
      {R"({"op":"set","clip":"h2","dissolve":4})",
       "a 4-frame dissolve needs 4 frames of handles between src short on V3 (0 before its in "
       "point) and src short on V3 (0 after its out point)"},
      {R"({"op":"set","clip":"c1","exposure":5,"contrast":2})", "exposure is -4 to 4"},
      {R"({"op":"set","clip":"c1","exposure":1,"tint":-1.5})", "tint is -1 to 1"},
      {R"({"op":"set","clip":"t1","exposure":1})",
       "the title “Hello” on V2 has no picture to grade"},
      {R"({"op":"set","clip":"a1","saturation":0.5})", "src s1 on A1 has no picture to grade"},
      {R"({"op":"set","clip":"c1","color":"#ffffff","text":"x"})", "src s1 on V1 is not a title"},
      {R"({"op":"set","clip":"t1","look":"nope"})", "look is one of " + lookNames()},
      {R"({"op":"set","clip":"t1","style":{"opacity":1}})",
       "style: opacity is the command's own field, not the style's (put it beside style). style "
       "takes text, look, size, y, x, color, bold, band, font, align, width, upper, tracking, "
       "leading, stroke, stroke_color, shadow, shadow_color, shadow_hard, glow, glow_color, box, "
       "box_color, box_opacity, box_radius, box_pad, highlight, words, fill, fill_to, fill_angle, "
       "fill_radial, in, out, in_len, out_len, by, stagger, path, path_start, path_keys, per, "
       "karaoke, word_at, emphasis"},
      {R"({"op":"set","clip":"t1","style":{"sparkle":1}})",
       "style: unknown field \"sparkle\"; style takes text, look, size, y, x, color, bold, band, "
       "font, align, width, upper, tracking, leading, stroke, stroke_color, shadow, shadow_color, "
       "shadow_hard, glow, glow_color, box, box_color, box_opacity, box_radius, box_pad, "
       "highlight, words, fill, fill_to, fill_angle, fill_radial, in, out, in_len, out_len, by, "
       "stagger, path, path_start, path_keys, per, karaoke, word_at, emphasis (inspect what=ops "
       "finds faces, looks, ins and outs)"},
      {R"({"op":"set","clip":"t1","style":{"size":"big"}})",
       "style: size: want a number, not a text"},
      // Several bad keys: the first in byte order is reported.
      {R"({"op":"set","clip":"t1","style":{"width":"w","align":7}})",
       "style: align: want a text, not a number"},
      {R"({"op":"set","clip":"t1","size":0.31})", "size is 0.02 to 0.3 of the picture's height"},
      {R"({"op":"set","clip":"t1","y":-0.1})", "y is 0 (top) to 1 (bottom)"},
      {R"({"op":"set","clip":"t1","color":"#fffff"})", "color is #rrggbb"},
      {R"({"op":"set","clip":"t1","color":"ffffff"})", "color is #rrggbb"},
  };
  for (const Case& tc : cases) EXPECT_EQ(refusal(tc.op), tc.want) << tc.op;
}

// Fades of 4 and 6 fill the 10 frames exactly. Speed 100 needs the still, because 10 frames at
// that speed would take 1000 source frames and c1 has 900 from its in point. A dissolve of 0
// passes even where nothing cuts into the clip.
TEST(LookFields, AcceptsTheEndsOfEachBound) {
  for (const std::string& op : std::vector<std::string>{
           R"({"op":"set","clip":"c1","fade_in":4,"fade_out":6})",
           R"({"op":"set","clip":"still","speed":100})",
           R"({"op":"set","clip":"still","speed":-100})",
           R"({"op":"set","clip":"c1","speed":0.01})", R"({"op":"set","clip":"c1","speed":-0.5})",
           R"({"op":"set","clip":"c1","exposure":4,"contrast":-1})",
           R"({"op":"set","clip":"c1","dissolve":0})", R"({"op":"set","clip":"c2","dissolve":5})",
           R"({"op":"set","clip":"c1","color":"#00ff00"})",
           R"({"op":"set","clip":"t1","size":0.3,"y":0})"})
    EXPECT_EQ(refusal(op), "") << op;
}

// The second command names only the fade out, so the stored fade in of 2 must be counted: 2 + 9 is
// 11, over the 10 frames.
TEST(LookFields, FadesAreMeasuredAgainstTheClipsOtherFade) {
  const Timeline t = after({R"({"op":"set","clip":"c1","fade_in":2})"});
  EXPECT_EQ(of(t, "c1").fade_in, 2);
  Applied r = run(t, {R"({"op":"set","clip":"c1","fade_out":9})"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Msg, "fades of 2 and 9 frames don't fit in src s1 on V1 (10 frames)");
}

// The command doesn't ask for linked, yet the partner follows, since picture and sound of one
// range would drift apart at different speeds.
TEST(LookFields, SpeedIsStoredAndCarriedToTheLinkedPartnerOfTheSameRange) {
  Timeline t = after({R"({"op":"set","clip":"c1","speed":-0.5})"});
  EXPECT_EQ(of(t, "c1").speed, -0.5);
  EXPECT_EQ(of(t, "a1").speed, -0.5);
  EXPECT_EQ(of(t, "a2").speed, 0) << "another in point is left alone";
  // Normal speed is stored as 0, not 1, which also keeps the field out of the JSON.
  t = after({R"({"op":"set","clip":"c1","speed":2})", R"({"op":"set","clip":"c1","speed":1})"});
  EXPECT_EQ(of(t, "c1").speed, 0);
  EXPECT_EQ(jsonform::toJSON(of(t, "c1")).find("speed"), std::string::npos);
}

TEST(LookFields, FreezeHoldsAFrameAndUnfreezingGivesTheInPointBack) {
  // Holding frame 4 moves the in point from 100 to 104 and keeps the old 100 in held_from, which
  // unfreezing needs.
  Timeline t = after({R"({"op":"set","clip":"c1","freeze":true,"hold_at":4})"});
  EXPECT_TRUE(of(t, "c1").freeze);
  EXPECT_EQ(of(t, "c1").in, 104);
  EXPECT_EQ(of(t, "c1").held_from, 100);
  EXPECT_EQ(of(t, "a1").in, 104) << "the partner follows";
  EXPECT_EQ(of(t, "a1").held_from, 100);

  // Starts from the frozen timeline. If hold_at were applied again, the in point would move on and
  // the held picture would change.
  Applied again = run(t, {R"({"op":"set","clip":"c1","freeze":true,"hold_at":7})"});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(of(again.timeline(), "c1").in, 104) << "a frozen clip keeps its in";

  Applied off = run(t, {R"({"op":"set","clip":"c1","freeze":false})"});
  ASSERT_TRUE(off.ok());
  EXPECT_FALSE(of(off.timeline(), "c1").freeze);
  EXPECT_EQ(of(off.timeline(), "c1").in, 100);
  EXPECT_FALSE(of(off.timeline(), "c1").held_from.has_value());

  // Holding frame 0 leaves the in point at 100, so there is nothing to give back and held_from
  // stays unset.
  t = after({R"({"op":"set","clip":"c1","freeze":true,"hold_at":0})"});
  EXPECT_EQ(of(t, "c1").in, 100);
  EXPECT_FALSE(of(t, "c1").held_from.has_value()) << "the held frame is the in point";
}

TEST(LookFields, PrimariesThatEndAtZeroRemoveTheGrade) {
  // The exposure of 1 is gone from the result: the grade object replaces the primaries instead of
  // merging with them.
  Timeline t = after({R"({"op":"set","clip":"c1","exposure":1,"grade":{"hue":10}})"});
  ASSERT_TRUE(of(t, "c1").grade.has_value());
  EXPECT_EQ(of(t, "c1").grade->hue, 10) << "a whole grade wins over the primaries";
  EXPECT_EQ(of(t, "c1").grade->exposure, 0);
  // With both primaries back at 0 the grade is dropped altogether, not kept as a record of zeros.
  t = after({R"({"op":"set","clip":"c1","exposure":1,"temp":0.5})",
             R"({"op":"set","clip":"c1","exposure":0,"temp":0})"});
  EXPECT_FALSE(of(t, "c1").grade.has_value());
}

TEST(LookFields, TitleFields) {
  // A colour on a clip that is not a title changes nothing.
  EXPECT_EQ(of(after({R"({"op":"set","clip":"c1","color":"#ABCDEF"})"}), "c1"),
            of(fixture(), "c1"));

  // The text loses its outer white space and the colour is stored in lower case.
  Timeline t =
      after({R"({"op":"set","clip":"t1","text":"  Hi there \n","color":"#ABCDEF","bold":true})"});
  const Title& a = *of(t, "t1").title;
  EXPECT_EQ(a.text, "Hi there");
  EXPECT_EQ(a.color, "#abcdef");
  EXPECT_TRUE(a.bold);

  t = after({R"({"op":"set","clip":"t1","look":"headline"})"});
  // Taken afresh after t is assigned, since the earlier reference pointed into the clips that were
  // replaced. The expected title starts from the look's whole record, so a size or position left
  // over from the old title would fail.
  const Title& l = *of(t, "t1").title;
  Title want = Looks().at("headline");
  want.text = "Hello";
  want.fill = "#123456";
  want.look = "headline";
  EXPECT_EQ(l, want) << "a look keeps the words and the fill";

  // The command's own fields win over style, and style over the look.
  t = after(
      {R"({"op":"set","clip":"t1","look":"headline","style":{"size":0.1,"y":0.2,"font":null},"y":0.3})"});
  // Three layers meet here: style's size beats the look's, and the command's y of 0.3 beats
  // style's 0.2.
  const Title& s = *of(t, "t1").title;
  EXPECT_EQ(s.size, 0.1);
  EXPECT_EQ(s.y, 0.3);
  EXPECT_EQ(s.font, "") << "null clears the field";
  EXPECT_EQ(s.look, "headline");
}

// The reader's "json: " prefix is dropped where present. An unknown field that the command itself
// takes gets a pointer to the right place instead of the list of style fields.
TEST(StyleError, WordsTheReadersMessages) {
  EXPECT_EQ(styleError("json: cannot read"), "cannot read");
  EXPECT_TRUE(
      styleError("unknown field \"fade_in\"").starts_with("fade_in is the command's own field"));
  EXPECT_TRUE(styleError("json: unknown field \"zz\"")
                  .starts_with("unknown field \"zz\"; style takes text, look,"));
}

}  // namespace
}  // namespace tulvo::engine
