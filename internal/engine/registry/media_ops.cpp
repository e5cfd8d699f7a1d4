// The media domain: bringing files into the project, finding, relinking
// and removing sources, the sound-effect library and generators, and what
// is said, seen and recorded in a source. None edits the timeline: each is
// served by the runner of the service that does the work.
#include "internal/colour/inputs.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// A mandatory list of strings, for ops that take several paths or ids at once; a single one is
// still given as a list.
Param ids(std::string name, std::string doc) {
  return MakeParam(std::move(name), "list", std::move(doc)).Of("string").Mandatory();
}

// The colour spaces a source can be said to be in, as the colour package
// lists them.
Param colourInput() {
  // The accepted words are read from the colour package, so an input added there is accepted here
  // without an edit, and the doc text from colourInputs() spells out what each id means. The
  // argument must be given, but an empty text is allowed beside the listed ids.
  std::vector<std::string> words;
  for (const auto& in : colour::Inputs()) words.push_back(in.id);
  return EnumParam("input", "The colour: " + colourInputs(), std::move(words))
      .Mandatory()
      .OrEmpty();
}

}  // namespace

// Ops that bring in, move or drop the user's files are "outside", and so is transcribing.
// Searching, listing, generating, describing and taking library sounds are "draft".
std::vector<OpDef> mediaOps() {
  std::vector<OpDef> ops;
  // Only the paths must be given. A folder counts as one entry, so the example's single path can
  // stand for a whole day's shoot.
  ops.push_back(
      call("media.import",
           "Bring pictures, video, sound or a folder of them into the project where they lie",
           "outside",
           {ids("paths", "Full paths of files or folders"),
            MakeParam("bin", "string", "A bin to put them in (Mattes for mattes)"),
            MakeParam("wait", "int", "Seconds to wait for them").WithDefault(120)})
          .writes({"sources"})
          .ex({{{{"paths", json::array({"/Volumes/Shoot/Day1"})}}, "Bring in a shoot"}}));
  // One frame is enough to name the sequence: smoke_0001.exr stands for the whole numbered run.
  // Still frames carry no rate of their own, so one left out falls back to the timeline's; at 24,
  // a run of 48 frames lasts two seconds.
  ops.push_back(call("media.sequence", "Bring in an image sequence (name_0001.png …) as one clip",
                     "outside",
                     {MakeParam("path", "path", "One frame of it, or its folder").Mandatory(),
                      MakeParam("fps", "number", "Its rate (default the timeline's)")})
                    .writes({"sources"})
                    .ex({{{{"path", "/Volumes/VFX/smoke/smoke_0001.exr"}, {"fps", 24}},
                          "A rendered element"}}));
  // Words narrow the result because all of them must match, so "interview ada" finds no more than
  // "interview" does. With the limit left out, at most 20 sources come back.
  ops.push_back(call("media.find",
                     "Search the sources by what is known of them (name, file, caption, "
                     "words said)",
                     "draft",
                     {MakeParam("q", "string", "Words, all of which must match"),
                      MakeParam("limit", "int", "At most this many").WithDefault(20)})
                    .reads({"sources"})
                    .ex({{{{"q", "interview"}}, "Every interview"}}));
  // There are two ways to call it: src with path for one source, or folder to look for every
  // offline file by name. No param is mandatory because neither way uses all three, so the
  // definition itself doesn't insist on a complete pair.
  ops.push_back(call("media.relink",
                     "Point a source at its file, or find every offline file by name under a "
                     "folder",
                     "outside",
                     {MakeParam("src", "src", "One source"), MakeParam("path", "path", "Its file"),
                      MakeParam("folder", "path", "A folder to search")})
                    .writes({"sources"})
                    .ex({{{{"folder", "/Volumes/Shoot"}}, "Found the drive again"}}));
  // Declares a write to the sources only, in keeping with the promise that the files stay where
  // they are.
  ops.push_back(call("media.remove", "Take sources out of the project (their files stay)",
                     "outside", {ids("srcs", "Source ids")})
                    .writes({"sources"})
                    .ex({{{{"srcs", json::array({"take_07"})}}, "Drop a bad take"}}));
  // This is "draft" although it writes sources, unlike an import, because what it makes belongs to
  // the proposal that made it. The params lie over the generator's defaults, so a call names only
  // what differs: the example sets top and bottom and leaves anything else as the generator has
  // it.
  ops.push_back(
      call("media.generate",
           "Run a saved generator (a plug-in) at the timeline's size and rate and bring what it "
           "makes in, with its recipe; it belongs to the proposal that made it. From arrays, "
           "tl.add_image, tl.add_frames and tl.add_audio do the same",
           "draft",
           {MakeParam("generator", "string",
                      "The saved generator (inspect what=ops q=generator lists them)")
                .Mandatory(),
            MakeParam("name", "string", "The made source's name"),
            MakeParam("params", "object", "The generator's parameters, over its defaults"),
            MakeParam("seed", "int", "Its random seed")})
          .writes({"sources"})
          .ex({{{{"generator", "gradient"},
                 {"params", {{"top", "#0b1d4a"}, {"bottom", "#000000"}}}},
                "Run a saved gradient generator"}}));
  // Only reads the library. The ids to bring into the project are passed on to media.sfx_add.
  ops.push_back(call("media.sfx",
                     "The editor's sound-effect library: whooshes, impacts, risers, pops, foley; "
                     "each with the frame its moment lands on",
                     "draft", {MakeParam("q", "string", "Words, such as whoosh or impact")})
                    .reads({"library"})
                    .ex({{{{"q", "impact"}}, "Impacts"}}));
  // Takes library ids, not source ids: a sound has to be added here before the timeline can use it
  // as a source.
  ops.push_back(
      call("media.sfx_add",
           "Bring library sound effects into the project's Sound effects bin as sources", "draft",
           {ids("ids", "Library ids")})
          .writes({"sources"})
          .ex({{{{"ids", json::array({"whoosh_fast", "whoosh_slow"})}}, "Two whooshes"}}));
  // Nothing has to be given, and the call reads fonts without declaring a write, even when asked
  // to look again.
  ops.push_back(call("media.fonts",
                     "The faces a title can use: the editor's own and those found (user: ids)",
                     "draft", {MakeParam("fresh", "bool", "Look again")})
                    .reads({"fonts"})
                    .ex({{{}, "List faces"}}));
  // The file is copied, so the project holds its own and the path is needed only for this call.
  ops.push_back(call("media.font_import",
                     "Copy a TrueType or OpenType file into the project's Fonts folder", "outside",
                     {MakeParam("path", "path", "The font file").Mandatory()})
                    .writes({"fonts"})
                    .ex({{{{"path", "/Users/me/Fonts/Brand-Bold.otf"}}, "The brand face"}}));
  // This comes before grade.lut when a LUT is used by name: once show.cube has been copied in, a
  // grade can refer to it as "show.cube" with no path.
  ops.push_back(call("media.lut_import",
                     "Copy a .cube or .3dl LUT into the project's LUTs folder, for grade.lut by "
                     "name",
                     "outside", {MakeParam("path", "path", "The LUT file").Mandatory()})
                    .writes({"luts"})
                    .ex({{{{"path", "/Volumes/Show/show.cube"}}, "The show LUT"}}));
  // The engine is a free string rather than an enum because plugin:<name> is open-ended. The path
  // belongs to engine import alone, and the definition doesn't tie the two together. With the
  // default pause of 0.7, words half a second apart share a line and a gap of 0.9 seconds starts a
  // new one; a line also holds at most 84 characters. It is the one op in this list marked with
  // asks().
  ops.push_back(
      call("media.transcribe",
           "Hear what is said in a source and keep it word by word, with the computer's own "
           "speech recognition",
           "outside",
           {pSrc,
            MakeParam("engine", "string",
                      "os (this computer's own: a speech program, else the English recogniser "
                      "carried here), "
                      "plugin:<name> (a speech plug-in), or import (a transcript file)")
                .WithDefault("os"),
            MakeParam("language", "string",
                      "The language said, as en-US or fr (default the system's)"),
            MakeParam("path", "path",
                      "With engine import: the transcript, JSON words with start and end in "
                      "seconds"),
            MakeParam("pause", "number", "Seconds of pause that start a new line").WithDefault(0.7),
            MakeParam("chars", "int", "Most characters a line holds").WithDefault(84)})
          .writes({"sources"})
          .doc("The words become the source's lines, each word with when it is said: "
               "text.captions, timeline.tighten, the mid-line check, Find and inspect "
               "what=transcript read them. The editor ships no speech model; engine os uses the "
               "system's own.")
          .asks()
          .ex({{{{"src", "interview_a"}}, "Hear an interview"},
               {{{"src", "itw_fr"}, {"language", "fr-FR"}}, "In French"},
               {{{"src", "interview_a"},
                 {"engine", "import"},
                 {"path", "/Volumes/Shoot/interview_a.json"}},
                "Read a transcript made elsewhere"}}));
  // Several sources can be set at once, but they all get the same input, so cameras with different
  // logs need a call each, as the two examples show. The setting describes the recording and takes
  // effect only in an ACES project. The ids in the examples have to be among those the colour
  // package lists.
  ops.push_back(
      call("media.colour",
           "Say what colour sources were recorded in (a camera's log and gamut, Rec.709, HDR), "
           "which an ACES project brings them in from",
           "outside", {ids("srcs", "Source ids"), colourInput()})
          .writes({"sources"})
          .doc("Only an ACES project (project.set working=acescct) reads it: the source comes "
               "into ACEScct through that input transform, and the frame goes out through the "
               "ACES view for its delivery. A source left unset is Rec.709, or the HDR the file "
               "is coded with.")
          .ex({{{{"srcs", json::array({"a001_c003", "a001_c004"})}, {"input", "arri_logc4"}},
                "The A camera's LogC4"},
               {{{"srcs", json::array({"dji_0042"})}, {"input", "sony_slog3_cine"}},
                "A drone's S-Log3"}}));
  // Frames count in the source, not on the timeline, and "to" is the last frame seen, so stretches
  // that touch don't share one: the example's first runs from 0 to 1440 and the next starts at
  // 1441. Face boxes are fractions of the picture: x 0.42 with w 0.14 reaches from 42 to 56
  // percent of the width at any resolution. A call without add drops every stretch kept before, so
  // adding to a description needs it set.
  ops.push_back(
      call(
          "media.describe",
          "Keep what is seen in a source, stretch by stretch: words to find the shot by, and "
          "where faces sit (for the face-edge check)",
          "draft",
          {pSrc,
           MakeParam("shots", "list",
                     "Each stretch of the source: from and to in its own frames, text (what is "
                     "seen: who, what, where, the framing), faces (boxes x, y, w, h, each 0 to 1 "
                     "of the picture)")
               .Of("object")
               .Mandatory()
               .WithFields({MakeParam("from", "src_frames", "First frame").Mandatory(),
                            MakeParam("to", "src_frames", "Last frame").Mandatory(),
                            MakeParam("text", "string", "What is seen").Mandatory(),
                            MakeParam("faces", "list",
                                      "Boxes {x, y, w, h}, 0 to 1 of the picture from its top left")
                                .Of("object")}),
           MakeParam("add", "bool",
                     "Keep what it had beside these (a stretch over the same frames is "
                     "replaced); default replaces them all")})
          .writes({"sources"})
          .doc("Once written, a source is found by what it shows: inspect what=sources q=… and "
               "media.find search these words with its name and what is said. The editor ships "
               "no vision model, so the words come from whoever looked at the frames.")
          .ex({{{{"src", "itw_a"},
                 {"shots",
                  json::array(
                      {{{"from", 0},
                        {"to", 1440},
                        {"text",
                         "Ada on the left of the sofa, medium close, bookshelves behind her"},
                        {"faces",
                         json::array({{{"x", 0.42}, {"y", 0.18}, {"w", 0.14}, {"h", 0.3}}})}},
                       {{"from", 1441},
                        {"to", 2600},
                        {"text", "Close-up of hands typing on a keyboard"}}})}},
                "Describe an interview's two set-ups"}}));
  // Takes timed subtitle files, where media.transcribe with engine import takes JSON words. The
  // offset counts the source's own frames, so 48 on a 24 fps source moves the lines by two
  // seconds.
  ops.push_back(call("media.subtitles",
                     "Read an .srt or .vtt file as the words said in a source (its lines, which "
                     "titles and checks use)",
                     "outside",
                     {pSrc, MakeParam("path", "path", "The subtitle file").Mandatory(),
                      MakeParam("offset", "src_frames", "Frames to move them by")})
                    .writes({"sources"})
                    .ex({{{{"src", "interview_a"}, {"path", "/Volumes/Shoot/interview_a.srt"}},
                          "The interview's transcript"}}));
  return ops;
}

}  // namespace tulvo::registry
