// The timeline domain: laying source frames in, taking ranges out, the
// razor, paste, multicam, tracks, markers, the frame, rate and name, and
// the service ops that make, nest and step through timelines.
#include <cmath>

#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/captions.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Shared by the format, reframe and new ops, so they offer the same shape names in the same order,
// taken from the engine's table.
std::vector<std::string> aspects() { return {engine::Aspects.begin(), engine::Aspects.end()}; }

// A plain string and not a track param, because insert and overwrite also take - here to leave
// that side out. The default means a call that names no track still has one to use.
Param sideTrack(std::string name, std::string doc, std::string def) {
  return MakeParam(std::move(name), "string", std::move(doc)).WithDefault(std::move(def));
}

// What insert and overwrite take: the source range and where it goes.
std::vector<Param> placing() {
  // One list for both ops keeps their calls alike, so a caller can swap insert for overwrite
  // without changing an argument. Only in, v and a have declared defaults; that media falls back
  // to plate is said in its doc and not set as a value here.
  return {
      pSrc,
      pIn.WithDefault(0),
      pLen.Mandatory(),
      pAt.Mandatory(),
      sideTrack("v", "Picture track, or - to leave the picture out", "V1"),
      sideTrack("a", "Sound track, or - to leave the sound out", "A1"),
      MakeParam("media", "string", "Which of the source's media: plate (default) or a version")};
}

// Both ends of a range must be given. The floor is passed in because the ends differ: from may be
// 0, while to is not included in the range and so starts at 1, making 0 to 1, a single frame, the
// earliest range there is.
Param range(std::string name, std::string doc, double least) {
  return MakeParam(std::move(name), "frames", std::move(doc)).AtLeast(least).Mandatory();
}

// Never mandatory, and no default is declared: which tracks an op works on when the list is left
// out is up to that op, so each passes its own doc text.
Param tracksOnly(std::string doc) {
  return MakeParam("tracks", "list", std::move(doc)).Of("string");
}

// Written by hand because of how the command reads a position, explained further down; the other
// fields are copied across one by one. A call with just a marker and at 390 gives a marker_set
// command with that id and position.
Lowered markerSet(const engine::Timeline&, const engine::Sources&, const Args& args) {
  engine::Op op;
  op.op = "marker_set";
  op.marker = str(arg(args, "marker"));
  op.name = str(arg(args, "name"));
  op.note = str(arg(args, "note"));
  op.color = str(arg(args, "color"));
  // The type is tested before the value so that a flag left out stays apart from one given as
  // false: the first leaves op.agent untouched, the second sets it to false.
  if (const json& a = arg(args, "agent"); a.is_boolean()) op.agent = a.get<bool>();
  // The command reads 0 as "no move", so frame 0 goes as -1 (raised to 0).
  if (const json& at = arg(args, "at"); !at.is_null()) {
    // The fraction is dropped before the test for 0, so 0.4 counts as frame 0 and goes as -1.
    // Testing the raw number first would let it end up as 0, which the command takes as no move.
    // Other positions go as whole frames: 390 stays 390 and 12.9 becomes 12.
    auto f = static_cast<int64_t>(std::trunc(numOf(at)));
    op.at = f == 0 ? -1 : f;
  }
  return std::vector<engine::Op>{std::move(op)};
}

// Lowers in a fixed order: the aspect sets both sides of the frame, then width and height
// overwrite what they are given for, then the rate. With aspect 9:16 and width 1000 the frame is
// first 1080 by 1920 and ends as 1000 by 1920. A field not given is left as the command starts
// out, so a call with just fps carries no frame size of its own.
Lowered format(const engine::Timeline&, const engine::Sources&, const Args& args) {
  engine::Op op;
  op.op = "timeline_set";
  // The size is read only together with an aspect, so its declared default of hd does nothing in a
  // call that gives just pixels or a rate.
  if (std::string aspect = str(arg(args, "aspect")); !aspect.empty()) {
    auto size = engine::FrameOf(aspect, str(arg(args, "size")));
    // A shape the engine can't turn into a frame ends the lowering with the engine's error, before
    // any command is returned.
    if (!size) return size.error();
    op.width = size->width;
    op.height = size->height;
  }
  if (const json& w = arg(args, "width"); w.is_number())
    op.width = static_cast<int64_t>(std::trunc(w.get<double>()));
  if (const json& h = arg(args, "height"); h.is_number())
    op.height = static_cast<int64_t>(std::trunc(h.get<double>()));
  // The rate is kept as a fraction where the pixels are cut to whole numbers, since rates such as
  // 23.976 are in common use.
  if (const json& f = arg(args, "fps"); f.is_number()) op.fps = f.get<double>();
  return std::vector<engine::Op>{std::move(op)};
}

