/*
 * Joins fixed prose with the text DocList makes from the FXKinds, Motions and Transitions tables,
 * so a kind added to one of those tables turns up in its help text with no edit here. Each
 * function builds a new string on every call and keeps no state, so they can be called in any
 * order. The prose around the lists is written by hand and has to be kept in step with the
 * commands by hand. The tests read these texts back through the command table and compare parts or
 * the whole of them word for word.
 */
#include "internal/engine/edit/usage_docs.h"

#include "internal/engine/model/vocab.h"

namespace tulvo::engine {

// One long literal, then the effect kinds, then a second literal. The first literal ends inside
// the bracket opened at "fx (" and the second begins with the ")" that closes it, so the list has
// to stay between the two. The test pins the start, the end and this join.
std::string setUsage() {
  // The compiler joins neighbouring literals with nothing between them, so each piece carries its
  // own trailing space: without the one after "(disable)," the text would read
  // "(disable),fade_in". Only the fx kinds come from a table. The sound effects under afx, the
  // blend modes and the ranges are plain prose, so a new sound effect has to be added here as well
  // as to the list in checkOne's refusal.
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

// The kinds come last, so nothing has to be closed after them.
std::string motionUsage() {
  // A question mark after an argument marks it as one that may be left out, and the prose gives
  // the default for at. The test compares this whole text, so a change of wording has to be made
  // there too.
  return "clip, kind, at?, len?, amount?, dir?: a named move written as keyframes on the "
         "clip from record frame at (default its start) for len frames: " +
         DocList(Motions);
}

// Laid out like motionUsage, with the kinds last. The test expects "; dip (" in the result, so it
// relies on the entries being parted by a semicolon and a space, and on dip not being the first of
// them.
std::string transitionUsage() {
  return "clip, kind, len?, dir?, color?: a named cut into the clip from the one before it "
         "on its track, len frames across the cut (default 8): " +
         DocList(Transitions);
}

}  // namespace tulvo::engine
