// The transform domain: where a clip's picture sits in the frame (scale,
// position, rotation, crops, a 3D turn, a corner pin, mirrored tiling),
// named camera moves and whole key lists of one value.
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The kinds are read from engine::Motions, the same table that DocList turns into the summary of
// transform.motion. A move added there shows up in the allowed words and in the text together, in
// table order.
std::vector<std::string> motionKinds() {
  std::vector<std::string> kinds;
  for (const auto& m : engine::Motions) kinds.emplace_back(m.Kind);
  return kinds;
}

Param number(std::string name, std::string doc) {
  return MakeParam(std::move(name), "number", std::move(doc));
}

// The range holds one edge at a time. Opposite edges of 0.5 and 0.5 both pass here, and the engine
// refuses the sum when it applies the command.
Param crop(std::string name, std::string doc) {
  // name is copied and not moved, because Keyed reads it again in the same expression.
  return number(name, std::move(doc)).Range(0, 1).Keyed(name);
}

// One set command whose anim replaces every key of the value named.
Lowered keyList(const engine::Timeline&, const engine::Sources&, const Args& args) {
  auto keys = keysOf(arg(args, "keys"));
  // Unreadable keys end the lowering here, before a command is built.
  if (!keys) return keys.error();
  engine::Op op;
  op.op = "set";
  op.clip = str(arg(args, "clip"));
  // The value's name is not checked here, so an unknown one such as wobble lowers and is refused
  // by the engine. An empty key list still makes an entry under that name, and this entry is what
  // clears the keys.
  op.anim[str(arg(args, "value"))] = std::move(*keys);
  return std::vector<engine::Op>{std::move(op)};
}

}  // namespace

// The order is part of what the tests hold. The third argument of edit names the engine command:
// motion for transform.motion, set for the rest.
std::vector<OpDef> transformOps() {
  std::vector<OpDef> ops;
  // The params are called pos_x and pos_y, but their keys go by x and y, the names transform.keys
  // takes. rot has no range here, so 4000 lowers and the engine's own limit refuses it.
  ops.push_back(edit("transform.set",
                     "Where the picture sits: scale (1 fits the frame), position and rotation",
                     "set",
                     {pClip, number("scale", "1 fits the frame").Range(0.01, 20).Keyed("scale"),
                      number("pos_x", "Sideways, as a part of the frame's width, 0 centred")
                          .Range(-4, 4)
                          .Keyed("x"),
                      number("pos_y", "Up and down, as a part of the frame's height, 0 centred")
                          .Range(-4, 4)
                          .Keyed("y"),
                      number("rot", "Degrees").InUnit("degrees").Keyed("rot")})
                    .writes({"clips.layer"})
                    .ic("transform")
                    .ex({{{{"clip", "c9"}, {"scale", 0.35}, {"pos_x", 0.3}, {"pos_y", -0.3}},
                          "Picture in picture, top right"},
                         {{{"clip", "c4"}, {"scale", 1.2}}, "Punch in 20 %"}}));
  ops.push_back(edit("transform.crop", "Crop each edge, 0 to 1 of the picture", "set",
                     {pClip, crop("crop_l", "Left"), crop("crop_r", "Right"), crop("crop_t", "Top"),
                      crop("crop_b", "Bottom")})
                    .writes({"clips.layer"})
                    .ic("transform")
                    .ex({{{{"clip", "c4"}, {"crop_t", 0.12}}, "Cut the lights off the top"}}));
  // The two angles can be keyed, persp cannot. Its range starts at 0.2, so a 0 is refused here
  // although the command itself would take it.
  ops.push_back(edit("transform.turn",
                     "A turn in 3D, seen from persp times the frame's longer side away", "set",
                     {pClip, number("rot_x", "Tilt, degrees").Keyed("rot_x"),
                      number("rot_y", "Swing, degrees").Keyed("rot_y"),
                      number("persp", "Distance (default 2)").Range(0.2, 20)})
                    .writes({"clips.layer"})
                    .ic("ours")
                    .ex({{{{"clip", "c9"}, {"rot_y", 25}}, "Swing a screen 25° into the frame"}}));
  // corners travels as the command's pin. Only the type of the items is checked here; their count
  // is left to the engine, so six numbers lower and are refused there. The keyed name is given by
  // hand because the param declares none.
  ops.push_back(
      edit("transform.pin",
           "Pin the picture's four corners to the frame (top left round to bottom left, eight "
           "numbers 0 to 1); [] takes it off",
           "set",
           {pClip,
            MakeParam("corners", "list", "x, y of each corner").Of("number").Mandatory().To("pin")})
          .writes({"clips.layer"})
          .ic("ours")
          .keyframable("pin0x")
          .ex({{{{"clip", "c11"},
                 {"corners", json::array({0.41, 0.22, 0.63, 0.25, 0.62, 0.48, 0.4, 0.44})}},
                "Onto a sign"}}));
  // on is mandatory and sent as it is: false reaches the command as tile false, which takes the
  // mirroring off, and is not the same as leaving it out.
  ops.push_back(
      edit("transform.tile",
           "Fill the frame beyond the picture's edges with its mirror image, so a move or zoom "
           "out shows no gap",
           "set", {pClip, pOn.Mandatory().To("tile")})
          .writes({"clips.layer"})
          .ic("ours")
          .ex({{{{"clip", "c4"}, {"on", true}}, "Mirror the edges of c4"}}));
  // at and len may be left out; a shake without them runs ten frames from the clip's start. The
  // move becomes ordinary keys, hence clips.anim and not clips.layer.
  ops.push_back(
      edit("transform.motion",
           "A named move written as keys from record frame at for len frames: " +
               engine::DocList(engine::Motions),
           "motion",
           {pClip, EnumParam("kind", "The move", motionKinds()).Mandatory(), pAt, pLen,
            number("amount", "How strong (1 normal)").Range(0, 10),
            EnumParam("dir", "Which way", {"left", "right", "up", "down"})})
          .writes({"clips.anim"})
          .ic("ours")
          .ex({{{{"clip", "c4"}, {"kind", "punch_in"}, {"at", 96}, {"len", 6}},
                "Punch in on the beat at 96"},
               {{{"clip", "c5"}, {"kind", "shake"}, {"amount", 0.6}}, "Shake on the hit"}}));
  // This one needs its own lowering, since value is not a field of the command but the name under
  // anim: value x with its keys becomes anim {x: keys}.
  ops.push_back(
      edit("transform.keys",
           "All the keys of one value at once (as clip.keyframe names it), replacing its keys; [] "
           "clears them",
           "set",
           {pClip,
            MakeParam("value", "string",
                      "What is keyed: scale, x, y, rot, opacity, crop_l… (see clip.keyframe)")
                .Mandatory(),
            pKeys.Mandatory()})
          .writes({"clips.anim"})
          .ic("ours")
          .lower(keyList)
          .ex({{{{"clip", "c4"},
                 {"value", "scale"},
                 {"keys",
                  json::array({{{"f", 0}, {"v", 1}}, {{"f", 48}, {"v", 1.1}, {"ease", "inout"}}})}},
                "A slow push in over 2 s"}}));
  return ops;
}

}  // namespace tulvo::registry
