/*
 * Builds the table of tools offered to the agent: for each its name, title, description, input
 * schema, hints, examples and the function that runs it. Small helpers make the pieces of JSON
 * Schema, one function per tool puts them together, and Tools gathers the results once into a list
 * that lasts as long as the program. ToolByName searches that list and hands out pointers into it.
 * No tool runs here; the table just ties a name to its Run and, for tools that ask the artist
 * first, to the functions used for asking.
 */
#include "internal/server/agent/tools/tool_table.h"

#include <initializer_list>
#include <utility>

#include "internal/server/agent/tools/edit_description.h"
#include "internal/server/agent/tools/edit_tool.h"
#include "internal/server/agent/tools/inspect.h"
#include "internal/server/agent/tools/look.h"
#include "internal/server/agent/tools/project_tools.h"
#include "internal/server/agent/tools/run_tool.h"
#include "internal/server/agent/tools/tool_texts.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// These helpers make a single schema property. The library reads a braced list as an object when
// each of its items is a pair that begins with a string, and as an array otherwise; the schemas
// and examples below lean on that throughout.
json pInt(const char* description) { return {{"type", "integer"}, {"description", description}}; }
json pStr(const char* description) { return {{"type", "string"}, {"description", description}}; }
json pNum(const char* description) { return {{"type", "number"}, {"description", description}}; }
json pBool(const char* description) { return {{"type", "boolean"}, {"description", description}}; }
// A closed choice: values outside the list don't satisfy the schema, so a choice added to a tool
// must be added here as well as in its description.
json pEnum(const char* description, std::initializer_list<const char*> values) {
  json list = json::array();
  for (const char* v : values) list.push_back(v);
  return {{"type", "string"}, {"enum", std::move(list)}, {"description", description}};
}
// items is the name of a JSON type, such as string, and not a schema of its own.
json pList(const char* items, const char* description) {
  return {{"type", "array"}, {"items", {{"type", items}}}, {"description", description}};
}
// Made once: the six tools that take a timeline share the one object.
const json& pTL() {
  // Returned by reference and copied into each tool's properties, so changing one schema can't
  // touch another.
  static const json piece = pStr("Timeline id; leave out for the one the artist has open");
  return piece;
}

