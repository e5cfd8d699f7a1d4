// The text domain: titles laid in, captions of what is said, and restyling
// a title, each taking the whole title style after its own params.
#include "internal/engine/registry/text_ops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "internal/engine/edit/apply.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/captions.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Copies one of the engine's word tables into the list of choices a param takes, so the registry
// offers the same words as the table. The table's order is kept and callers see it: a refused
// value is answered with the choices in that order, and the tests compare that message in full.
template <class Table>
std::vector<std::string> words(const Table& table) {
  // The braces reach vector's range constructor because the two iterators don't convert to
  // strings; if they did, the result would be a list of two strings.
  return {table.begin(), table.end()};
}

// This and the helpers like it fix the param's type and leave limits and defaults to be chained on
// by the caller, which keeps each row of the style list short.
Param number(std::string name, std::string doc) {
  return MakeParam(std::move(name), "number", std::move(doc));
}

// A color value must be written #rrggbb, so a word such as red is refused in validation unless the
// param's Enum names it.
Param colour(std::string name, std::string doc) {
  return MakeParam(std::move(name), "color", std::move(doc));
}

Param flag(std::string name, std::string doc) {
  return MakeParam(std::move(name), "bool", std::move(doc));
}

// The looks by name, whatever order the engine's table keeps.
std::vector<std::string> lookNames() {
  std::vector<std::string> names;
  for (const auto& [name, look] : engine::Looks()) names.push_back(name);
  // The choices and anything that prints them would otherwise follow the order of the engine's
  // table; sorted, bold_caption comes first and sport last, which the tests rely on.
  std::sort(names.begin(), names.end());
  return names;
}

// The three ops share one list of looks and differ in the doc, since a look starts a new title,
// styles a run of captions or restarts an existing title.
Param look(std::string doc) { return EnumParam("look", std::move(doc), lookNames()); }

// The style params after an op's own.
std::vector<Param> styled(std::vector<Param> own) {
  // The list is a temporary made for this call, so moving its params out takes nothing from
  // another op. The op's own params stay in front and the style follows: text.add has 9 of its own
  // and 43 of style, 52 in all.
  for (Param& p : titleStyle()) own.push_back(std::move(p));
  return own;
}

// A count of frames with a floor: 0 where none at all makes sense, as with a fade or hold, and 1
// for pause and least, where a zero length would mean nothing.
Param frames(std::string name, std::string doc, double least) {
  return MakeParam(std::move(name), "frames", std::move(doc)).AtLeast(least);
}

}  // namespace

