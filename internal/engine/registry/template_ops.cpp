// The template domain: a section of a timeline kept with slots that can be
// filled again, laid down elsewhere with new material, and the reading of
// how a finished piece is cut, kept as a structure to cut by. The motion
// service and the reference analysis run them.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Describes one object of the slots list of template.save, which takes it through WithFields. Four
// of the five fields must be given; label may be left out. The type says what kind of value the
// slot takes, while clip and field together say where that value lands, so neither is enough
// without the other.
std::vector<Param> slotFields() {
  return {
      MakeParam("name", "string", "Its name, as template.apply takes it").Mandatory(),
      EnumParam("type", "What it takes", {"media", "text", "color", "number"}).Mandatory(),
      MakeParam("label", "string", "A line on it"),
      MakeParam("clip", "clip", "A clip in the section").Mandatory(),
      MakeParam("field", "string",
                "What of the clip it fills: src (media), title.text, title.color, "
                "motion.params.<name>, motion.inputs.<name> (media), fx.<kind>.amount, or any "
                "field of the clip by its path")
          .Mandatory(),
  };
}

}  // namespace

// The ops come back in the order they are pushed. Each is built with call where the editing
// domains use edit, and none sets a lower function, so no timeline commands are made for them
// here.
std::vector<OpDef> templateOps() {
  std::vector<OpDef> ops;
  // The range is counted in record frames of the timeline, but the template keeps its clips
  // counted from 0: with from 480 and to 600, a clip that starts at 500 is kept at 20. Leaving
  // slots out is not the same as having none, as slots are then found from the section itself. In
  // the second example json::array says outright that the value is a list holding one object;
  // nlohmann would otherwise work out list or object from the shape of the braces.
  ops.push_back(
      call("template.save",
           "Save a section of the timeline as a template: its clips, motion clips, titles, looks "
           "and timing, with slots to fill again",
           "outside",
           {MakeParam("name", "string", "Its name").Mandatory(),
            MakeParam("from", "frames", "First record frame").Mandatory(),
            MakeParam("to", "frames", "End record frame").Mandatory(),
            MakeParam("tracks", "list", "Only these tracks").Of("string"),
            MakeParam("about", "string", "A line on what it is for"),
            MakeParam("slots", "list",
                      "What can be given again, each aimed at clips of the section (none: every "
                      "source clip as media, every title's words and every motion clip's words, "
                      "as found)")
                .Of("object")
                .WithFields(slotFields())})
          .reads({"timeline"})
          .writes({"templates"})
          .doc("Clips that start inside the range are kept, moved to start from 0; its motion "
               "clips' compositions are copied with it, so it goes on working in other projects.")
          .ex({{{{"name", "Interview open"}, {"from", 0}, {"to", 240}},
                "The interview opener, its media and words as slots"},
               {{{"name", "Chapter"},
                 {"from", 480},
                 {"to", 600},
                 {"slots", json::array({{{"name", "title"},
                                         {"type", "text"},
                                         {"clip", "c9"},
                                         {"field", "motion.params.title"}}})}},
                "With named slots"}}));
  // Keys of values are slot names, which differ from one template to the next, so the param is a
  // plain object with no fields declared. The track has no declared default because the fallback
  // depends on what is free at that frame, which only its doc text can say. The example fills four
  // slots by name: a source id for interview and words for the other three.
  ops.push_back(
      call("template.apply",
           "Lay a template down at a frame with new material in its slots; slots left out keep "
           "what the template has",
           "draft",
           {MakeParam("name", "string", "The template (template.list lists them)").Mandatory(),
            pAt.WithDefault(0),
            MakeParam("track", "track",
                      "The video track its lowest picture track goes on (default: the lowest "
                      "where every picture track is free there); its sound "
                      "starts at A1"),
            MakeParam("values", "object",
                      "Slot values by name: a source id for media, words, #rrggbb, a number")})
          .writes({"clips", "motion"})
          .doc("A media slot left empty has no picture to lay down: its clips are left out and "
               "the answer names it. A template made for another frame shape says so; "
               "timeline.format aspect changes the timeline's.")
          .ex({{{{"name", "documentary-interview"},
                 {"at", 0},
                 {"values",
                  {{"interview", "itw_a"},
                   {"name", "Ada Okafor"},
                   {"role", "Archivist"},
                   {"chapter", "PART ONE"}}}},
                "A documentary opener for this interview"}}));
  // Takes no params, so its example has empty arguments. The names it gives are what
  // template.apply takes as name, and it reads the templates that template.save writes.
  ops.push_back(call("template.list",
                     "The templates there are: the project's own and the examples that come with "
                     "the editor, with their slots",
                     "draft", {})
                    .reads({"templates"})
                    .ex({{{}, "List them"}}));
  // The range counts frames of the source (src_frames), not record frames, and to is the last
  // frame itself: the second example's 719 with no from covers 720 frames, which is 30 s at 24
  // frames a second. No default is declared for sensitivity; its doc gives 1 as normal, and the
  // range lets it go to a quarter of that or four times it. What it finds is saved under
  // structures, apart from the templates the other ops here work on.
  ops.push_back(
      call("analyse.reference",
           "Read how a finished piece is cut, any kind (a scene, a trailer, an ad, a tutorial, a "
           "music video): its shots and lengths, cut points against the music's beats and hits, "
           "palette, frame and rate, words on screen, movement per shot, a contact sheet per "
           "shot. Saved in the project as a structure",
           "draft",
           {MakeParam("src", "src", "The reference's source id").Mandatory(),
            MakeParam("from", "src_frames", "First frame, as a clip's in counts it"),
            MakeParam("to", "src_frames", "Last frame"),
            MakeParam("name", "string", "The structure's name (default the source's)"),
            MakeParam("sensitivity", "number",
                      "How readily a change counts as a cut or a soft join (1 normal; 2 finds "
                      "softer ones)")
                .Range(0.25, 4)})
          .reads({"sources"})
          .writes({"structures"})
          .doc("Cuts are found by how much the picture changes from one frame to the next "
               "against the change round it, and through black. A dissolve or a wipe between two "
               "different pictures is a soft join. Its shot starts in the middle and carries "
               "soft {from, to, frames}, the frames that mix both pictures. A flash, a change of "
               "light, words coming on and movement inside a shot are not cuts. Beats, bars and "
               "hits come from listening, and words from rows of small hard edges, a guide to "
               "where words are rather than what they say. Each shot has a reason in plain "
               "words: on a beat, on a hit, as words come on, to a like or a very different "
               "picture, into more or less movement.")
          .ex({{{{"src", "ref_trailer"}}, "Read the reference trailer"},
               {{{"src", "ref_trailer"}, {"to", 719}, {"name", "Trailer open"}},
                "Its first 30 s only"}}));
  return ops;
}

}  // namespace tulvo::registry