// The schema of a tool's whole input. With additionalProperties false a misspelt field breaks the
// schema instead of being quietly ignored, so each field a tool reads has to be listed in its
// properties.
json objectSchema(json properties, std::initializer_list<const char*> required) {
  json schema = {
      {"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  // With nothing required the key is left out altogether, as happens for settings.
  if (required.size() > 0) {
    json list = json::array();
    for (const char* r : required) list.push_back(r);
    schema["required"] = std::move(list);
  }
  return schema;
}

// Like pEnum, but the choices come from a shared table, so a value added to that table shows up in
// the schema without a change here.
json whatChoice(const char* description, std::span<const WhatValue> values) {
  json list = json::array();
  for (const WhatValue& w : values) list.push_back(w.value);
  return {{"type", "string"}, {"enum", std::move(list)}, {"description", description}};
}

Tool inspect() {
  // One flat set of fields serves every value of what. The schema can't tie a field to a value, so
  // fields that belong to a single one, such as brief_shot, say so at the start of their text.
  json properties = {
      {"what", whatChoice("What to read", kInspectWhats)},
      {"q", pStr("Words to find, or a name")},
      {"track", pStr("Only this track")},
      {"from", pInt("First record frame")},
      {"to", pInt("End record frame")},
      {"detail", pEnum("concise (default) or full", {"concise", "full"})},
      {"page", pInt("Page, from 1")},
      {"timeline", pTL()},
      {"brief_shot", pNum("checks: the brief's typical shot length in seconds, for the "
                          "shot-length check")},
      {"sound", pBool("checks: listen to the mix too (dead air, mostly silent, channels out of "
                      "balance), which takes seconds")},
  };
  // Designated initialisers must follow the order in which Tool declares its members. A member may
  // be skipped, and then keeps its default, but not moved. The hints say that a call changes
  // nothing and may be repeated.
  return {.Name = "inspect",
          .Title = "Read the project",
          .Description = InspectDescription(),
          .InputSchema = objectSchema(std::move(properties), {"what"}),
          .Annotations = Annotations{.readOnlyHint = true, .idempotentHint = true},
          .Examples = {{{"what", "timeline"}},
                       {{"what", "sources"}, {"q", "dunk"}},
                       {{"what", "ops"}, {"q", "title"}},
                       {{"what", "ops"}, {"q", "text.add"}}},
          .Run = toolInspect};
}

Tool edit() {
  // Built by hand and not with objectSchema, because an op carries fields of its own besides these
  // two: timeline.insert, for one, has src, in, len and at. Closing the object with
  // additionalProperties false would rule those out.
  json op = {{"type", "object"},
             {"properties",
              {{"op", pStr("The op's name, domain.verb")}, {"reason", pStr("One line: why")}}},
             {"required", {"op", "reason"}}};
  // Just kind is required, since the other fields differ by kind: a length has seconds or min and
  // max, a frame has aspect and fps. Those are told in the description of the brief below, so a
  // new kind needs both the enum here and that text changed.
  json brief = {
      {"type", "object"},
      {"properties",
       {{"kind", pEnum("What it checks", {"length", "frame", "says", "uses", "order", "note"})},
        {"text", pStr("The ask, in the artist's words")}}},
      {"required", {"kind"}}};
  // op and brief are moved into this object and are empty afterwards. The guards against a changed
  // timeline come in two grains: expect names single clips and where they were, while
  // base_revision covers the whole timeline.
  json properties = {
      {"ops",
       {{"type", "array"},
        {"items", std::move(op)},
        {"description", "Ops in order, each {op, reason, ...its fields}"}}},
      {"name", pStr("Name the proposal: one line the artist sees on it")},
      {"variant", pStr("Work in a named variant (another proposal to compare with look "
                       "what=compare); leave out for the current one")},
      {"from_variant",
       pStr("Start a new variant from this one's edits instead of from the kept timeline")},
      {"expect",
       {{"type", "object"},
        {"description",
         "Clips you rely on, by id, with where you saw them: {c12: {at, in, len, "
         "track}}; the batch fails if one moved"}}},
      {"base_revision", pInt("The revision you read; the batch fails if the artist changed the "
                             "timeline since (unless expect holds)")},
      {"dry_run", pBool("Only say what it would do")},
      {"timeline", pTL()},
      {"brief",
       {{"type", "array"},
        {"items", std::move(brief)},
        {"description",
         "What the artist asked for, item by item, written on the proposal (with your first "
         "batch, or alone with no ops) and checked after every batch: {kind: length, seconds | "
         "min, max}, {kind: frame, aspect, fps}, {kind: says, words}, {kind: uses, src}, {kind: "
         "order, srcs}, {kind: note, text} (a note you mark met or missed with project.brief); "
         "each may carry text, the ask in the artist's words"}}},
  };
  // Whole calls for the agent to copy, each showing a different habit: a first cut with its brief,
  // a title, a trim guarded by expect, a matched grade, a ramp in a variant. The numbers should
  // agree with one another when edited: 720 frames of music are the brief's 24 seconds at 30 fps.
  // In the third, expect gives c4 as it was read, at 48 and 40 long, and not as the trim leaves
  // it.
  std::vector<json> examples = {
      {{"ops",
        {{{"op", "timeline.insert"},
          {"src", "mk2272"},
          {"in", 120},
          {"len", 36},
          {"at", 0},
          {"a", "-"},
          {"reason", "Open on the dunk"}},
         {{"op", "timeline.insert"},
          {"src", "Rocket"},
          {"in", 0},
          {"len", 720},
          {"at", 0},
          {"v", "-"},
          {"a", "A2"},
          {"reason", "The track under it all"}}}},
       {"brief",
        {{{"kind", "length"}, {"seconds", 24}, {"text", "About 24 seconds"}},
         {{"kind", "frame"}, {"aspect", "9:16"}},
         {{"kind", "uses"}, {"src", "Rocket"}, {"text", "Cut it to Rocket"}},
         {{"kind", "note"}, {"text", "Open on the biggest dunk"}}}}},
      {{"ops",
        {{{"op", "text.add"},
          {"at", 24},
          {"len", 48},
          {"text", "NEXT LEVEL"},
          {"look", "impact"},
          {"y", 0.2},
          {"in", "slam"},
          {"in_len", 6},
          {"reason", "The hook title"}}}}},
      {{"ops",
        {{{"op", "clip.trim"},
          {"clip", "c4"},
          {"edge", "tail"},
          {"delta", -6},
          {"ripple", true},
          {"reason", "Cut on the landing"}},
         {{"op", "clip.dissolve"}, {"clip", "c5"}, {"frames", 12}, {"reason", "Time passes"}}}},
       {"expect", {{"c4", {{"at", 48}, {"len", 40}}}}}},
      {{"ops",
        {{{"op", "grade.primary"},
          {"clip", "c4"},
          {"temp", 0.15},
          {"exposure", 0.2},
          {"reason", "Warm the scene"}},
         {{"op", "grade.copy"},
          {"from", "c4"},
          {"clips", {"c5", "c6"}},
          {"reason", "Match the scene"}}}},
       {"name", "Warmer, matched grade"}},
      {{"ops",
        {{{"op", "retime.ramp"},
          {"clip", "c7"},
          {"keys", {{{"f", 0}, {"v", 3}}, {{"f", 10}, {"v", 0.3}, {"ease", "inout"}}}},
          {"reason", "Slow into the spin"}}}},
       {"variant", "ramped"}},
  };
  // The annotations are left at their defaults, so the tool makes no claim to be read-only or
  // repeatable; sending the same insert again is a second edit.
  return {.Name = "edit",
          .Title = "Edit the timeline",
          .Description = EditDescription(),
          .InputSchema = objectSchema(std::move(properties), {"ops"}),
          .Annotations = Annotations{},
          .Examples = std::move(examples),
          .Run = toolEdit};
}

Tool run() {
  // The limits on time are words alone: pInt sets no minimum or maximum, so 1800, 120 and 90 must
  // be kept in step by hand with the code behind Run. With the default of 120, a run can move to
  // the background at 90 s and still have 30 s left.
  json properties = {
      {"code", pStr("The Python")},
      {"why", pStr("One line for the artist: why")},
      {"label", pStr("A short name for the batch")},
      {"timeout", pInt("Seconds it may run, at most 1800 (default 120); drawing many motion "
                       "clips again takes minutes each")},
      {"variant", pStr("Run on a named variant")},
      {"timeline", pTL()},
      {"background", pBool("Answer at once and run on in the background (a run still going "
                           "after 90 s moves there by itself)")},
  };
  // Adjacent literals join into one string, so a Python line ends just where \n is written, and
  // the four spaces in the loop must stay. beats[4::4] takes the fifth beat and every fourth after
  // it. Each clip runs from the last cut to the next: with beats at 48, 96 and 144, three clips of
  // 48 frames butt together. In the gradient, y has the shape (h, 1, 1) and spreads over width and
  // colour; copy is needed because broadcast_to gives a read-only view.
  std::vector<json> examples = {
      {{"why", "Cut the run of dunks to the beats"},
       {"code",
        "beats = tulvo.analyse.sound('Rocket')['beats']\n"
        "at = 0\n"
        "for src, b in zip(['mk2272', 'mk2273', 'mk2275'], beats[4::4]):\n"
        "    tl.insert(src, at=at, frm=60, length=b - at, a=None)\n"
        "    at = b\n"
        "tulvo.show(tl.contact_sheet(count=8))"}},
      {{"why", "Measure the mix before setting the music"},
       {"code",
        "m = tulvo.analyse.mix()\n"
        "tulvo.result({'lufs': m['lufs'], 'tracks': [(t['track'], t['lufs']) for t in "
        "m['tracks']]})"}},
      {{"why", "A gradient card made for the open"},
       {"code",
        "import numpy as np\n"
        "h, w = tl.height, tl.width\n"
        "y = np.linspace(0, 1, h)[:, None, None]\n"
        "img = (1 - y) * np.array([0.04, 0.11, 0.29]) + y * np.array([0, 0, 0])\n"
        "clip = tl.add_image(np.broadcast_to(img, (h, w, 3)).copy(), at=0, length=48, name='Open "
        "card')\n"
        "tulvo.show(tl.frame_image(24))"}},
  };
  // why is required next to code so that the artist has a line to read about each run.
  return {.Name = "run",
          .Title = "Run Python on the cut",
          .Description = RunDescription(),
          .InputSchema = objectSchema(std::move(properties), {"code", "why"}),
          .Annotations = Annotations{},
          .Examples = std::move(examples),
          .Run = toolRun};
}

Tool look() {
  // Fractions of the frame, so the same crop holds at any width: x and y 0.25 with w and h 0.5 is
  // the middle of the picture, a quarter of its area. The range is told in words and not set in
  // the schema.
  json crop = {
      {"type", "object"},
      {"description", "A part of the picture, each 0–1 of the frame: x, y (top left), w, h"},
      {"properties",
       {{"x", pNum("Left")}, {"y", pNum("Top")}, {"w", pNum("Width")}, {"h", pNum("Height")}}}};
  // Several fields change meaning with others: from, to and frames count on the record, but in the
  // source's own frames once src is given. Their descriptions are the one place here where the
  // agent learns this, so keep them in step with toolLook.
  json properties = {
      {"what", whatChoice("What to see", kLookWhats)},
      {"variant", pStr("review: a variant of yours, reviewed on its own (default your current "
                       "proposal)")},
      {"at", pInt("Record frame")},
      {"frames", pList("integer", "Record frames (with src, the source's own frames)")},
      {"from", pInt("First record frame (or source frame with src)")},
      {"to", pInt("Last frame")},
      {"count", pInt("How many frames (strip up to 12, sheet up to 24)")},
      {"src", pStr("A source, for its own frames or its sound")},
      {"srcs", pList("string",
                     "sheet: up to 8 sources, a sheet of each at once (made at import, "
                     "so it answers at once)")},
      {"frame", pInt("The source's own frame")},
      {"width", pInt("Pixels wide (default 640; full gives the timeline's width)")},
      {"full", pBool("At the timeline's full size")},
      {"crop", std::move(crop)},
      {"a", pStr("compare: a variant (default the kept timeline)")},
      {"b", pStr("compare: a variant (default your current proposal)")},
      {"cuts", pBool("sound: mark the timeline's cuts")},
      {"hdr", pEnum("scopes: as an HDR delivery", {"pq", "hlg"})},
      {"timeline", pTL()},
  };
  // Just what is required, so a bare review is a complete call. Like inspect, the tool is marked
  // read-only and repeatable.
  return {.Name = "look",
          .Title = "Look at the cut",
          .Description = LookDescription(),
          .InputSchema = objectSchema(std::move(properties), {"what"}),
          .Annotations = Annotations{.readOnlyHint = true, .idempotentHint = true},
          .Examples = {{{"what", "frame"}, {"at", 96}},
                       {{"what", "strip"}, {"at", 240}, {"count", 8}},
                       {{"what", "sheet"}, {"count", 16}},
                       {{"what", "watch"}, {"from", 0}, {"to", 480}},
                       {{"what", "review"}}},
          .Run = toolLook};
}

// Ends the work that edit and run leave in a proposal, either way.
Tool keep() {
  json properties = {
      {"action", pEnum("keep or discard", {"keep", "discard"})},
      {"variant", pStr("A named variant (default your current proposal)")},
      {"timeline", pTL()},
  };
  // The destructive hint is there for discard, which takes out generated media along with the
  // proposal. action is required, so neither outcome is ever a default.
  return {.Name = "keep",
          .Title = "Keep or discard the proposal",
          .Description =
              "Keeps your proposal (lands it on the timeline as one step the artist can undo) or "
              "discards it, or one named variant (keeping one variant discards the others). Your "
              "proposal is kept by itself when your turn ends; keep it sooner to deliver it, or "
              "to keep one variant. Discarding takes out media generated for it.",
          .InputSchema = objectSchema(std::move(properties), {"action"}),
          .Annotations = Annotations{.destructiveHint = true},
          .Run = toolKeep};
}

Tool import() {
  // Which of these a call needs depends on kind: paths for media, ids for sfx, src with path for
  // subtitles. The schema asks for kind alone, so a call that lacks the rest still fits it, and
  // the description has to carry the rule.
  json properties = {
      {"kind", pEnum("What it is", {"media", "sequence", "matte", "font", "lut", "subtitles", "sfx",
                                    "timeline", "relink"})},
      {"paths", pList("string", "Full paths")},
      {"path", pStr("A full path")},
      {"bin", pStr("A bin's name")},
      {"fps", pNum("A sequence's rate")},
      {"src", pStr("A source")},
      {"ids", pList("string", "Library ids")},
      {"folder", pStr("A folder to search")},
      {"offset", pInt("subtitles: frames to move them by")},
  };
  // The open-world hint tells a client that the tool reaches beyond the project, here to files on
  // disk. Asks, AskedOp and Before go together: the first marks the tool as one that asks the
  // artist, and the two functions serve that step ahead of Run.
  return {.Name = "import",
          .Title = "Bring in media",
          .Description =
              "Brings things into the project (the artist is asked first). kind: media (files or "
              "folders of pictures, video, sound, where they lie; bin names a bin), sequence "
              "(numbered frames as one clip, fps its rate), matte (media into the Mattes bin), "
              "font (a TrueType or OpenType file), lut (.cube or .3dl, then grade.lut by name), "
              "subtitles (.srt or .vtt as the words said in src), sfx (library sound effects by "
              "ids, from inspect what=sfx), timeline (an .otio, .fcpxml, .edl or .aaf as a new "
              "timeline), relink (an offline source to path, or every offline source found under "
              "folder). Paths are full paths.",
          .InputSchema = objectSchema(std::move(properties), {"kind"}),
          .Annotations = Annotations{.openWorldHint = true},
          .Examples = {{{"kind", "media"}, {"paths", {"/Volumes/Shoot/Day1"}}},
                       {{"kind", "sfx"}, {"ids", {"whoosh_fast"}}},
                       {{"kind", "subtitles"},
                        {"src", "interview_a"},
                        {"path", "/Volumes/Shoot/interview_a.srt"}}},
          .Asks = true,
          .AskedOp = ImportOp,
          .Before = ImportCard,
          .Run = toolImport};
}

Tool deliver() {
  // deliver is an object with no listed properties, so any key fits the schema; the tool's
  // description below names the keys it takes. As elsewhere in the table, defaults live in the
  // text, such as a wait of 3600 seconds, one hour, for a render.
  json properties = {
      {"what", pEnum("render, export, status, cancel or cache",
                     {"render", "export", "status", "cancel", "cache"})},
      {"preset",
       pEnum("render: h264 (default), hevc, prores or quick", {"h264", "hevc", "prores", "quick"})},
      {"deliver", {{"type", "object"}, {"description", "render: its own setup over the preset"}}},
      {"from", pInt("First record frame")},
      {"to", pInt("End record frame")},
      {"path", pStr("Full path to write (relative paths are in the project's folder)")},
      {"overwrite", pBool("render: replace a file already at path (a source's own file never is)")},
      {"format", pEnum("export: the format", {"otio", "fcpxml", "edl", "aaf"})},
      {"track", pStr("export EDL: the track")},
      {"id", pStr("status or cancel: a render")},
      {"wait", pInt("Seconds to wait (render default 3600)")},
      {"timeline", pTL()},
  };
  // The examples show both kinds of path: a full one for the master, and Exports/cut.otio, which
  // is taken from the project's folder. They also show deliver laid over a preset, with the
  // loudness alone changed.
  return {
      .Name = "deliver",
      .Title = "Render or hand off",
      .Description =
          "Renders the kept timeline (not your open proposal: keep it first, or ask the artist "
          "to) and waits for it, then answers its QC (loudness, true peak, black, frozen), the "
          "checks and six frames of the file; or exports it as OTIO, FCPXML, EDL or AAF; or "
          "follows renders (status, which says about how long is left), stops one (cancel id=) "
          "and the render cache (cache). The artist is asked first. A delivery isn't finished "
          "until you have seen it: read the QC and the frames before you report. deliver takes "
          "any of container, codec, profile, crf, bitrate, speed, encoder (software keeps "
          "FFmpeg's own over the machine's), engine (gpu, cpu), pix, audio, audio_bitrate, "
          "audio_rate, channels, w, h, fps, alpha, hdr (pq, hlg), sequence (png, tiff, exr, dpx, "
          "jpg), loudness (LUFS), peak, workers, cache.",
      .InputSchema = objectSchema(std::move(properties), {"what"}),
      .Annotations = Annotations{.openWorldHint = true},
      .Examples = {{{"what", "render"}, {"preset", "h264"}, {"deliver", {{"loudness", -14}}}},
                   {{"what", "render"}, {"preset", "prores"}, {"path", "/Volumes/Out/master.mov"}},
                   {{"what", "export"}, {"format", "otio"}, {"path", "Exports/cut.otio"}},
                   {{"what", "status"}}},
      .Asks = true,
      .AskedOp = DeliverOp,
      .Before = DeliverCard,
      .Run = toolDeliver};
}

Tool settings() {
  // Each field stands alone and may be left out, so a call names just the settings it changes.
  json properties = {
      {"name", pStr("Its name")},
      {"width", pInt("Pixels wide")},
      {"height", pInt("Pixels high")},
      {"fps", pNum("Frames a second")},
      {"colour_space", pEnum("What renders deliver", {"rec709", "rec2100_pq", "rec2100_hlg"})},
      {"working", pEnum("Where pictures are composited and graded", {"rec709", "acescct"})},
      {"proxy", pInt("Proxy long side")},
  };
  // The empty list means no field is required. Setting the same values twice ends in the same
  // state, hence the idempotent hint. AskedOp ignores the input because every change made here
  // falls under the one op, whereas import and deliver pass functions of their own. There is no
  // Before.
  return {.Name = "settings",
          .Title = "Change project settings",
          .Description =
              "Changes the project's name, frame size (width, height), rate (fps), colour space "
              "(what renders deliver: rec709, rec2100_pq, rec2100_hlg), working space (rec709, or "
              "acescct for ACES: each source from the colour media.colour gives it) or proxy size "
              "(320 to 16384 on the long side; every proxy is made again). The artist is asked "
              "first. What the agent may do (its access, keeping, asking) is the artist's to set "
              "and can't be changed here. A timeline's own frame and rate change with the edit "
              "op timeline.format.",
          .InputSchema = objectSchema(std::move(properties), {}),
          .Annotations = Annotations{.idempotentHint = true},
          .Asks = true,
          .AskedOp = [](const nlohmann::json&) { return std::string("project.set"); },
          .Run = toolSettings};
}

}  // namespace

// The order here is the order in which callers see the tools. A new tool needs its function above
// and an entry in this list; without the entry ToolByName can't find it.
const std::vector<Tool>& Tools() {
  // A function-local static is made once, however many threads ask at once.
  static const std::vector<Tool> list = {inspect(), edit(),   run(),     look(),
                                         keep(),    import(), deliver(), settings()};
  return list;
}

// The match is exact, case included, and an unknown name gives null, which the caller has to
// check. The pointer stays valid for the rest of the program because the list is static and never
// changes.
const Tool* ToolByName(std::string_view name) {
  for (const Tool& t : Tools())
    if (t.Name == name) return &t;
  return nullptr;
}

}  // namespace tulvo::tools
