/*
 * Joins each command's name to its handler, usage text and label in one table, and answers lookups
 * from it. Running a command goes from applyOne through FindCommand to a row, whose handler gets
 * the sources, timeline and record bundled in a Ctx; its status is returned unchanged. The table,
 * the name index and the usage list are each built on first use and then kept, and the index
 * points into the table's rows, so those rows must not move. Labels are made from the record
 * without running the command, so the ones here allow for fields that are absent or that the
 * handler would refuse.
 */
#include "internal/engine/edit/commands.h"

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/clip_making.h"
#include "internal/engine/edit/multicam.h"
#include "internal/engine/edit/paste.h"
#include "internal/engine/edit/placement.h"
#include "internal/engine/edit/structure.h"
#include "internal/engine/edit/tracking.h"
#include "internal/engine/edit/trim.h"
#include "internal/engine/edit/usage_docs.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {
namespace {

using namespace labels;

// What the track moves: the clip, its corners or one of its masks.
std::string ofTrackApply(const Of& x) {
  // The target is matched as text and not checked. "position", an empty target and any unknown
  // word all end at the plain "Track" label, so a new target needs its own branch here only if it
  // should read differently.
  const std::string& target = x.op.target;
  if (target == "pin") return "Pin " + x.clip() + " to a tracked surface";
  // The 5 passed to substr is the length of "mask:", and what follows is shown as written without
  // being parsed: "mask:2" reads "Track mask 2 of" the clip.
  if (target.starts_with("mask:"))
    return fmt::format("Track mask {} of {}", target.substr(5), x.clip());
  if (target == "similarity") return "Track " + x.clip() + ", turning and scaling";
  return "Track " + x.clip();
}

// The angle by its name when the clip has one there, else by its number.
std::string ofAngle(const Of& x) {
  // The angle is optional, and index 0 is a real angle, so absence is tested on the optional
  // itself and not by comparing with 0.
  if (!x.op.angle) return "Cut " + x.clip() + " to another angle";
  const int64_t i = *x.op.angle;
  const Clip* c = clip(x.t, x.op.clip);
  // The lookup can give null, and the index comes straight from the record, so both are checked
  // before indexing. The size is cast to signed so that a negative index compares as negative
  // instead of turning into a huge unsigned number.
  if (c && i >= 0 && i < static_cast<int64_t>(c->angles.size())) {
    const std::string& name = c->angles[static_cast<size_t>(i)].name;
    if (!name.empty()) return fmt::format("Cut {} to angle {}", x.clip(), name);
  }
  // Reached for a clip that was not found, an index out of range or an angle without a name. With
  // angles named "Wide" and "", index 0 reads "angle Wide", 1 reads "angle 1" and 7 reads "angle
  // 7"; the number counts from 0, as the record does.
  return fmt::format("Cut {} to angle {}", x.clip(), i);
}

}  // namespace