// The names are plain here, such as size, and the last line moves them under style as one step.
// The tests fix the number of params and read some by place (1 is size, 32 is in), so adding or
// moving a row means changing them too.
std::vector<Param> titleStyle() {
  Param letters =
      colour("color", "Letters' colour, or none for hollow letters (their stroke alone)")
          .WithDefault("#ffffff");
  // On a color param the Enum adds words to the #rrggbb form and does not replace it, so none
  // passes validation and red does not. A hollow title with no stroke also passes here; the engine
  // refuses it when the command is applied. The param has a name of its own because this field is
  // set directly, not by a chained call.
  letters.Enum = {"none"};
  std::vector<Param> style{
      MakeParam("font", "string",
                "A face: inspect what=fonts lists them (the editor's own, and user: faces)"),
      number("size", "Line height, part of the frame's height").Range(0.02, 0.3).WithDefault(0.06),
      number("x", "The block's middle, 0 left to 1 right").Range(0, 1).WithDefault(0.5),
      number("y", "The block's middle, 0 top to 1 bottom").Range(0, 1).WithDefault(0.82),
      EnumParam("align", "Lines' alignment", {"left", "center", "right"}),
      number("width", "The widest line before it wraps, part of the frame's width").Range(0.05, 1),
      flag("upper", "Capitals"),
      number("tracking", "Letter spacing, ems").Range(-0.2, 1),
      number("leading", "Line spacing").Range(0.6, 3).WithDefault(1.1),
      letters,
      flag("bold", "Bold"),
      number("stroke", "Outline, part of the size (0.08 to 0.15 reads well)").Range(0, 0.4),
      colour("stroke_color", "Outline colour"),
      number("shadow", "Shadow, 0 to 1").Range(0, 1),
      colour("shadow_color", "Shadow colour"),
      flag("shadow_hard", "An unblurred offset shadow, like print"),
      number("glow", "Glow, 0 to 1 (neon and night looks only)").Range(0, 1),
      colour("glow_color", "Glow colour"),
      EnumParam("box", "A box behind: line, word or block", {"line", "word", "block"}),
      colour("box_color", "Box colour"),
      number("box_opacity", "0 to 1").Range(0, 1),
      number("box_radius", "Part of the size").Range(0, 2),
      number("box_pad", "Part of the size").Range(0, 2),
      flag("band", "A dark band behind"),
      colour("highlight",
             "Colour for the words listed in words, or each word as it is said with karaoke"),
      MakeParam("words", "list", "Words to highlight: their places in the text from 0").Of("int"),
      flag("karaoke", "Highlight each word as it is said"),
      MakeParam("word_at", "list",
                "Frames from the clip's start at which each word is said: karaoke lights each "
                "word then, and by word, line or char brings each unit in then instead of at "
                "stagger steps (a line at its first word's frame)")
          .Of("int"),
      colour("fill", "The whole frame in a colour under the words"),
      colour("fill_to", "Fill as a gradient to this colour"),
      number("fill_angle", "Gradient direction, degrees"),
      flag("fill_radial", "A radial gradient"),
      EnumParam("in", "How the words come in", words(engine::TitleIns)),
      MakeParam("in_len", "int", "Frames they take to come in").Range(0, 240),
      EnumParam("out", "How they go out", words(engine::TitleOuts)),
      MakeParam("out_len", "int", "Frames they take to go").Range(0, 240),
      EnumParam("by", "What moves as one: all, line, word or char",
                {"all", "line", "word", "char"}),
      MakeParam("stagger", "int", "Frames between one unit and the next").Range(0, 60),
      EnumParam("emphasis", "Movement while they hold", words(engine::Emphases)),
      MakeParam("path", "list", "A line the words run along: [[x, y], …] in parts of the frame")
          .Of("list"),
      number("path_start",
             "Where along the path the words start: 0 at its start, 1 at its end; outside that "
             "they lie off it"),
      MakeParam("path_keys", "list", "path_start keyed: [{f, v, ease}]").Of("object"),
      MakeParam("per", "list",
                "Keys for each unit: [{units?, stagger?, prop: x|y|scale|rot|opacity, keys}]")
          .Of("object"),
  };
  // The prefix gives each param the destination style.<name>, so size lands at style.size in the
  // command. Being kept is what stops the defaults above, such as 0.06 for size, from being sent:
  // they tell the caller what to expect, and setting a title's y would otherwise put its size and
  // colour back too.
  return kept(prefix("style", style));
}

