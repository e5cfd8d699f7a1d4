// The engine commands with their one-line usage, as agents, scripts and the
// page read them.
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {
namespace {

// Builds the longest usage text apart from the table to keep the rows readable. The compiler joins
// neighbouring literals with nothing between them, so each piece has to carry its own space at the
// seam. The effect kinds come from DocList(FXKinds) in the middle of the sentence, so a kind added
// to that vocabulary shows up here without touching the text. Readers take this as their guide to
// set, so a change to a field's range or meaning has to be made here too.
std::string setDoc() {
  // Names must match the JSON names in Op::fields(). Inside anim the moves are called x and y,
  // though the fields are pos_x and pos_y. afx, masks, secondaries and fx are whole lists: what a
  // caller leaves out is dropped, which is why keyframe and effect exist for single changes. Speed
  // changes the source used, not the length: a clip of 50 frames uses 100 source frames at 2 and
  // 25 at 0.5. In the anim example, scale goes from 1 at the clip's first frame to 1.2 twelve
  // frames later. Quotes are escaped because the examples are JSON.
  return "clip, then any of: media (swap the version), gain (dB, sound), off (disable), "
         "fade_in and fade_out (frames: picture from and to black, sound from and to "
         "silence), dissolve (frames: a cross dissolve, in sound a cross fade, from the clip "
         "before into this one, centred on the cut; needs that many frames of handles across "
         "the cut, on one side or both; 0 removes it), exposure (stops, -4 to 4), contrast, "
         "saturation, temp (cooler to warmer), tint (green to magenta) (each -1 to 1, 0 "
         "leaves it), and on a title: text, size (line height, 0.02 to 0.3 of the picture), "
         "y (0 top to 1 bottom), color (#rrggbb), bold, band (a dark band behind); and on "
         "any picture its layer: opacity (0 to 1), blend (normal, multiply, screen, overlay, "
         "soft_light, hard_light, add, difference, darken, lighten: how it mixes with the "
         "tracks under it), scale (1 fits the frame), pos_x and pos_y (moves, as a part of "
         "the frame's width and height, 0 centred), crop_l, crop_r, crop_t, crop_b (each "
         "edge, 0 to 1 of the picture), tile (true fills the frame beyond the picture's "
         "edges with its mirror image, so a move or a zoom out shows no gap), radius "
         "(rounded corners, 0 to 0.5 of the picture's shorter side: 0.03 a window, 0.5 a "
         "pill), rot (degrees), rot_x and rot_y (a turn in 3D, seen from persp times the "
         "frame's longer side away, 2 by default), pin (the four corners pinned to the "
         "frame, top left round to bottom left, eight numbers 0 to 1; [] takes it off), "
         "matte (alpha, alpha_inverted, luma or luma_inverted: its shape comes from the "
         "picture on the track right above, which isn't drawn itself; \"\" takes it off); "
         "afx (a clip's sound effects, the whole list, in order: {kind: eq (freq, gain, q), "
         "highpass (freq), lowpass (freq), compressor (threshold, ratio, attack, release, "
         "makeup), limiter (threshold), gate (threshold, ratio), deess (amount), reverb "
         "(size, mix), delay (ms, feedback, mix), pitch (semitones), denoise (amount), "
         "normalize (target LUFS)}); pan (-1 to 1); route (which of the source's channels "
         "feed left and right, from 0, as [l, r]); grade (the whole grade: exposure, "
         "contrast, saturation, temp, tint, hue in degrees; lift, gamma, gain as [r, g, b], "
         "each 0 leaving it; curves {m, r, g, b} as lists of [in, out] points 0 to 1; lut, a "
         ".cube or .3dl file's full path or its name in the project's LUTs folder; lut_mix); "
         "masks (shapes that cut the picture out, the whole list: {shape: rect, ellipse or "
         "poly, x, y, w, h, s, rot, points [[x, y], ...], feather (part of the frame's "
         "height), invert, mode (add, subtract, intersect), opacity}, in the picture's 0 to "
         "1); secondaries (grades over part of the picture, the whole list: {grade, key "
         "{hue, hue_width, sat_lo, sat_hi, luma_lo, luma_hi, soft}, masks, invert}); filter "
         "(a chain of FFmpeg picture filters the source is read through, an effect plug-in; "
         "the viewer shows it from the rendered cache); anim (keyframes by value: "
         "{\"scale\": [{\"f\": 0, \"v\": 1, \"ease\": \"out\"}, {\"f\": 12, \"v\": 1.2}]}; f "
         "is frames from the clip's start; values scale, x, y (as pos_x and pos_y), rot, "
         "rot_x, rot_y (degrees), opacity, exposure, contrast, saturation, temp, tint, hue, "
         "crop_l, crop_r, crop_t, crop_b, pin0x to pin3y, mask<i>.x, .y, .s, .rot, .feather, "
         ".opacity, gain and pan (sound), speed (a speed ramp, -20 to 20, below 0 backwards: "
         "the source frames run at each key's speed, eased between, so a velocity edit is "
         "fast into a beat and slow through it; a linked sound clip with the same keys "
         "follows it with its pitch kept), or an effect's kind for its amount; ease linear, "
         "in, out, inout, hold or back; an empty list clears one); fx (the clip's effects, "
         "the whole list: [{\"kind\": \"glow\", \"amount\": 0.5}]; kinds: " +
         DocList(FXKinds) +
         "); speed (1 real time, 0.5 half, 2 double, below 0 backwards: the clip keeps its "
         "length and uses more or fewer source frames) and freeze (holds the frame at in; "
         "hold_at with it holds the frame that many frames into the clip instead); on a "
         "title also look and style";
}

// Separate from the table because the list of moves is put in at run time from Motions, so the
// text follows that vocabulary. As in the other usage lines, a question mark after a name says the
// field may be left out, and the text after the colon gives the meaning and the defaults.
std::string motionDoc() {
  // Here at is a record frame, counted on the timeline, while the f of a keyframe counts from the
  // clip's start: for a clip that starts at record frame 100, an at of 110 is the clip's frame 10.
  // Op holds at, len and amount as plain numbers, so a 0 in one of them arrives just like a field
  // left out.
  return "clip, kind, at?, len?, amount?, dir?: a named move written as keyframes on the "
         "clip from record frame at (default its start) for len frames: " +
         DocList(Motions);
}

// Takes its list of kinds from Transitions in the same way. The clip named is the one after the
// cut, so the command needs a clip before it on the same track to come from.
std::string transitionDoc() {
  // The default of 8 is written out as text here and isn't tied to a constant, so a change to the
  // default has to be made in this sentence as well. Since len is a plain number in Op, a len of 0
  // reads as not given. The length is counted across the cut, not on each side of it.
  return "clip, kind, len?, dir?, color?: a named cut into the clip from the one before it "
         "on its track, len frames across the cut (default 8): " +
         DocList(Transitions);
}

}  // namespace

// Hands out the one shared table, built on the first call and constant from then on. Each row
// gives the name a caller puts in op and its usage text, and nothing that runs the command, so a
// row documents a command but doesn't add one. In the usage, a question mark marks a field that
// may be left out, a bar separates choices and braces show a JSON object. The rows keep the order
// written here, with editing commands first and those for markers, tracks and the timeline mostly
// after them.
const std::vector<OpDoc>& Ops() {
  // A static inside the function is set up once, on first use, even when several threads call at
  // the same time. At namespace scope the three text builders would run at load, and C++ leaves
  // open the order in which objects of different source files are set up, which matters if the
  // vocabularies need setting up themselves. Mind the comma after each name: without it the
  // compiler joins the name and the usage into one string, as it does with the pieces of a long
  // usage.
  static const std::vector<OpDoc> ops{
      {"insert",
       "src, media?, in, len, at, v?, a?: cut source frames in at a frame; everything after "
       "moves down on every unlocked track"},
      {"overwrite", "src, media?, in, len, at, v?, a?: cut source frames over what is there"},
      {"replace", "clip, src, media?, in: put other source frames in a clip's place, same length"},
      {"lift", "from, to, tracks?: take a range out and leave a gap"},
      {"extract", "from, to, tracks?: take a range out and close the gap on every unlocked track"},
      {"delete",
       "clips, ripple?: remove clips with what is linked to them; ripple closes the gap on "
       "their tracks, and what moves takes its linked sound or picture on other tracks with "
       "it"},
      {"trim",
       "clip, edge (head|tail), delta, ripple?: move one end of a clip by delta frames (+ is "
       "later); ripple moves what follows on its tracks, and their linked sound or picture "
       "on other tracks with them, so a silent clip's trim keeps the next clips in sync"},
      {"roll", "clip, delta: move the cut after a clip, the next clip's head moving with it"},
      {"slip", "clip, delta: show other frames of the source in the same place"},
      {"slide", "clip, delta: move a clip between its neighbours, which give and take the frames"},
      {"split", "at, tracks?: cut every clip under a frame in two"},
      {"hold",
       "clip, at, len?: hold the frame at a record frame, len frames cut in (everything "
       "after moves down), or the rest of the clip"},
      {"move", "clip, at, track?: move a clip (and what is linked) over what is there"},
      {"set", setDoc()},
      {"motion_clip",
       "at, len, motion {name, template?, params?, keys?, seed?, size?, inputs?}, track?, "
       "opacity?, blend?, anim?, fx?, fade_in?, fade_out?: a motion clip, an HTML "
       "composition from the project's Motion folder drawn frame by frame over the picture "
       "(motion.create makes the folder and the clip)"},
      {"title",
       "at, len, text, look?, style?, track?, size?, y?, color?, opacity?, blend?, anim?, "
       "fx?, fade_in?, fade_out?: words over the picture; on the track given (over what is "
       "there), else on the highest video track where the range is free, else on a new one. "
       "look names a style (see titles); style sets any of the title's fields over it: font "
       "(inspect what=fonts), by (all, line, word, char), path ([[x, y], ...] in parts of "
       "the frame: the line the words run along), path_start and path_keys (where along it, "
       "keyed), and per ([{units?, stagger?, prop: x|y|scale|rot|opacity, keys}]: keys for "
       "each unit, each stagger frames after the one before)"},
      {"solid",
       "at, len, color, track?, opacity?, blend?, anim?, fx?: a frame of one color (a flash, "
       "a dip, a background, a tint through a blend), placed as a title is"},
      {"adjustment",
       "at, len, track?: an adjustment layer, a clip with no picture of its own: its grade, "
       "LUT, effects, masks, secondaries, opacity, blend and fades (set them as on any clip, "
       "keyed the same way) change the picture of every track under it for its length, "
       "placed as a title is"},
      {"keyframe",
       "clip, value, key {f, v, ease?}, remove?: set one key of one keyframed value (as anim "
       "names them) at frame f from the clip's start, keeping its other keys; remove takes "
       "the key at f away"},
      {"effect",
       "clip, effect {kind, amount, size?, angle?, speed?, color?}, remove?: add one effect "
       "to the clip or change the one of its kind, keeping its other effects; remove takes "
       "that kind away"},
      {"motion", motionDoc()},
      {"transition", transitionDoc()},
      {"follow",
       "clip, path, scale?: keeps a moving subject in the middle of the frame, through the "
       "clip's speed: x and y keyframes from path, a list of {in, x, y} from track.subject "
       "(x and y from -0.5 to 0.5 across the source picture). scale is how large the picture "
       "is (default the least that covers the frame); it never leaves a gap. Set the clip's "
       "speed and in first, and follow again if they change"},
      {"paste",
       "items, at: lays copies of clips (as a timeline holds them) down moved by at, with "
       "new ids, over what is there; tracks they name are added"},
      {"multicam",
       "angles, in, len, at, v?, a?: places a multicam clip. angles is a list of {src, "
       "offset, name?}, offset being how many frames that camera's source runs ahead of the "
       "group's, from analyse.sync; in counts the group's frames. It shows the first angle; "
       "split it where the cut goes and cut each piece with angle"},
      {"angle",
       "clip, angle, sound?: cuts a multicam clip to another of its angles, the same moment "
       "seen from there; its sound stays unless sound is true"},
      {"track_apply",
       "clip, path, target, plate?: writes a track's keys through the clip's speed. path is "
       "the answer of track.region. target position moves the clip with the tracked point, "
       "similarity also turns and scales it, pin pins its corners to the tracked corners, "
       "mask:<n> moves its mask n with the track; plate is the clip the footage was tracked "
       "on when that is another clip (a title or logo pinned onto a plate, a mask on the "
       "clip above that follows a surface in it), for every target. A path none of whose "
       "frames the clip reads there is refused; position and similarity keep the clip where "
       "it is at its first frame"},
      {"stabilize",
       "clip, path, zoom?: takes the shake out, writing x, y, scale and rot keys through the "
       "clip's speed from path, the answer of track.shake. zoom is how much to scale up to "
       "hide the moving edges (default the least that does, at most 1.5; 1 leaves them for "
       "tile to fill)"},
      {"land",
       "clip, in, at: slides the clip's source so its frame in (as a clip's in counts it) "
       "plays at record frame at, with any speed ramp allowed for: put the moment on the "
       "beat after the ramp is set, without working out what the ramp plays"},
      {"marker",
       "at, name, note?, len?, color?, agent?: add a marker (agent: its note is for the "
       "agent)"},
      {"marker_set",
       "marker, at?, name?, note?, color?, agent?: change a marker (agent: its note is for "
       "the agent). An at of 0 reads as at left out: one below 0 takes the marker to the "
       "start"},
      {"marker_delete", "marker: remove a marker"},
      {"track_add",
       "kind (video|audio): add a track (video on top of the video, sound below the sound)"},
      {"track_remove", "track: remove a track and every clip on it"},
      {"timeline_set",
       "width?, height?, fps?: the timeline's frame size and rate (a new rate keeps every "
       "clip at the same time)"},
      {"restore",
       "clip, whole: puts back all a clip carries beyond its place, from a file this editor "
       "wrote"},
      {"track_restore",
       "track, whole_track: puts back all a track carries, from a file this editor wrote"},
      {"track_set",
       "track, lock? | mute? | off? | gain?: lock, mute or hide a track, or set a sound "
       "track's level in dB"},
      {"link", "clips: link clips so they move together"},
      {"unlink", "clips: unlink clips"},
  };
  // Returned by reference, so a call copies no text. The vector is const and lives until the
  // program's statics are destroyed, so a caller may keep a reference to a row until then.
  return ops;
}

}  // namespace tulvo::engine