// One row per command, in the command list's order (agents and scripts read
// the list as it is written, so a new row goes where it belongs in it).
const std::vector<CommandRow>& CommandTable() {
  // A function-local static is initialised once, on the first call, even when several threads
  // arrive together. Being const, the vector never grows afterwards, which keeps the row addresses
  // held by FindCommand's index valid.
  static const std::vector<CommandRow> table{
      {"insert", cmdInsert,
       "src, media?, in, len, at, v?, a?: cut source frames in at a frame; everything after "
       "moves down on every unlocked track",
       [](const Of& x) -> std::string {
         return fmt::format("Insert {} at {}", BinName(x.sources, x.op.src), x.tc(x.op.at));
       }},
      {"overwrite", cmdOverwrite,
       "src, media?, in, len, at, v?, a?: cut source frames over what is there",
       [](const Of& x) -> std::string {
         return fmt::format("Overwrite {} at {}", BinName(x.sources, x.op.src), x.tc(x.op.at));
       }},
      {"replace", cmdReplace,
       "clip, src, media?, in: put other source frames in a clip's place, same length",
       [](const Of& x) -> std::string {
         return fmt::format("Replace {} with {}", x.clip(), BinName(x.sources, x.op.src));
       }},
      {"lift", cmdLift, "from, to, tracks?: take a range out and leave a gap",
       [](const Of& x) -> std::string {
         return fmt::format("Lift {}–{}", x.tc(x.op.from), x.tc(x.op.to));
       }},
      {"extract", cmdExtract,
       "from, to, tracks?: take a range out and close the gap on every unlocked track",
       [](const Of& x) -> std::string {
         return fmt::format("Extract {}–{}", x.tc(x.op.from), x.tc(x.op.to));
       }},
      {"delete", cmdDelete,
       "clips, ripple?: remove clips with what is linked to them; ripple closes the gap on "
       "their tracks, and what moves takes its linked sound or picture on other tracks with "
       "it",
       ofDelete},
      {"trim", cmdTrim,
       "clip, edge (head|tail), delta, ripple?: move one end of a clip by delta frames (+ is "
       "later); ripple moves what follows on its tracks, and their linked sound or picture "
       "on other tracks with them, so a silent clip's trim keeps the next clips in sync",
       [](const Of& x) -> std::string {
         // The edge word is shown as the record has it, so an empty or misspelt edge appears in
         // the label as it stands.
         return fmt::format("Trim {} {} {} fr", x.clip(), x.op.edge, signedDelta(x.op.delta));
       }},
      {"roll", cmdRoll,
       "clip, delta: move the cut after a clip, the next clip's head moving with it",
       [](const Of& x) -> std::string {
         return fmt::format("Roll {} {} fr", x.clip(), signedDelta(x.op.delta));
       }},
      {"slip", cmdSlip, "clip, delta: show other frames of the source in the same place",
       [](const Of& x) -> std::string {
         return fmt::format("Slip {} {} fr", x.clip(), signedDelta(x.op.delta));
       }},
      {"slide", cmdSlide,
       "clip, delta: move a clip between its neighbours, which give and take the frames",
       [](const Of& x) -> std::string {
         return fmt::format("Slide {} {} fr", x.clip(), signedDelta(x.op.delta));
       }},
      {"split", cmdSplit, "at, tracks?: cut every clip under a frame in two",
       [](const Of& x) -> std::string { return "Cut at " + x.tc(x.op.at); }},
      {"hold", cmdHold,
       "clip, at, len?: hold the frame at a record frame, len frames cut in (everything "
       "after moves down), or the rest of the clip",
       [](const Of& x) -> std::string {
         return fmt::format("Hold a frame of {} at {}", x.clip(), x.tc(x.op.at));
       }},
      {"move", cmdMove, "clip, at, track?: move a clip (and what is linked) over what is there",
       [](const Of& x) -> std::string {
         return fmt::format("Move {} to {}", x.clip(), x.tc(x.op.at));
       }},
      {"set", cmdSet, setUsage(), ofSet},
      {"motion_clip", cmdMotionClip,
       "at, len, motion {name, template?, params?, keys?, seed?, size?, inputs?}, track?, "
       "opacity?, blend?, anim?, fx?, fade_in?, fade_out?: a motion clip, an HTML "
       "composition from the project's Motion folder drawn frame by frame over the picture "
       "(motion.create makes the folder and the clip)",
       [](const Of& x) -> std::string {
         // The motion part may be absent from the record, so it is tested before its name is read.
         return x.op.motion ? "Motion clip " + x.op.motion->name : "Motion clip";
       }},
      {"title", cmdTitle,
       "at, len, text, look?, style?, track?, size?, y?, color?, opacity?, blend?, anim?, "
       "fx?, fade_in?, fade_out?: words over the picture; on the track given (over what is "
       "there), else on the highest video track where the range is free, else on a new one. "
       "look names a style (see titles); style sets any of the title's fields over it: font "
       "(inspect what=fonts), by (all, line, word, char), path ([[x, y], ...] in parts of "
       "the frame: the line the words run along), path_start and path_keys (where along it, "
       "keyed), and per ([{units?, stagger?, prop: x|y|scale|rot|opacity, keys}]: keys for "
       "each unit, each stagger frames after the one before)",
       [](const Of& x) -> std::string {
         // This tests whether text was given at all, not whether it is empty, because the field
         // has to be there before it can be dereferenced.
         return x.op.text ? "Title " + words(*x.op.text) : "Title";
       }},
      {"solid", cmdSolid,
       "at, len, color, track?, opacity?, blend?, anim?, fx?: a frame of one color (a flash, "
       "a dip, a background, a tint through a blend), placed as a title is",
       [](const Of& x) -> std::string {
         return x.op.color.empty() ? "Solid" : "Solid " + x.op.color;
       }},
      {"adjustment", cmdAdjustment,
       "at, len, track?: an adjustment layer, a clip with no picture of its own: its grade, "
       "LUT, effects, masks, secondaries, opacity, blend and fades (set them as on any clip, "
       "keyed the same way) change the picture of every track under it for its length, "
       "placed as a title is",
       [](const Of&) -> std::string { return "Adjustment layer"; }},
      {"keyframe", cmdKeyframe,
       "clip, value, key {f, v, ease?}, remove?: set one key of one keyframed value (as anim "
       "names them) at frame f from the clip's start, keeping its other keys; remove takes "
       "the key at f away",
       [](const Of& x) -> std::string {
         // The remove flag alone picks the wording. Whether a key exists at that frame plays no
         // part in it, so a removal that finds nothing still has this label.
         if (x.op.remove) return fmt::format("Remove a {} key on {}", x.op.value, x.clip());
         return fmt::format("Key {} on {}", x.op.value, x.clip());
       }},
      {"effect", cmdEffect,
       "clip, effect {kind, amount, size?, angle?, speed?, color?}, remove?: add one effect "
       "to the clip or change the one of its kind, keeping its other effects; remove takes "
       "that kind away",
       [](const Of& x) -> std::string {
         // A record can lack its effect, so the kind falls back to an empty string before either
         // wording uses it. With kind "glow", remove gives "Remove glow from" the clip; without
         // remove the kind leads the label and is capitalised.
         const std::string kind = x.op.effect ? x.op.effect->kind : "";
         if (x.op.remove) return fmt::format("Remove {} from {}", kind, x.clip());
         return fmt::format("{} on {}", textfmt::capital(kind), x.clip());
       }},
      {"motion", cmdMotion, motionUsage(),
       [](const Of& x) -> std::string {
         // Without a kind there is no word to open the label with, so a general phrase stands in.
         // A kind that is present is not checked against the known moves.
         if (x.op.kind.empty()) return "Camera move on " + x.clip();
         return fmt::format("{} on {}", textfmt::capital(x.op.kind), x.clip());
       }},
      {"transition", cmdTransition, transitionUsage(),
       [](const Of& x) -> std::string {
         if (x.op.kind.empty()) return "Transition into " + x.clip();
         return fmt::format("{} into {}", textfmt::capital(x.op.kind), x.clip());
       }},
      {"follow", cmdFollow,
       "clip, path, scale?: keeps a moving subject in the middle of the frame, through the "
       "clip's speed: x and y keyframes from path, a list of {in, x, y} from track.subject "
       "(x and y from -0.5 to 0.5 across the source picture). scale is how large the picture "
       "is (default the least that covers the frame); it never leaves a gap. Set the clip's "
       "speed and in first, and follow again if they change",
       [](const Of& x) -> std::string { return "Follow the subject in " + x.clip(); }},
      {"paste", cmdPaste,
       "items, at: lays copies of clips (as a timeline holds them) down moved by at, with "
       "new ids, over what is there; tracks they name are added",
       [](const Of& x) -> std::string {
         // Only a count of exactly one gets the singular; an empty list reads "Paste 0 clips".
         if (x.op.items.size() == 1) return "Paste a clip";
         return fmt::format("Paste {} clips", x.op.items.size());
       }},
      {"multicam", cmdMulticam,
       "angles, in, len, at, v?, a?: places a multicam clip. angles is a list of {src, "
       "offset, name?}, offset being how many frames that camera's source runs ahead of the "
       "group's, from analyse.sync; in counts the group's frames. It shows the first angle; "
       "split it where the cut goes and cut each piece with angle",
       [](const Of& x) -> std::string { return "Multicam clip at " + x.tc(x.op.at); }},
      {"angle", cmdAngle,
       "clip, angle, sound?: cuts a multicam clip to another of its angles, the same moment "
       "seen from there; its sound stays unless sound is true",
       ofAngle},
      {"track_apply", trackOps,
       "clip, path, target, plate?: writes a track's keys through the clip's speed. path is "
       "the answer of track.region. target position moves the clip with the tracked point, "
       "similarity also turns and scales it, pin pins its corners to the tracked corners, "
       "mask:<n> moves its mask n with the track; plate is the clip the footage was tracked "
       "on when that is another clip (a title or logo pinned onto a plate, a mask on the clip "
       "above that follows a surface in it), for every target. A path none of whose frames "
       "the clip reads there is refused; position and similarity keep the clip where it is at "
       "its first frame",
       ofTrackApply},
      {"stabilize", trackOps,
       "clip, path, zoom?: takes the shake out, writing x, y, scale and rot keys through the "
       "clip's speed from path, the answer of track.shake. zoom is how much to scale up to "
       "hide the moving edges (default the least that does, at most 1.5; 1 leaves them for "
       "tile to fill)",
       [](const Of& x) -> std::string { return "Stabilize " + x.clip(); }},
      {"land", cmdLand,
       "clip, in, at: slides the clip's source so its frame in (as a clip's in counts it) "
       "plays at record frame at, with any speed ramp allowed for: put the moment on the "
       "beat after the ramp is set, without working out what the ramp plays",
       [](const Of& x) -> std::string {
         return fmt::format("Land {} at {}", x.clip(), x.tc(x.op.at));
       }},
      {"marker", cmdMarker,
       "at, name, note?, len?, color?, agent?: add a marker (agent: its note is for the "
       "agent)",
       [](const Of& x) -> std::string {
         // With an empty name the format leaves a blank after the timecode, which the trim takes
         // off; it also drops blanks around a name the user typed.
         return textfmt::TrimSpace(fmt::format("Marker at {} {}", x.tc(x.op.at), x.op.name));
       }},
      {"marker_set", cmdMarkerSet,
       "marker, at?, name?, note?, color?, agent?: change a marker (agent: its note is for "
       "the agent). An at of 0 reads as at left out: one below 0 takes the marker to the "
       "start",
       [](const Of&) -> std::string { return "Change marker"; }},
      {"marker_delete", cmdMarkerDelete, "marker: remove a marker",
       [](const Of&) -> std::string { return "Delete marker"; }},
      {"track_add", cmdTrackAdd,
       "kind (video|audio): add a track (video on top of the video, sound below the sound)",
       [](const Of& x) -> std::string { return "Add " + trackWord(x.op.kind) + " track"; }},
      {"track_remove", cmdTrackRemove, "track: remove a track and every clip on it",
       [](const Of& x) -> std::string { return "Remove track " + x.op.track; }},
      {"timeline_set", cmdTimelineSet,
       "width?, height?, fps?: the timeline's frame size and rate (a new rate keeps every "
       "clip at the same time)",
       [](const Of& x) -> std::string {
         const Op& o = x.op;
         // Only a record that carries a name and none of the width, height or rate reads as a
         // rename. One that carries both a name and a new rate gets the general settings label.
         if (!o.name.empty() && !given(o.width, o.height, o.fps))
           return "Rename the timeline " + textfmt::TrimSpace(o.name);
         return "Timeline settings";
       }},
      {"restore", cmdRestore,
       "clip, whole: puts back all a clip carries beyond its place, from a file this editor "
       "wrote",
       [](const Of& x) -> std::string { return "Restore " + x.clip(); }},
      {"track_restore", cmdTrackRestore,
       "track, whole_track: puts back all a track carries, from a file this editor wrote",
       [](const Of& x) -> std::string { return "Restore track " + x.op.track; }},
      {"track_set", cmdTrackSet,
       "track, lock? | mute? | off? | gain?: lock, mute or hide a track, or set a sound "
       "track's level in dB",
       [](const Of& x) -> std::string {
         // Presence decides here, so a gain of 0 still reads "level 0.0 dB". A record that sets
         // gain along with lock, mute or off is labelled by its gain alone.
         if (x.op.gain) return fmt::format("{} level {:.1f} dB", x.op.track, *x.op.gain);
         return "Change track " + x.op.track;
       }},
      {"link", cmdLink, "clips: link clips so they move together",
       [](const Of&) -> std::string { return "Link clips"; }},
      {"unlink", cmdUnlink, "clips: unlink clips",
       [](const Of&) -> std::string { return "Unlink clips"; }},
  };
  return table;
}