std::vector<OpDef> textOps() {
  std::vector<OpDef> ops;
  // Only at, len and text must be given. The op's own params go to the top of the command and the
  // style ones under style: fade_in 4 with color none gives fade_in beside a style holding just
  // the color. The doubled backslash in the text param's doc shows the reader a literal \n, while
  // the one in the end card example is a real line break. Lengths in the examples go by 24 frames
  // a second, so len 48 is 2 s.
  ops.push_back(
      edit("text.add", "Words over the picture: a title, a caption, a lower third, an end card",
           "title",
           styled({pAt.Mandatory(), pLen.Mandatory(),
                   MakeParam("text", "string", "The words; \\n breaks a line").Mandatory(),
                   look("A designed style to start from (its fields can be changed): " +
                        engine::LooksDoc()),
                   MakeParam("track", "track", "Its track (default the highest free video track)"),
                   number("opacity", "0 to 1").Range(0, 1),
                   EnumParam("blend", "Blend mode", words(engine::Blends)),
                   frames("fade_in", "Frames from black", 0),
                   frames("fade_out", "Frames to black", 0)}))
          .doc("Start from a look for the tone and change only what you need. Every field is named "
               "here; anything else is refused with the list of fields.")
          .writes({"clips"})
          .ic("title")
          .ex({{{{"at", 24},
                 {"len", 48},
                 {"text", "NEXT LEVEL"},
                 {"look", "impact"},
                 {"y", 0.2},
                 {"in", "slam"},
                 {"in_len", 6}},
                "A bold title near the top for 2 s"},
               {{{"at", 0},
                 {"len", 96},
                 {"text", "Stunt Show Live"},
                 {"size", 0.05},
                 {"x", 0.08},
                 {"y", 0.84},
                 {"align", "left"},
                 {"in", "slide_right"},
                 {"in_len", 10},
                 {"out", "fade"},
                 {"out_len", 8}},
                "A lower third"},
               {{{"at", 336},
                 {"len", 72},
                 {"text", "Court Kings\nSign up this week"},
                 {"font", "inter-bold"},
                 {"size", 0.08},
                 {"y", 0.5},
                 {"fill", "#000000"},
                 {"in", "fade"},
                 {"in_len", 8}},
                "An end card, two lines, the second small"},
               {{{"at", 48},
                 {"len", 36},
                 {"text", "one more time"},
                 {"by", "word"},
                 {"in", "pop"},
                 {"in_len", 4},
                 {"stagger", 4}},
                "Words popping on one by one"}}));
  // One call makes several commands, so captionOps does the lowering. The op's own params are not
  // kept, so their defaults do take effect: a call with no arguments still gives titles with the
  // look clean. The frame counts are not times: a pause of 12 is half a second at 24 frames a
  // second and a quarter at 48. The example's to of 480 is likewise 20 s at 24.
  ops.push_back(
      edit("text.captions",
           "Captions of what is said: the words the cut plays, cut into one- or two-line titles "
           "timed to the speech",
           "title",
           styled(
               {frames("from", "First record frame (default the start)", 0),
                frames("to", "End record frame (default the end)", 0),
                look("The captions' look: clean for subtitles, bold_caption or karaoke for "
                     "social")
                    .WithDefault("clean"),
                MakeParam("chars", "int", "Most characters on a line").Range(8, 80).WithDefault(32),
                MakeParam("lines", "int", "Lines a caption").Range(1, 3).WithDefault(2),
                frames("pause", "A pause this long starts a new caption", 1).WithDefault(12),
                frames("hold",
                       "How long a caption stays after its last word, if the next doesn't "
                       "start first",
                       0)
                    .WithDefault(6),
                frames("least", "Shortest a caption shows", 1).WithDefault(18),
                MakeParam("track", "track",
                          "The track for them (default a new video track on top)")}))
          .doc("Reads the words each clip's source holds (media.transcribe, or media.subtitles) "
               "where the cut plays them, so a recut source keeps its own words. Each caption is "
               "a title with word_at set, so karaoke looks light each word as it is said.")
          .reads({"timeline", "sources"})
          .writes({"clips", "tracks"})
          .ic("title")
          .lower(captionOps)
          .ex({{{}, "Subtitles for the whole cut"},
               {{{"look", "karaoke"}, {"chars", 16}, {"lines", 1}},
                "Social captions, one short line, lit word by word"},
               {{{"to", 480}, {"y", 0.88}}, "Captions for the first 20 s, low in the frame"}}));
  // Uses the engine's general set command, so nothing here checks that the clip is a title; a call
  // aimed at a picture clip passes validation and is refused when applied. Since style params are
  // kept, a call with just size 0.09 sends that one style field and leaves the words and the rest
  // as they were.
  ops.push_back(edit("text.set", "Change a title's words or look; only the fields given change",
                     "set",
                     styled({pClip, MakeParam("text", "string", "The words"),
                             look("Start again from this look, keeping the words")}))
                    .writes({"clips"})
                    .ic("title")
                    .ex({{{{"clip", "c14"}, {"size", 0.09}, {"y", 0.75}, {"color", "#ffd400"}},
                          "Bigger, lower and yellow"},
                         {{{"clip", "c14"}, {"text", "AFTER HOURS"}}, "New words"}}));
  return ops;
}

}  // namespace tulvo::registry
