// The clip domain: the four trims, moving and reordering, deleting,
// replacing, switching off, versions, fades and dissolves, single keys,
// links and multicam angles.
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/clip_reorder.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The sign gives the direction, so no lower bound is set: -6 is as valid as 6. Whether the clip
// has room for the shift is settled when the command is applied.
Param delta(std::string doc) { return MakeParam("delta", "frames", std::move(doc)).Mandatory(); }

// off is always sent, so on true switches a clip back on.
Lowered enable(const engine::Timeline&, const engine::Sources&, const Args& args) {
  engine::Op set;
  set.op = "set";
  set.clip = str(arg(args, "clip"));
  const json& on = arg(args, "on");
  // The argument and the field have opposite senses: on false gives off true. The type is tested
  // first because get<bool> throws on a value that is not a boolean; such a value counts as not on
  // and switches the clip off.
  set.off = !(on.is_boolean() && on.get<bool>());
  return std::vector<engine::Op>{set};
}

}  // namespace

// The last string before the parameter list names the engine command. An op without its own lower
// step has its arguments carried over under their own names, or under the field given with To:
// frames 12 on clip.dissolve becomes dissolve 12. Only clip.reorder and clip.enable supply a lower
// step. The order of the entries is pinned by a test. The seconds in the examples assume 24 frames
// a second.
std::vector<OpDef> clipOps() {
  std::vector<OpDef> ops;
  // The sign moves the edge, not the length: -6 on the tail shortens the clip, and so does +12 on
  // the head. A trim that would leave no frames, such as -24 on the tail of a 24-frame clip, is
  // refused when applied, not here.
  ops.push_back(
      edit("clip.trim",
           "Move one end of a clip by delta frames (+ is later); ripple moves what follows with it",
           "trim",
           {pClip, EnumParam("edge", "Which end", {"head", "tail"}).Mandatory(),
            delta("Frames to move it; + later, - earlier"),
            MakeParam("ripple", "bool", "Move what follows on its track with it")})
          .writes({"clips"})
          .ic("cut")
          .ex({{{{"clip", "c4"}, {"edge", "tail"}, {"delta", -6}, {"ripple", true}},
                "Take 6 frames off the end, closing the gap"},
               {{{"clip", "c4"}, {"edge", "head"}, {"delta", 12}},
                "Start 12 frames later, leaving a gap"}}));
  // Both sides of the cut shift by the same amount, so what comes later stays put. It needs a clip
  // right after the named one; on the last clip of a track the command is refused.
  ops.push_back(edit("clip.roll",
                     "Move the cut after a clip: its tail and the next clip's head move together",
                     "roll", {pClip, delta("Frames; + later")})
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"clip", "c4"}, {"delta", 4}}, "Cut 4 frames later"}}));
  // Only the source frames change: a clip that plays from source frame 200 plays from 210 after a
  // delta of 10.
  ops.push_back(edit("clip.slip", "Show other frames of the source in the same place and length",
                     "slip", {pClip, delta("Frames; + later in the source")})
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"clip", "c4"}, {"delta", 10}}, "Use frames 10 later"}}));
  // With a delta of 3, the clip before gains 3 frames at its tail and the clip after loses 3 at
  // its head; the moved clip keeps its own frames.
  ops.push_back(edit("clip.slide",
                     "Move a clip between its neighbours, which give and take the frames", "slide",
                     {pClip, delta("Frames; + later")})
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"clip", "c4"}, {"delta", 3}}, "Slide c4 a little later"}}));
  // Without track the clip stays on its own. The move clears what it lands on, and a picture clip
  // sent to a sound track is refused when applied.
  ops.push_back(
      edit("clip.move", "Move a clip (and what is linked to it) to a frame, over what is there",
           "move", {pClip, pAt.Mandatory(), MakeParam("track", "track", "Another track")})
          .writes({"clips"})
          .ic("cut")
          .ex({{{{"clip", "c11"}, {"at", 120}, {"track", "V3"}}, "Move the logo to V3 at 5 s"}}));
  // One engine command can't do this, so reorder works out a list from the current cut: moves,
  // then the dissolves that change. The list is empty when the clip already stands at that place.
  // Only the lower bound is set here, because reorder itself clamps a high index: 9 on a track of
  // three clips means 2.
  ops.push_back(
      edit("clip.reorder",
           "Move a clip to another place in its track's order; the clips it passes shift by its "
           "length to make room, so a track with no gaps keeps none",
           "move",
           {pClip,
            MakeParam(
                "index", "int",
                "Its place among the track's clips, from 0 (the first); past the last is the last")
                .AtLeast(0)
                .Mandatory()})
          .writes({"clips"})
          .ic("cut")
          .lower(reorder)
          .ex({{{{"clip", "c7"}, {"index", 0}}, "Make c7 the first shot"}}));
  // The one op here that also declares length, since taking clips away can make the whole cut
  // shorter.
  ops.push_back(edit("clip.delete",
                     "Remove clips with what is linked to them; ripple closes the gap", "delete",
                     {pClips, MakeParam("ripple", "bool", "Close the gap on their tracks")})
                    .writes({"clips", "length"})
                    .ic("cut")
                    .ex({{{{"clips", json::array({"c4", "c5"})}, {"ripple", true}},
                          "Remove two shots and close up"}}));
  // Leaving in out starts from the source's first frame. An unknown source still lowers to a
  // command and is refused when that is applied.
  ops.push_back(edit("clip.replace", "Put other source frames in a clip's place, same length",
                     "replace",
                     {pClip, pSrc, pIn.WithDefault(0), MakeParam("media", "string", "Which media")})
                    .writes({"clips"})
                    .ic("cut")
                    .ex({{{{"clip", "c4"}, {"src", "beach_03"}, {"in", 40}},
                          "Swap c4 for beach_03 from its frame 40"}}));
  // It needs its own lower step because the value has to be inverted on its way from on to off,
  // which carrying arguments over by name can't do.
  ops.push_back(edit("clip.enable", "Turn a clip off (it stays, unseen and unheard) or on", "set",
                     {pClip, pOn.Mandatory()})
                    .writes({"clips"})
                    .ic("ours")
                    .lower(enable)
                    .ex({{{{"clip", "c4"}, {"on", false}}, "Turn c4 off"}}));
  // The media has to be one that the clip's source holds, and a sound clip is refused; both are
  // found out when the command is applied.
  ops.push_back(edit("clip.version",
                     "Play another of the source's media in the clip (a version, a cleaned plate)",
                     "set", {pClip, MakeParam("media", "string", "The media key").Mandatory()})
                    .writes({"clips"})
                    .ic("ours")
                    .ex({{{{"clip", "c4"}, {"media", "grade_v2"}}, "Use the graded version"}}));
  // Either fade may be given alone, and the other is then left out of the command. Together they
  // must fit in the clip: 20 and 20 frames are refused on one of 24. The linked partner is
  // included unless linked is false.
  ops.push_back(
      edit("clip.fade",
           "Fade a clip's picture from and to black, its sound from and to silence; the sound or "
           "picture linked to it fades with it",
           "set",
           {pClip, MakeParam("fade_in", "frames", "Frames from black at its start").AtLeast(0),
            MakeParam("fade_out", "frames", "Frames to black at its end").AtLeast(0), pLinked})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"clip", "c12"}, {"fade_out", 24}},
                "Fade the last shot and its sound out over 1 s"},
               {{{"clip", "c12"}, {"fade_out", 24}, {"linked", false}}, "Fade only the picture"}}));
  // The length is that of the whole dissolve, so 12 frames centred on the cut run from 6 before it
  // to 6 after. A length of 0 has to reach the engine as a written value, as that is what removes
  // a dissolve. A clip with nothing right before it is refused.
  ops.push_back(
      edit(
          "clip.dissolve",
          "A cross dissolve (a cross fade in sound) into the clip from the one before it, centred "
          "on the cut; needs handles; 0 removes it; the sound or picture linked to it crosses "
          "with it",
          "set",
          {pClip, MakeParam("frames", "frames", "Its length").AtLeast(0).Mandatory().To("dissolve"),
           pLinked})
          .writes({"clips"})
          .ic("dissolve")
          .ex({{{{"clip", "c5"}, {"frames", 12}},
                "A 12-frame dissolve into c5, its sound crossing too"},
               {{{"clip", "c5"}, {"frames", 12}, {"linked", false}},
                "Dissolve the picture over a hard cut in the sound"}}));
  // f, v and ease are gathered into one nested key object through To. A v that is left out goes as
  // 0, which matters for values that can't be 0: scale without v is refused, as its range is 0.01
  // to 20. With remove, that 0 is sent too. The ease choices are read from the engine's own list,
  // so the two can't drift apart.
  ops.push_back(
      edit(
          "clip.keyframe",
          "Set one key of one keyframed value, keeping its other keys; remove takes the key at f "
          "away",
          "keyframe",
          {pClip,
           MakeParam(
               "value", "string",
               "What is keyed: scale, x, y, rot, rot_x, rot_y, opacity, exposure, contrast, "
               "saturation, temp, tint, hue, crop_l, crop_r, crop_t, crop_b, pin0x…pin3y, "
               "mask<i>.x/.y/.s/.rot/.feather/.opacity, gain, pan, speed, or an effect's kind for "
               "its amount")
               .Mandatory(),
           MakeParam("f", "int", "Frames from the clip's start").AtLeast(0).Mandatory().To("key.f"),
           MakeParam("v", "number", "The value").To("key.v"),
           EnumParam("ease", "How it moves to the next key",
                     {engine::Eases.begin(), engine::Eases.end()})
               .To("key.ease"),
           MakeParam("remove", "bool", "Take the key at f away")})
          .writes({"clips.anim"})
          .ic("ours")
          .ex({{{{"clip", "c7"}, {"value", "opacity"}, {"f", 0}, {"v", 0}},
                "Opacity 0 at the start of c7"},
               {{{"clip", "c7"}, {"value", "glow"}, {"f", 6}, {"v", 1}, {"ease", "out"}},
                "Glow peaks 6 frames in"}}));
  // The need for two clips or more is not part of the parameter: a list of one lowers and is then
  // refused.
  ops.push_back(
      edit("clip.link", "Link clips so they move together", "link", {pClips})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"clips", json::array({"c4", "c9"})}}, "Link a picture and its sound"}}));
  // Unlike linking, one clip is enough here.
  ops.push_back(edit("clip.unlink", "Unlink clips", "unlink", {pClips})
                    .writes({"clips"})
                    .ic("ours")
                    .ex({{{{"clips", json::array({"c4"})}}, "Unlink c4 from its sound"}}));
  // Only the lower bound can be set here, since the upper one depends on the clip: with two
  // angles, 2 is refused. A clip that is not multicam is refused as well. Unless sound is asked
  // for, the linked sound keeps its angle.
  ops.push_back(edit("clip.angle",
                     "Cut a multicam clip to another angle, the same moment seen from there",
                     "angle",
                     {pClip, MakeParam("angle", "int", "The angle, from 0").AtLeast(0).Mandatory(),
                      MakeParam("sound", "bool", "Take that angle's sound too")})
                    .writes({"clips"})
                    .ic("ours")
                    .ex({{{{"clip", "c3"}, {"angle", 1}}, "Cut to camera B"}}));
  return ops;
}

}  // namespace tulvo::registry
