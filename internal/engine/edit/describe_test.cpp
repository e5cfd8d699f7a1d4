/*
 * Checks labels by parsing commands from JSON, running them through Describe and comparing the
 * whole text. Most cases share one timeline from edited() and one source table from sources(),
 * whose ids and names the expected labels rely on, so a change to either fixture can break several
 * tests. Describe takes the timeline as const, so the rows of a table do not affect one another.
 * Time codes get timelines of their own with other rates and starts, and capital() is tested
 * directly.
 */
#include "internal/engine/edit/describe.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal/jsonform/record.h"

namespace tulvo::engine {
namespace {

Op parsed(const std::string& json) {
  Op o;
  // A non-fatal check, since a function that returns a value cannot use ASSERT_TRUE. After a parse
  // failure the text is printed and the test goes on with whatever the op holds.
  EXPECT_TRUE(jsonform::fromJSON(json, o).ok()) << json;
  return o;
}

// Sets only the id and the source; place, length and track stay at their defaults because the
// labels tested here do not depend on them.
Clip cut(std::string id, std::string src) {
  Clip c;
  c.id = std::move(id);
  c.src = std::move(src);
  return c;
}

Clip titled(std::string id, std::string text) {
  // A title has no source, so its label has to come from the text.
  Clip c = cut(std::move(id), "");
  c.title.emplace().text = std::move(text);
  return c;
}

// Counts copies, not bytes: 40 copies of "é" are 40 characters but 80 bytes in UTF-8. The long
// titles can thus tell a limit on characters from one on bytes.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// 25 fps from 01:00:00:00, with one clip of every kind the clip phrase tells
// and a multicam clip whose first angle has a name.
Timeline edited() {
  Timeline t;
  t.fps = 25;
  // 90000 frames at 25 fps are 3600 seconds, which puts frame 0 at 01:00:00:00.
  t.start = 90000;
  t.clips.push_back(cut("c1", "s1"));
  t.clips.push_back(titled("c2", "End"));
  Clip motion = cut("c3", "");
  motion.motion.emplace().name = "counter";
  t.clips.push_back(std::move(motion));
  Clip adjustment = cut("c4", "");
  adjustment.adjustment = true;
  t.clips.push_back(std::move(adjustment));
  Clip angles = cut("c5", "s2");
  // The first angle has a name and the second has none, so one is labelled "B" and the other by
  // its index, 1.
  angles.angles = {{"s2", 0, "B"}, {"s1", 4, ""}};
  t.clips.push_back(std::move(angles));
  // No source has this id, so the label falls back on the id itself: "Delete gone".
  t.clips.push_back(cut("c6", "gone"));
  // One character over the limit of 40, and c8 is exactly on it; together they pin where
  // shortening starts.
  t.clips.push_back(titled("c7", repeated("é", 41)));
  t.clips.push_back(titled("c8", repeated("é", 40)));
  // Holds both a title and a motion, to show that the title is the one named.
  Clip both = titled("c9", "Both");
  both.motion.emplace().name = "counter";
  t.clips.push_back(std::move(both));
  t.clips.push_back(cut("c1", "s2"));  // a later clip with a taken id is never named
  return t;
}

// s1 has a name and s2 has none, so s2 is labelled by its id. Other ids used in the tests, such as
// "s9" and "gone", must stay out of this table, or the fallback cases would no longer test a
// missing source.
Sources sources() {
  Source interview;
  interview.id = "s1";
  interview.name = "Interview";
  Source unnamed;
  unnamed.id = "s2";
  return Sources(Sources::Map{{"s1", interview}, {"s2", unnamed}});
}

// One command as JSON and the exact label expected for it.
struct Case {
  std::string op;
  std::string label;
};

void expectLabels(const Timeline& t, const std::vector<Case>& cases) {
  const Sources s = sources();
  // Prints the command's JSON on a mismatch, since the rows of a table share this one line and
  // could not be told apart otherwise.
  for (const Case& c : cases) EXPECT_EQ(Describe(t, s, parsed(c.op)), c.label) << c.op;
}

TEST(Describe, NamesTheClipAsThePersonSawIt) {
  // 39 characters and the ellipsis make 40, so a shortened title is as long as the longest one
  // shown whole.
  const std::string cut39 = repeated("é", 39) + "…";
  // An unknown clip id reads as "a clip", while an unknown source id is shown as it is. The
  // replace rows name the old clip first and then the new source.
  expectLabels(
      edited(),
      {
          {R"({"op":"delete","clip":"c1"})", "Delete Interview"},
          {R"({"op":"delete","clip":"c2","ripple":true})", "Ripple delete the title “End”"},
          {R"({"op":"delete","clip":"c3"})", "Delete the motion clip counter"},
          {R"({"op":"delete","clip":"c4"})", "Delete the adjustment layer"},
          {R"({"op":"delete","clip":"c5"})", "Delete s2"},
          {R"({"op":"delete","clip":"c6"})", "Delete gone"},
          {R"({"op":"delete","clip":"c7"})", "Delete the title “" + cut39 + "”"},
          {R"({"op":"delete","clip":"c8"})", "Delete the title “" + repeated("é", 40) + "”"},
          {R"({"op":"delete","clip":"c9"})", "Delete the title “Both”"},
          {R"({"op":"delete","clip":"c99"})", "Delete a clip"},
          {R"({"op":"move","clip":"c99","at":10})", "Move a clip to 01:00:00:10"},
          {R"({"op":"replace","clip":"c1","src":"s9"})", "Replace Interview with s9"},
          {R"({"op":"replace","clip":"c2","src":"s2"})", "Replace the title “End” with s2"},
      });
}

TEST(Describe, CountsTheClipsOfADelete) {
  // The single "clip" and the "clips" list are added up, and a repeated id counts twice: c1 given
  // twice reads as 2 clips. A total of one is named like a single clip, even when it comes from
  // the list, and no clips at all still gives a label.
  expectLabels(edited(), {
                             {R"({"op":"delete","clips":["c1","c2"]})", "Delete 2 clips"},
                             {R"({"op":"delete","clip":"c3","clips":["c1"]})", "Delete 2 clips"},
                             {R"({"op":"delete","clips":["c1","c1"],"ripple":true})",
                              "Ripple delete 2 clips"},
                             {R"({"op":"delete","clips":["c2"]})", "Delete the title “End”"},
                             {R"({"op":"delete"})", "Delete 0 clips"},
                         });
}

// Only the first group of fields held is named; a present optional field
// counts whatever its value.
TEST(Describe, NamesTheFirstGroupASetHolds) {
  // Many rows hold fields of two groups to pin which one wins. From grade on the order is masks,
  // keyframes, effects, sound, speed, text, composite, transform, media, gain, off; dissolve and
  // fade each win over grade. Presence is enough for fields such as tint 0 or an empty filter, but
  // an empty blend, media or look counts as not given. A dissolve of 0 or less reads as its
  // removal.
  expectLabels(
      edited(),
      {
          {R"({"op":"set","clip":"c1","dissolve":8,"exposure":0.5})",
           "Dissolve into Interview, 8 fr"},
          {R"({"op":"set","clip":"c1","dissolve":0,"exposure":0.5})",
           "Remove the dissolve into Interview"},
          {R"({"op":"set","clip":"c1","dissolve":-3})", "Remove the dissolve into Interview"},
          {R"({"op":"set","clip":"c1","fade_in":0})", "Fade Interview"},
          {R"({"op":"set","clip":"c1","fade_out":12,"exposure":1})", "Fade Interview"},
          {R"({"op":"set","clip":"c1","tint":0,"masks":[]})", "Grade Interview"},
          {R"({"op":"set","clip":"c1","grade":{}})", "Grade Interview"},
          {R"({"op":"set","clip":"c1","filter":""})", "Grade Interview"},
          {R"({"op":"set","clip":"c1","version":""})", "Grade Interview"},
          {R"({"op":"set","clip":"c1","ofx":[]})", "Grade Interview"},
          {R"({"op":"set","clip":"c1","matte":"","anim":{"x":[]}})", "Masks on Interview"},
          {R"({"op":"set","clip":"c1","anim":{"x":[]},"fx":[]})", "Keyframes on Interview"},
          {R"({"op":"set","clip":"c1","fx":[],"pan":0})", "Effects on Interview"},
          {R"({"op":"set","clip":"c2","look":"clean"})", "Effects on the title “End”"},
          {R"({"op":"set","clip":"c2","style":{"bold":true}})", "Effects on the title “End”"},
          {R"({"op":"set","clip":"c1","route":[],"speed":2})", "Sound of Interview"},
          {R"({"op":"set","clip":"c1","sound_plugins":[]})", "Sound of Interview"},
          {R"({"op":"set","clip":"c1","freeze":false,"text":"x"})", "Speed of Interview"},
          {R"({"op":"set","clip":"c2","text":"","opacity":0.5})", "Change the title “End”"},
          {R"({"op":"set","clip":"c2","color":"#ffffff"})", "Change the title “End”"},
          {R"({"op":"set","clip":"c1","opacity":0,"scale":2})", "Composite Interview"},
          {R"({"op":"set","clip":"c1","blend":"screen"})", "Composite Interview"},
          {R"({"op":"set","clip":"c1","pin":[],"media":"proxy"})", "Transform Interview"},
          {R"({"op":"set","clip":"c1","tile":false})", "Transform Interview"},
          {R"({"op":"set","clip":"c1","media":"proxy","gain":-3})", "Interview → proxy"},
          {R"({"op":"set","clip":"c1","gain":-3,"off":true})", "Interview gain -3.0 dB"},
          {R"({"op":"set","clip":"c1","off":true})", "Disable Interview"},
          {R"({"op":"set","clip":"c1","off":false})", "Enable Interview"},
          {R"({"op":"set","clip":"c1","hold_at":4,"path":[{"in":0,"x":0,"y":0}]})",
           "Change Interview"},
          {R"({"op":"set","clip":"c1","blend":"","media":"","look":""})", "Change Interview"},
          {R"({"op":"set","clip":"c99"})", "Change a clip"},
      });
}

// Many commands appear both with and without their optional fields, since a missing field changes
// the wording: a title without text is "Title", but one with empty text is "Title “”". A missing
// place counts as frame 0. An angle without a name, or with an index past the list, is told by its
// number, and a missing angle reads as "another angle".
TEST(Describe, LabelsEveryOtherCommand) {
  // The title command shortens its text by the same limit as the name of a title clip: 41
  // characters become 39 and the ellipsis.
  const std::string cut39 = repeated("é", 39) + "…";
  // Frame 250 at 25 fps is 10 seconds after the start, so it reads 01:00:10:00. Frame changes
  // above 0 carry a plus sign, and 0 carries none. A timeline_set is a rename only when the name
  // comes alone; fps or width beside it, even width 0, makes it "Timeline settings". Names lose
  // white space at their ends, the no-break space included.
  expectLabels(
      edited(),
      {
          {R"({"op":"insert","src":"s1","at":250})", "Insert Interview at 01:00:10:00"},
          {R"({"op":"overwrite","src":"s9"})", "Overwrite s9 at 01:00:00:00"},
          {R"({"op":"lift","from":25,"to":50})", "Lift 01:00:01:00–01:00:02:00"},
          {R"({"op":"extract","from":0,"to":1})", "Extract 01:00:00:00–01:00:00:01"},
          {R"({"op":"trim","clip":"c1","edge":"head","delta":0})", "Trim Interview head 0 fr"},
          {R"({"op":"trim","clip":"c1","edge":"head","delta":12})", "Trim Interview head +12 fr"},
          {R"({"op":"trim","clip":"c1","edge":"tail","delta":-12})", "Trim Interview tail -12 fr"},
          {R"({"op":"roll","clip":"c1","delta":-4})", "Roll Interview -4 fr"},
          {R"({"op":"slip","clip":"c2","delta":3})", "Slip the title “End” +3 fr"},
          {R"({"op":"slide","clip":"c99"})", "Slide a clip 0 fr"},
          {R"({"op":"split","at":25})", "Cut at 01:00:01:00"},
          {R"({"op":"hold","clip":"c3","at":10})",
           "Hold a frame of the motion clip counter at 01:00:00:10"},
          {R"({"op":"move","clip":"c1","at":50,"track":"V2"})", "Move Interview to 01:00:02:00"},
          {R"({"op":"motion_clip","motion":{"name":"counter"}})", "Motion clip counter"},
          {R"({"op":"motion_clip"})", "Motion clip"},
          {R"({"op":"title","text":"Hello"})", "Title “Hello”"},
          {R"({"op":"title","text":")" + repeated("é", 41) + R"("})", "Title “" + cut39 + "”"},
          {R"({"op":"title","text":""})", "Title “”"},
          {R"({"op":"title"})", "Title"},
          {R"({"op":"adjustment"})", "Adjustment layer"},
          {R"({"op":"keyframe","clip":"c1","value":"opacity"})", "Key opacity on Interview"},
          {R"({"op":"keyframe","clip":"c1","value":"scale","remove":true})",
           "Remove a scale key on Interview"},
          {R"({"op":"effect","clip":"c1","effect":{"kind":"rgb_split"}})",
           "Rgb_split on Interview"},
          {R"({"op":"effect","clip":"c1","effect":{"kind":"rgb_split"},"remove":true})",
           "Remove rgb_split from Interview"},
          {R"({"op":"effect","clip":"c1"})", " on Interview"},
          {R"({"op":"marker","at":0})", "Marker at 01:00:00:00"},
          {R"({"op":"marker","at":25,"name":"Intro \t"})", "Marker at 01:00:01:00 Intro"},
          {R"({"op":"marker_set","marker":"m1"})", "Change marker"},
          {R"({"op":"marker_delete","marker":"m1"})", "Delete marker"},
          {R"({"op":"track_add","kind":"video"})", "Add a video track"},
          {R"({"op":"track_add","kind":"audio"})", "Add a sound track"},
          {R"({"op":"track_add","kind":"midi"})", "Add  track"},
          {R"({"op":"track_remove","track":"V2"})", "Remove track V2"},
          {R"({"op":"timeline_set","name":"Cut two","fps":25})", "Timeline settings"},
          {R"({"op":"timeline_set","name":"Cut two","width":0})", "Timeline settings"},
          {R"({"op":"timeline_set","name":"\u00a0 Cut two \n"})", "Rename the timeline Cut two"},
          {R"({"op":"timeline_set"})", "Timeline settings"},
          {R"({"op":"track_set","track":"A1","gain":-3})", "A1 level -3.0 dB"},
          {R"({"op":"track_set","track":"A1","gain":0,"mute":true})", "A1 level 0.0 dB"},
          {R"({"op":"track_set","track":"V1","off":true})", "Change track V1"},
          {R"({"op":"link","clips":["c1","c5"]})", "Link clips"},
          {R"({"op":"unlink","clip":"c1"})", "Unlink clips"},
          {R"({"op":"solid","color":"#000000"})", "Solid #000000"},
          {R"({"op":"solid"})", "Solid"},
          {R"({"op":"motion","clip":"c1","kind":"ken_burns"})", "Ken_burns on Interview"},
          {R"({"op":"motion","clip":"c1"})", "Camera move on Interview"},
          {R"({"op":"transition","clip":"c2","kind":"dip"})", "Dip into the title “End”"},
          {R"({"op":"transition","clip":"c1"})", "Transition into Interview"},
          {R"({"op":"follow","clip":"c1"})", "Follow the subject in Interview"},
          {R"({"op":"paste","items":[{"id":"x"}],"at":5})", "Paste a clip"},
          {R"({"op":"paste","items":[{"id":"x"},{"id":"y"}]})", "Paste 2 clips"},
          {R"({"op":"multicam","at":50})", "Multicam clip at 01:00:02:00"},
          {R"({"op":"angle","clip":"c5","angle":0})", "Cut s2 to angle B"},
          {R"({"op":"angle","clip":"c5","angle":1})", "Cut s2 to angle 1"},
          {R"({"op":"angle","clip":"c5","angle":7})", "Cut s2 to angle 7"},
          {R"({"op":"angle","clip":"c1"})", "Cut Interview to another angle"},
          {R"({"op":"land","clip":"c1","in":10,"at":25})", "Land Interview at 01:00:01:00"},
          {R"({"op":"restore","clip":"c2"})", "Restore the title “End”"},
          {R"({"op":"track_restore","track":"V2"})", "Restore track V2"},
          {R"({"op":"track_apply","clip":"c1"})", "Track Interview"},
          {R"({"op":"track_apply","clip":"c1","target":"similarity"})",
           "Track Interview, turning and scaling"},
          {R"({"op":"track_apply","clip":"c2","target":"pin"})",
           "Pin the title “End” to a tracked surface"},
          {R"({"op":"track_apply","clip":"c1","target":"mask:1"})", "Track mask 1 of Interview"},
          {R"({"op":"stabilize","clip":"c1"})", "Stabilize Interview"},
          // Names the engine does not know read as themselves.
          {R"({"op":"xyz"})", "xyz"},
          {R"({"op":"Insert","src":"s1"})", "Insert"},
          {R"({"op":""})", ""},
      });
}

// The start is added before the frame is split up: 86400 + 293 at 24 fps is 3612 seconds and 5
// frames, so 01:00:12:05. Fractional rates count at the nearest whole rate with no frames dropped:
// 29.97 counts by 30, so frame 59 is 1 second and 29 frames. A sum below zero reads as zero, hours
// run on past 24 and 99, and the frame field widens to three digits at 240 fps.
TEST(Describe, TimeCodesCountFromTheStartAtTheWholeRate) {
  struct TC {
    double fps;
    int64_t start;
    const char* op;
    const char* label;
  } cases[] = {
      {24, 86400, R"({"op":"split","at":293})", "Cut at 01:00:12:05"},
      {29.97, 108000, R"({"op":"split","at":59})", "Cut at 01:00:01:29"},
      {23.976, 0, R"({"op":"split","at":24})", "Cut at 00:00:01:00"},
      {25, 90000, R"({"op":"split","at":-90001})", "Cut at 00:00:00:00"},
      {24, 0, R"({"op":"split","at":8640000})", "Cut at 100:00:00:00"},
      {240, 0, R"({"op":"split","at":125})", "Cut at 00:00:00:125"},
  };
  const Sources s = sources();
  for (const TC& c : cases) {
    // A new timeline for each case, so that only its rate and start decide the label; splitting by
    // time needs no clips here.
    Timeline t;
    t.fps = c.fps;
    t.start = c.start;
    EXPECT_EQ(Describe(t, s, parsed(c.op)), c.label) << c.fps << " " << c.op;
  }

  // A frame far beyond any timeline, as code may build it, still gets a label.
  Timeline t;
  t.fps = 25;
  t.start = 90000;
  Op far;
  far.op = "split";
  // Adding the start of 90000 would overflow, so the sum has to stay at the largest int64_t. That
  // value divided by 25 leaves 7 frames, and its seconds leave 37 minutes and 12 seconds beyond
  // the whole hours, as the label shows. Wrapping around would give a negative sum instead.
  far.at = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(Describe(t, s, far), "Cut at 102481911520608:37:12:07");
}

// Covers text where upper-casing a single byte would fail: "é" takes two bytes in UTF-8. Text that
// is empty, or that starts with a digit, a capital or a letter without a simple upper case, comes
// back unchanged.
TEST(Describe, CapitalUpperCasesOnlyTheFirstCodePoint) {
  // The byte 0xFF is never valid in UTF-8 and has to pass through as it is. Its literal is split
  // because "abc" are hex digits too and would be read as part of the escape.
  const struct {
    std::string in, out;
  } cases[] = {
      {"rgb_split", "Rgb_split"},
      {"", ""},
      {"élan vital", "Élan vital"},
      {"\u01c6x", "\u01c4x"},  // the simple upper case, not the title case U+01C5
      {"ßa", "ßa"},            // upper case only as a full mapping (SS)
      {"1st", "1st"},
      {"Done", "Done"},
      {"\xff"
       "abc",
       "\xff"
       "abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(capital(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace tulvo::engine