// The limits belong to the param, so they are checked before the lowering sees the number.
Param pixels(std::string name, std::string doc) {
  return MakeParam(std::move(name), "int", std::move(doc)).Range(16, 16384);
}

}  // namespace

// The ops down to timeline.rename are built with edit and name the engine command they become;
// those from timeline.reframe on are built with call. Among the edits, tighten, marker_set and
// format bring a lowering of their own, and the rest go by their params alone, so renaming a param
// or its destination there changes the command sent.
std::vector<OpDef> timelineOps() {
  std::vector<OpDef> ops;
  // The length is among what it writes because later clips move down, which is what sets it apart
  // from timeline.overwrite with the same params. The second example shows - in use: with v left
  // out and a set to A2, music goes down with no picture.
  ops.push_back(
      edit("timeline.insert",
           "Cut source frames in at a frame; everything after moves down on every unlocked track",
           "insert", placing())
          .writes({"clips", "length"})
          .ic("cut")
          .ex({{{{"src", "beach_01"}, {"in", 0}, {"len", 48}, {"at", 0}},
                "Put the first 2 s of beach_01 at the start, pushing the rest later"},
               {{{"src", "Rocket"}, {"in", 0}, {"len", 720}, {"at", 0}, {"v", "-"}, {"a", "A2"}},
                "Lay music on A2 only, no picture"}}));
  // Makes its commands in tightenOps from the words, not from a range the caller gives. The order
  // of the cuts matters: with ranges at 100 to 110 and 200 to 210, taking the later one first
  // leaves the earlier where it was, while the other order would move the later one to 190 before
  // it was cut. With the defaults a pause of 20 frames is cut to 6, so 14 go, and one of exactly
  // 12 is left alone.
  ops.push_back(
      edit("timeline.tighten",
           "Tighten what is said: shorten long pauses between words and take out um and uh, "
           "closing up the cut",
           "extract",
           {MakeParam("from", "frames", "First record frame (default the start)").AtLeast(0),
            MakeParam("to", "frames", "End record frame (default the end)").AtLeast(0),
            MakeParam("pause", "frames", "Pauses longer than this are shortened")
                .AtLeast(1)
                .WithDefault(12),
            MakeParam("keep", "frames", "What is left of a shortened pause")
                .AtLeast(0)
                .WithDefault(6),
            MakeParam("fillers", "bool", "Take out filler words too (um, uh, er, ah, hmm)")
                .WithDefault(true),
            tracksOnly("The tracks to close up (default every unlocked track; lock music to leave "
                       "it whole)")})
          .doc("Reads the words the cut plays (media.transcribe) and takes out each range as "
               "timeline.extract would, latest first.")
          .reads({"timeline", "sources"})
          .writes({"clips", "length"})
          .ic("cut")
          .lower(tightenOps)
          .ex({{{}, "Tighten the whole talk"},
               {{{"pause", 8}, {"keep", 4}, {"fillers", false}}, "Only long pauses, keep the ums"},
               {{{"tracks", json::array({"V1", "A1"})}}, "Close up the speech only"}}));
  // Length is not among its writes, as nothing moves. The example takes source frames 30 to 53 and
  // covers record frames 96 to 119.
  ops.push_back(edit("timeline.overwrite",
                     "Cut source frames over what is there, keeping the length", "overwrite",
                     placing())
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"src", "beach_02"}, {"in", 30}, {"len", 24}, {"at", 96}},
                          "Cover 1 s from record frame 96 with beach_02 from its frame 30"}}));
  // The gap keeps what follows in place, so length is not among its writes. From 48 to 72 is 24
  // frames, 48 to 71, or 1 s at 24 frames a second.
  ops.push_back(edit("timeline.lift", "Take a range out and leave a gap", "lift",
                     {range("from", "First record frame", 0),
                      range("to", "End record frame (not included)", 1),
                      tracksOnly("Only these tracks (default every unlocked one)")})
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"from", 48}, {"to", 72}}, "Lift 1 s from 48"}}));
  // Closing the gap moves what follows, so length is written as well. In the example 12 frames go,
  // and what was at record frame 132 is then at 120.
  ops.push_back(
      edit("timeline.extract", "Take a range out and close the gap on every unlocked track",
           "extract",
           {range("from", "First record frame", 0),
            range("to", "End record frame (not included)", 1), tracksOnly("Only these tracks")})
          .writes({"clips", "length"})
          .ic("cut")
          .ex({{{{"from", 120}, {"to", 132}}, "Take out half a second at 120 and close up"}}));
  // A split adds clips but leaves the timing alone, so just the clips are written. The frames in
  // the examples go by 24 a second: 48 is 2 s and 240 is 10 s.
  ops.push_back(
      edit("timeline.split", "Cut every clip under a frame in two (the razor)", "split",
           {pAt.Mandatory(), tracksOnly("Only these tracks")})
          .writes({"clips"})
          .ic("cut")
          .ex({{{{"at", 48}}, "Split everything at 2 s"},
               {{{"at", 240}, {"tracks", json::array({"A2"})}}, "Split only the music at 10 s"}}));
  // Here at is a distance added to each item's own at, not the place where the paste starts. The
  // example's item at 0 lands on 120; one copied from 30 would land on 150, so the spacing between
  // pasted clips is kept. The fields of an item are not declared, since they are whatever inspect
  // gives for a clip.
  ops.push_back(
      edit("timeline.paste",
           "Lay copies of clips (as a timeline holds them) down moved by at, with new ids, over "
           "what is there",
           "paste",
           {MakeParam("items", "list", "Clips as inspect detail=full gives them")
                .Of("object")
                .Mandatory(),
            pAt.Mandatory()})
          .writes({"clips"})
          .ic("cut")
          .ex({{{{"items",
                  json::array(
                      {{{"track", "V1"}, {"src", "beach_01"}, {"at", 0}, {"in", 0}, {"len", 24}}})},
                 {"at", 120}},
                "Paste a copied clip at 5 s"}}));
  // The order of the angles matters, as the first one listed is what the clip shows. Each needs an
  // offset, even one that is 0, because the cameras are lined up by it: in the example camB runs
  // 12 frames ahead, half a second at 24 frames a second. The name is the one field that may be
  // left out.
  ops.push_back(
      edit(
          "timeline.multicam",
          "Place a multicam clip from sources lined up by analyse.sync; it shows the first angle",
          "multicam",
          {MakeParam("angles", "list",
                     "Cameras: src, offset (frames ahead of the group, from analyse.sync), name")
               .Of("object")
               .Mandatory()
               .WithFields({MakeParam("src", "src", "Source").Mandatory(),
                            MakeParam("offset", "int", "Frames this camera runs ahead of the group")
                                .Mandatory(),
                            MakeParam("name", "string", "Its name")}),
           pIn.WithDefault(0), pLen.Mandatory(), pAt.Mandatory(),
           sideTrack("v", "Picture track", "V1"), sideTrack("a", "Sound track", "A1")})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"angles", json::array({{{"src", "camA"}, {"offset", 0}},
                                         {{"src", "camB"}, {"offset", 12}}})},
                 {"in", 0},
                 {"len", 1440},
                 {"at", 0}},
                "Two cameras of one interview"}}));
  // The caller gives the kind and nothing else, because the place follows from it: on top for
  // video, below for audio.
  ops.push_back(edit("timeline.track_add",
                     "Add a track: video on top of the video, sound below the sound", "track_add",
                     {EnumParam("kind", "video or audio", {"video", "audio"}).Mandatory()})
                    .writes({"tracks"})
                    .ic("cut")
                    .ex({{{{"kind", "audio"}}, "A track for sound effects"}}));
  // Clips are among its writes because those on the track go with it.
  ops.push_back(
      edit("timeline.track_remove", "Remove a track and every clip on it", "track_remove", {pTrack})
          .writes({"tracks", "clips"})
          .ic("cut")
          .ex({{{{"track", "V3"}}, "Remove V3"}}));
  // Locking and hiding both become track_set and share the on param; its destination tells them
  // apart. Here on is sent as lock.
  ops.push_back(edit("timeline.track_lock", "Lock or unlock a track so edits pass it by",
                     "track_set", {pTrack, pOn.To("lock")})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "A2"}, {"on", true}}, "Lock the music"}}));
  // The destination turns the sense round: on true is sent as off true and hides the track, and on
  // false shows it again.
  ops.push_back(edit("timeline.track_hide", "Hide or show a picture track (its clips stay)",
                     "track_set", {pTrack, pOn.To("off")})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "V2"}, {"on", true}}, "Hide V2 to see what is under it"}}));
  // The length may be left out here, unlike in the ops that place clips. A marker needs just a
  // frame and a name.
  ops.push_back(
      edit("timeline.marker_add", "Add a marker; agent marks it as a note for the agent", "marker",
           {pAt.Mandatory(), MakeParam("name", "string", "Its name").Mandatory(),
            MakeParam("note", "string", "A note"), pLen.To("len"), pMarkerColor,
            MakeParam("agent", "bool",
                      "A note for the agent, which inspect what=activity gives it")})
          .writes({"markers"})
          .ic("marker")
          .ex({{{{"at", 384}, {"name", "Drop"}, {"color", "#e5484d"}}, "Mark the drop"}}));
  // Here at may be left out to keep the marker where it is, and frame 0 is a real place to move
  // to. The command can't tell the two apart by 0, so this op needs markerSet as its lowering.
  ops.push_back(
      edit("timeline.marker_set", "Change a marker", "marker_set",
           {MakeParam("marker", "string", "The marker's id").Mandatory(), pAt,
            MakeParam("name", "string", "Its name"), MakeParam("note", "string", "A note"),
            pMarkerColor, MakeParam("agent", "bool", "A note for the agent")})
          .writes({"markers"})
          .ic("marker")
          .lower(markerSet)
          .ex({{{{"marker", "m2"}, {"at", 390}}, "Move the drop marker"}}));
  // The command is called marker_delete, not marker_remove, so the op's name can't be used in its
  // place.
  ops.push_back(edit("timeline.marker_remove", "Remove a marker", "marker_delete",
                     {MakeParam("marker", "string", "The marker's id").Mandatory()})
                    .writes({"markers"})
                    .ic("marker")
                    .ex({{{{"marker", "m2"}}, "Remove m2"}}));
  // The default of hd lets an aspect be given alone: 9:16 gives 1080 by 1920, and 1:1 with 4k
  // gives 2160 by 2160. The third example gives both sides in pixels and needs no aspect.
  ops.push_back(
      edit("timeline.format",
           "Set the timeline's frame size and rate (a new rate keeps every clip at the same time)",
           "timeline_set",
           {EnumParam(
                "aspect",
                "A shape by name, 1080 on its short side (or 2160 with size 4k); width and height "
                "given too win",
                aspects()),
            EnumParam("size", "With aspect: 1080 on the short side (hd) or 2160 (4k)", {"hd", "4k"})
                .WithDefault("hd"),
            pixels("width", "Pixels wide"), pixels("height", "Pixels high"),
            MakeParam("fps", "number", "Frames a second").Range(1, 240)})
          .writes({"timeline"})
          .ic("cut")
          .lower(format)
          .ex({{{{"aspect", "9:16"}}, "Vertical HD"},
               {{{"aspect", "1:1"}, {"size", "4k"}}, "Square 4K"},
               {{{"width", 2048}, {"height", 858}}, "An exact size"},
               {{{"fps", 25}}, "25 fps"}}));
  // Uses the same timeline_set command as timeline.format but fills in just the name, so it needs
  // no lowering of its own.
  ops.push_back(edit("timeline.rename", "Give the timeline a new name (it undoes like any edit)",
                     "timeline_set", {MakeParam("name", "string", "Its new name").Mandatory()})
                    .writes({"timeline"})
                    .ic("ours")
                    .ex({{{{"name", "Launch 9x16"}}, "Name the vertical cut"}}));
  // No param is mandatory, and the ones with defaults describe a filled, subject-centred copy with
  // titles drawn again. In follow, the word default is a speed between slow and fast, while the
  // value used when none is given is none, so no keys are written. As for mode, a 1920 by 1080
  // picture in a 1080 by 1920 frame is scaled to about 3413 by 1920 and cropped with fill, and to
  // about 1080 by 608 with fit.
  ops.push_back(
      call(
          "timeline.reframe",
          "Make a reframed copy of a cut in a new frame (any aspect or size), from this project "
          "or another one; the cut it comes from is left as it is",
          "outside",
          {MakeParam("from", "string", "The timeline to copy, by id or name (default this one)"),
           MakeParam(
               "project", "path",
               "Another project's folder to copy it from: its sources come in where their files "
               "lie, its motion compositions are copied here"),
           MakeParam("name", "string",
                     "The new timeline's name (default the old one's with its shape)"),
           EnumParam("aspect",
                     "The new shape by name, 1080 on its short side (or 2160 with size 4k)",
                     aspects()),
           EnumParam("size", "With aspect: hd or 4k", {"hd", "4k"}).WithDefault("hd"),
           pixels("width", "Pixels wide"), pixels("height", "Pixels high"),
           MakeParam("fps", "number", "A new rate").Range(1, 240),
           EnumParam("mode",
                     "fill: a picture that filled the old frame fills the new one (cropped); fit: "
                     "it fits whole inside it",
                     {"fill", "fit"})
               .WithDefault("fill"),
           EnumParam(
               "centre",
               "What a filled picture is placed on: subject (where its movement is, else where its "
               "detail is), keep (where the old frame looked) or middle",
               {"subject", "keep", "middle"})
               .WithDefault("subject"),
           EnumParam(
               "follow",
               "With centre subject: none places each filled picture once; slow, default or fast "
               "writes x/y keys that follow a subject that moves (fast keeps it closest; a shot "
               "whose subject stays put keeps one place)",
               {"none", "slow", "default", "fast"})
               .WithDefault("none"),
           EnumParam(
               "graphics",
               "Titles and motion clips: relayout draws them again at the new frame; keep fits "
               "motion clips in their old shape",
               {"relayout", "keep"})
               .WithDefault("relayout"),
           MakeParam("clips", "list",
                     "A clip's own place over the automatic one: {clip, scale, pos_x, pos_y} as "
                     "transform.set takes them")
               .Of("object")})
          .asks()
          .reads({"timeline"})
          .writes({"timelines", "sources"})
          .ex({{{{"aspect", "9:16"}, {"name", "Cut 9x16"}}, "A vertical copy for shorts"},
               {{{"aspect", "2.39:1"}, {"follow", "default"}},
                "A cinema copy whose framing follows moving subjects"},
               {{{"project", "/Users/me/Movies/Hoops"},
                 {"from", "Timeline 1"},
                 {"aspect", "1:1"},
                 {"clips", json::array({{{"clip", "c4"}, {"pos_x", 0.1}}})}},
                "Another project's cut, square, one clip moved"}}));
  // The name must be given. With from the new timeline starts as a copy, as the example does with
  // t1; without it there is nothing to copy.
  ops.push_back(
      call("timeline.new", "Make a timeline, or a new version of one", "outside",
           {MakeParam("name", "string", "Its name").Mandatory(),
            EnumParam("aspect", "A shape by name, 1080 on its short side (or 2160 with size 4k)",
                      aspects()),
            EnumParam("size", "With aspect: hd or 4k", {"hd", "4k"}).WithDefault("hd"),
            MakeParam("width", "int", "Pixels wide"), MakeParam("height", "int", "Pixels high"),
            MakeParam("fps", "number", "Frames a second"),
            MakeParam("from", "string", "A timeline to copy")})
          .writes({"timelines"})
          .ex({{{{"name", "Cut 9x16"}, {"from", "t1"}, {"aspect", "9:16"}},
                "A vertical version"}}));
  // Writes both timelines and clips, because the range becomes a timeline of its own and one clip
  // takes its place here. timeline.decompose goes the other way.
  ops.push_back(call("timeline.compound",
                     "Turn a range into a compound clip: its own timeline, one clip here",
                     "outside",
                     {MakeParam("from", "frames", "First record frame").Mandatory(),
                      MakeParam("to", "frames", "End record frame").Mandatory(),
                      tracksOnly("Only these tracks"), MakeParam("name", "string", "Its name")})
                    .writes({"timelines", "clips"})
                    .ic("ours")
                    .ex({{{{"from", 0}, {"to", 120}, {"name", "Open"}}, "Nest the opening"}}));
  ops.push_back(
      call("timeline.decompose", "Break a compound clip apart into its clips", "outside", {pClip})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"clip", "c9"}}, "Break c9 apart"}}));
  // Takes no params and goes back one step a call, so undoing three edits takes three calls;
  // timeline.redo brings back the last one undone.
  ops.push_back(call("timeline.undo", "Undo the last step of the kept timeline", "outside", {})
                    .writes({"timeline"})
                    .ex({{{}, "Undo"}}));
  ops.push_back(call("timeline.redo", "Redo the step undone last", "outside", {})
                    .writes({"timeline"})
                    .ex({{{}, "Redo"}}));
  return ops;
}

}  // namespace tulvo::registry
