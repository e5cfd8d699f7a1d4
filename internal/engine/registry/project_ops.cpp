// The project domain's service-run ops inside one project: its settings
// and facts, the machine's devices, and the proposals with their brief and
// the clean-up of what the agent made. The projects listed and opened at
// once are the host ops'.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

namespace {

// Shared by keep, brief and discard, so the three describe it alike. It is not mandatory and its
// Default stays null: "yours" is only said in the text, and a call that leaves it out carries no
// proposal id.
Param proposal() { return MakeParam("proposal", "string", "The proposal (default yours)"); }

// No setting is mandatory and none stores a default, so a call can name one setting alone, as the
// example with proxy 3840 does, and the definition supplies no value for the rest. The numeric
// bounds belong to the allowed values: a width of 16 or 16384 passes, 15 does not. recording_hide
// replaces the whole list, so adding a word means sending the earlier ones again.
std::vector<Param> settingParams() {
  return {
      MakeParam("name", "string", "Its name"),
      MakeParam("width", "int", "Pixels wide").Range(16, 16384),
      MakeParam("height", "int", "Pixels high").Range(16, 16384),
      MakeParam("fps", "number", "Frames a second").Range(1, 240),
      EnumParam("colour_space",
                "What renders deliver unless they say: rec709, rec2100_pq or rec2100_hlg",
                {"rec709", "rec2100_pq", "rec2100_hlg"}),
      EnumParam("working",
                "Where pictures are composited and graded: rec709 (as they are shown) or acescct "
                "(ACES, each source from the colour media.colour gives it)",
                {"rec709", "acescct"}),
      EnumParam("engine",
                "Where frames are drawn: gpu (the graphics card, when the machine has one; "
                "project.devices says) or cpu",
                {"gpu", "cpu"}),
      MakeParam("proxy", "int", "Proxy long side").Range(320, 16384),
      EnumParam("recording_names",
                "Screen recordings of the editor (tulvo.stage): hide keeps every agent's and "
                "model's name out of the picture, at the source, so no layer has to cover them; "
                "show leaves them",
                {"hide", "show"}),
      MakeParam("recording_hide", "list",
                "More words screen recordings keep out of the picture the same way (a client, a "
                "person); replaces the list")
          .Of("string"),
      MakeParam("recording_with", "string", "What a hidden name is written as (default Agent)"),
  };
}

// Both lists hold objects whose fields are described in the text only, without WithFields, since
// they differ by kind: a length carries seconds or min and max, an order carries srcs. A new kind
// therefore has to be added to the text for callers to learn of it. Neither list is mandatory,
// because a call with neither asks for the brief as it stands.
std::vector<Param> briefParams() {
  return {MakeParam("items", "list",
                    "The brief: {kind: length, seconds | min, max}, {kind: frame, aspect, fps}, "
                    "{kind: says, words}, {kind: uses, src}, {kind: order, srcs}, {kind: note, "
                    "text}; each may carry text, the ask in the artist's words")
              .Of("object"),
          MakeParam("marks", "list",
                    "Marks on its notes: {item (its number, from 1, as the brief gives it), state "
                    "(met or missed), note (why)}")
              .Of("object"),
          proposal()};
}

}  // namespace