const CommandRow* FindCommand(std::string_view name) {
  // The keys are views of the rows' own names and the values are row addresses, so the index
  // copies nothing and relies on the table living as long as it does. It is sorted by name, so it
  // must not be used where the table's order matters.
  static const std::map<std::string_view, const CommandRow*> byName = [] {
    std::map<std::string_view, const CommandRow*> index;
    // The loop variable has to be a reference: with a copy, &row would be the address of a local
    // that is gone after the loop. If two rows shared a name, emplace would keep the first and the
    // later one could never be reached by name.
    for (const CommandRow& row : CommandTable()) index.emplace(row.name, &row);
    return index;
  }();
  // The match is exact, with no trimming or change of case, so "trim" finds its row while "Trim"
  // and the empty name give null.
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

errs::Status applyOne(const Sources& sources, Timeline& t, Op& op) {
  const CommandRow* row = FindCommand(op.op);
  // An unknown name is refused before a Ctx is made, so neither the timeline nor the record has
  // been touched. The name is quoted so that an empty one still shows in the message.
  if (!row) return fail("no command {}", textfmt::Quote(op.op));
  // The timeline and record go in by reference, so what the handler changes is what the caller
  // sees. The relink map starts empty on each call, which keeps the link ids handed out by one
  // command from being reused by the next.
  Ctx ctx{sources, t, op, {}};
  // The record still carries its op here, so a handler named by more than one row, as trackOps is
  // for track_apply and stabilize, has the command's name at hand.
  return row->run(ctx);
}

const std::vector<OpDoc>& Ops() {
  // Built once from the table, so a row added there shows up in this list, in the same place,
  // without any change here. Callers share the one list by reference.
  static const std::vector<OpDoc> list = [] {
    std::vector<OpDoc> out;
    // The name is a view in the row and is turned into an owned string, as OpDoc stores strings;
    // the usage is copied too, so the list holds no references to the rows.
    for (const CommandRow& row : CommandTable()) out.push_back({std::string(row.name), row.usage});
    return out;
  }();
  return list;
}

}  // namespace tulvo::engine