// Permissions fall into three groups: info, devices and brief are "draft", keep and discard are
// "gate", and set, cleanup and restore are "outside". Only cleanup and restore are also marked
// with asks().
std::vector<OpDef> projectOps() {
  std::vector<OpDef> ops;
  ops.push_back(call("project.set",
                     "Change the project's name, frame, rate, colour space or proxy size (every "
                     "proxy is made again)",
                     "outside", settingParams())
                    .writes({"project"})
                    .ex({{{{"proxy", 3840}}, "4K proxies"},
                         {{{"colour_space", "rec2100_pq"}}, "HDR deliveries"},
                         {{{"working", "acescct"}}, "Work in ACES"},
                         {{{"recording_names", "hide"}, {"recording_hide", {"Acme"}}},
                          "Keep a client's name out of recordings too"}}));
  // call leaves an empty param list absent, so params is written as null while params() still
  // gives an empty list. The empty braces in the example are a call without arguments.
  ops.push_back(
      call("project.info", "The project: name, frame, rate, settings, timelines", "draft", {})
          .reads({"project"})
          .ex({{{}, "The project"}}));
  // The engine setting of project.set sends callers here to learn whether the machine has a
  // graphics card, so the two texts belong together.
  ops.push_back(call("project.devices",
                     "What this machine draws and codes video with: its graphics card, and its "
                     "own video encoders and decoders",
                     "draft", {})
                    .reads({"project"})
                    .ex({{{}, "The devices"}}));
  // Lists timeline as what it writes, where discard lists proposals: keeping changes the cut
  // itself.
  ops.push_back(
      call("project.keep", "Land a proposal on its timeline as one step", "gate", {proposal()})
          .writes({"timeline"})
          .ex({{{}, "Keep it"}}));
  // One op covers three uses: items writes the brief, marks judges its notes, and neither only
  // answers. It lists proposals as written even though the last use changes nothing, because the
  // list belongs to the op and not to a call. In the examples the mark names item 4, which is the
  // note, fourth in the brief when counting from 1. Each brief entry is a brace list of pairs that
  // start with a text key, which the JSON library turns into an object; the list of those objects
  // becomes an array.
  ops.push_back(
      call("project.brief",
           "The brief on a proposal: what was asked for, item by item, each checked against the "
           "proposal after every batch; items writes it afresh, marks marks its notes",
           "draft", briefParams())
          .doc("Without items or marks it answers the brief as it stands. The editor checks "
               "length, frame, says (words a transcript has), uses and order itself; a note is "
               "yours to mark, with why. The chat shows what was met and missed when the work "
               "ends.")
          .writes({"proposals"})
          .ex({{{{"items",
                  {{{"kind", "length"}, {"seconds", 30}, {"text", "About 30 seconds"}},
                   {{"kind", "frame"}, {"aspect", "9:16"}},
                   {{"kind", "says"}, {"words", "we ship on Friday"}},
                   {{"kind", "note"}, {"text", "Keep it calm, no flash cuts"}}}}},
                "Write the brief down"},
               {{{"marks",
                  {{{"item", 4},
                    {"state", "met"},
                    {"note", "No cut is shorter than 2 s and there are no flashes"}}}}},
                "Mark a note met"},
               {{}, "Where it stands"}}));
  ops.push_back(call("project.discard", "Throw a proposal away, and the media made for it", "gate",
                     {proposal()})
                    .writes({"proposals"})
                    .ex({{{}, "Discard it"}}));
  // items takes precedence over what, which counts only when items is not given, and it is the
  // only way to name a timeline. A call with no arguments therefore covers unused media and motion
  // but leaves timelines alone. asks() and the written words are set on the whole op, so a call
  // with preview carries them too.
  ops.push_back(
      call("project.cleanup",
           "Take away what the agent made here that nothing uses any more: generated media and "
           "screen recordings, motion compositions, and timelines it names; never the artist's "
           "own media. It all goes to the project's trash, and project.restore brings it back",
           "outside",
           {MakeParam("what", "list",
                      "Kinds to take when items is not given: media, motion (default both); "
                      "timelines go only by name in items")
                .Of("string"),
            MakeParam("items", "list",
                      "Only these, by id or name (a source, a composition, a timeline); each must "
                      "be something the agent made and nothing uses")
                .Of("string"),
            MakeParam("preview", "bool", "Only list what would go")})
          .writes({"sources", "timelines", "files"})
          .asks()
          .ex({{{{"preview", true}}, "What could go"},
               {{}, "Unused takes and compositions"},
               {{{"items", {"Scratch reel"}}}, "A scratch timeline too"}}));
  // The counterpart of project.cleanup, with the same permission, asks() and written words; a
  // change to what a clean-up takes has to be matched here. The id comes from that op's answer,
  // and leaving it out means the last clean-up.
  ops.push_back(call("project.restore",
                     "Bring back what a clean-up took (default the last one): its sources, files, "
                     "compositions and timelines",
                     "outside",
                     {MakeParam("cleanup", "string",
                                "The clean-up's id, as project.cleanup "
                                "answered it")})
                    .writes({"sources", "timelines", "files"})
                    .asks()
                    .ex({{{}, "Undo the last clean-up"}}));
  return ops;
}

}  // namespace tulvo::registry
