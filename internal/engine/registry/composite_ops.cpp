// The composite domain: how a clip's picture mixes with what lies under it
// (opacity, blend, mattes, rounded corners, masks, chroma and luma keys)
// and the two ops that lay new clips down, solids and adjustment layers.
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The engine's own list copied into owned strings, the form EnumParam takes. composite.blend and
// composite.solid both call it, so they offer the same modes, and a mode added to engine::Blends
// reaches both without a change here.
std::vector<std::string> blends() { return {engine::Blends.begin(), engine::Blends.end()}; }

// Sets no range of its own. A param that has limits chains Range after it, as radius (0 to 0.5)
// and choke (-1 to 1) do; degrees are left open.
Param number(std::string name, std::string doc) {
  return MakeParam(std::move(name), "number", std::move(doc));
}

// The range travels with the param, so validation refuses a value such as 1.2 before any command
// is made. Callers chain only what differs: Mandatory, Keyed or a default.
Param fraction(std::string name, std::string doc) {
  return number(std::move(name), std::move(doc)).Range(0, 1);
}

// Left optional for both ops that lay a clip down. With none given the command goes out without a
// track, and the new clip lands on the highest free video track.
Param ownTrack() { return MakeParam("track", "track", "Its track"); }

// The command takes the empty text as no matte; "none" is the caller's word for it.
Lowered matte(const engine::Timeline&, const engine::Sources&, const Args& args) {
  engine::Op op;
  op.op = "set";
  op.clip = str(arg(args, "clip"));
  std::string m = str(arg(args, "matte"));
  // The empty text is still sent, it is not left out: {"clip": "c4", "matte": "none"} lowers to
  // {"op":"set","clip":"c4","matte":""}. The four real mattes pass through under their own names.
  op.matte = m == "none" ? "" : m;
  return std::vector<engine::Op>{std::move(op)};
}

// The clip's masks with the new one after them; the command keeps the keys
// of the masks already there, which keep their places.
Lowered maskAdd(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  // The lookup comes first because the clip's present masks are needed below. An unknown id ends
  // the build here with its own message, such as "no clip c77", before the points are looked at.
  auto c = clipOf(t, args);
  if (!c) return c.error();
  // A point's decoding would pad or cut a list of another length unseen.
  if (const json& points = arg(args, "points"); points.is_array())
    for (const json& p : points)
      if (!p.is_array() || p.size() != 2)
        return errs::Error("composite.mask_add.points[] is a point [x, y], not " + p.dump());
  // Apart from clip, which names the target, the arguments are the mask's fields, so they are
  // decoded as one object. A param of composite.mask_add must therefore keep the name the mask's
  // decoding knows. What a shape needs is not checked at this step: a rect without w and h still
  // lowers, and is refused when the command is applied.
  engine::Mask m;
  if (auto st = decode(json(without(args, {"clip"})), m); !st) return st.error();
  engine::Op op;
  op.op = "set";
  op.clip = (*c)->id;
  // A set replaces the whole list, so the masks already there are copied in before the new one;
  // sending the new one alone would drop them. With two masks on c4 the command carries three, the
  // new one last.
  op.masks = (*c)->masks;
  op.masks->push_back(std::move(m));
  return std::vector<engine::Op>{std::move(op)};
}

}  // namespace

// The order of the pushes is the order of the definitions, which the test lists name by name. edit
// takes the name, the doc, the engine command and the params. Where no build is given through
// lower, the command is made from the params and the fixed values; only composite.matte and
// composite.mask_add bring their own.
std::vector<OpDef> compositeOps() {
  std::vector<OpDef> ops;
  // Keyed names the value that can be animated. Lowering does not ask whether the clip has a
  // picture: on the audio clip a1 it still gives a set, which is refused on applying.
  ops.push_back(edit("composite.opacity", "How much of the picture shows over what is under it",
                     "set", {pClip, fraction("opacity", "0 to 1").Mandatory().Keyed("opacity")})
                    .writes({"clips.layer"})
                    .ic("transform")
                    .ex({{{{"clip", "c9"}, {"opacity", 0.5}}, "Half see-through"}}));
  // The way back is to choose normal, after which no blend is kept on the clip. That is why there
  // is no extra "none" here, as there is for the matte.
  ops.push_back(edit("composite.blend", "How the picture mixes with the tracks under it", "set",
                     {pClip, EnumParam("blend", "The blend mode", blends()).Mandatory()})
                    .writes({"clips.layer"})
                    .ic("ours")
                    .ex({{{{"clip", "c9"}, {"blend", "screen"}}, "Light leaks over the picture"}}));
  // "none" has to stand among the choices or validation would refuse it before the matte build
  // could turn it into the empty text. Without that build the word itself would go out as the
  // matte's name.
  ops.push_back(
      edit("composite.matte",
           "Take the picture's shape from the clip on the track right above (not drawn itself); "
           "none takes it off",
           "set",
           {pClip, EnumParam("matte", "alpha, alpha_inverted, luma, luma_inverted or none",
                             {"alpha", "alpha_inverted", "luma", "luma_inverted", "none"})
                       .Mandatory()})
          .writes({"clips.layer"})
          .ic("ours")
          .lower(matte)
          .ex({{{{"clip", "c4"}, {"matte", "alpha"}},
                "Show the plate through the text above it"}}));
  // The limit is 0.5 because the value is a part of the shorter side, and half of that side
  // already makes the ends fully round. On a picture of 400 by 200, 0.5 gives a radius of 100 and
  // 0.03 one of 6.
  ops.push_back(edit("composite.radius",
                     "Rounded corners, 0 to 0.5 of the picture's shorter side (0.03 a window, 0.5 "
                     "a pill)",
                     "set", {pClip, number("radius", "Corner radius").Range(0, 0.5).Mandatory()})
                    .writes({"clips.layer"})
                    .ic("ours")
                    .ex({{{{"clip", "c9"}, {"radius", 0.03}}, "A floating window"}}));
  // It makes a clip and so takes no clip id; place and length are what it can't do without. The
  // colour has a default and is sent even when the caller gives none. The gradient's three params
  // go out inside the style object: fill_angle 90 becomes "style":{"fill_angle":90}.
  ops.push_back(
      edit("composite.solid",
           "A frame of one colour or a gradient (a flash, a dip, a background), on the highest "
           "free video track unless track says",
           "solid",
           {pAt.Mandatory(), pLen.Mandatory(), pColor.WithDefault("#000000"), ownTrack(),
            fraction("opacity", "0 to 1"), EnumParam("blend", "Blend mode", blends()),
            MakeParam("fill_to", "color", "Gradient to this colour").To("style.fill_to"),
            number("fill_angle", "Gradient direction, degrees").To("style.fill_angle"),
            MakeParam("fill_radial", "bool", "A radial gradient").To("style.fill_radial")})
          .writes({"clips"})
          .ic("title")
          .ex({{{{"at", 384}, {"len", 3}, {"color", "#ffffff"}}, "A white flash on the drop"},
               {{{"at", 0},
                 {"len", 72},
                 {"color", "#0b1d4a"},
                 {"fill_to", "#000000"},
                 {"fill_angle", 90},
                 {"track", "V1"}},
                "A dark blue to black background"}}));
  // Only place, length and track are taken here, unlike the solid with its opacity and blend. The
  // look comes from later calls on the clip this one makes, so a layer fresh from this op carries
  // none yet.
  ops.push_back(
      edit("composite.adjustment",
           "An adjustment layer: a clip with no picture of its own whose grade, LUT, effects, "
           "masks, secondaries, opacity, blend and fades change the picture of every track under "
           "it for its length; on the highest free video track unless track says",
           "adjustment", {pAt.Mandatory(), pLen.Mandatory(), ownTrack()})
          .doc("Give it a look as any clip takes one (grade.*, effect.add, composite.mask_add, "
               "composite.opacity, clip.fade, clip.keyframe): every value keys the same way. A "
               "shot's own correction stays on the shot; the film's look goes on the layer, "
               "changed or taken off in one move.")
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"at", 0}, {"len", 1440}}, "One look over the first minute"},
               {{{"at", 240}, {"len", 480}, {"track", "V3"}}, "Over one scene, on V3"}}));
  // The Keyed names say only "mask."; a real key carries the mask's number, as in mask1.x. The
  // params w and h have no Keyed, so they are not offered for animation, nor are shape, points,
  // invert and mode.
  ops.push_back(
      edit("composite.mask_add", "Add a mask that cuts the picture out (after its other masks)",
           "set",
           {pClip,
            EnumParam("shape", "rect, ellipse or poly", {"rect", "ellipse", "poly"}).Mandatory(),
            number("x", "Middle, 0 to 1").Keyed("mask.x"),
            number("y", "Middle, 0 to 1").Keyed("mask.y"), number("w", "Width, 0 to 1"),
            number("h", "Height, 0 to 1"), number("s", "Scale").Keyed("mask.s"),
            number("rot", "Degrees").Keyed("mask.rot"),
            MakeParam("points", "list", "A poly's points [[x, y], …]").Of("list"),
            number("feather", "Soft edge, part of the frame's height")
                .Range(0, 0.5)
                .Keyed("mask.feather"),
            MakeParam("invert", "bool", "Keep what is outside"),
            EnumParam("mode", "How it combines with the masks before it",
                      {"add", "subtract", "intersect"}),
            fraction("opacity", "0 to 1").Keyed("mask.opacity")})
          .writes({"clips.masks"})
          .ic("ours")
          .lower(maskAdd)
          .ex({{{{"clip", "c4"},
                 {"shape", "ellipse"},
                 {"x", 0.5},
                 {"y", 0.4},
                 {"w", 0.3},
                 {"h", 0.45},
                 {"feather", 0.05}},
                "An oval round the face"}}));
  // The empty list is fixed and is no argument, so the caller gives the clip alone and {"clip":
  // "c4"} becomes a set with "masks":[]. Keys made for the masks go with them, so none is left
  // naming a mask that is gone.
  ops.push_back(edit("composite.masks_clear", "Take all of a clip's masks off, with their keys",
                     "set", {pClip})
                    .writes({"clips.masks"})
                    .ic("ours")
                    .fixed({{"masks", json::array()}})
                    .ex({{{{"clip", "c4"}}, "No masks on c4"}}));
  // prefix sends these params into the command's effect object. With the two defaults a call that
  // names only the clip is already whole: {"kind":"chroma_key","amount":1,"color":"#00ff00"}.
  std::vector<Param> chroma =
      prefix("effect",
             {pColor.WithDefault("#00ff00"), fraction("amount", "How much, 1 fully").WithDefault(1),
              fraction("size", "Edge softness"),
              number("choke", "Grow (+) or shrink (-) the matte").Range(-1, 1),
              fraction("matte_blur", "Soften the matte"),
              MakeParam("no_spill", "bool", "Leave the screen's colour on the edges"),
              MakeParam("show_matte", "bool", "Show the matte to judge it")});
  // The clip is put in after prefix has run, since it belongs at the top of the command. Inside
  // the list above it would be sent as a field of the effect.
  chroma.insert(chroma.begin(), pClip);
  // The kind is fixed, and it joins the prefixed params in one effect object. The name that can be
  // keyed is the kind's, not the param's, so it is set on the op and not with Keyed on amount. A
  // clip holds one effect of a kind: a second call replaces the first key and puts it at the end
  // of the list.
  ops.push_back(edit("composite.chroma_key",
                     "Key out a green, blue or any coloured screen so the tracks below show "
                     "through (analyse.key_colour finds its colour)",
                     "effect", std::move(chroma))
                    .writes({"clips.fx"})
                    .ic("ours")
                    .keyframable("chroma_key")
                    .fixed({{"effect", json{{"kind", "chroma_key"}}}})
                    .ex({{{{"clip", "c4"}, {"color", "#3fae49"}}, "Key a green screen"}}));
  // low and high have no default, so a call without them sends neither: the clip alone lowers to
  // {"kind":"luma_key","amount":1}.
  std::vector<Param> luma = prefix(
      "effect", {fraction("low", "0 to 1"), fraction("high", "0 to 1"),
                 fraction("amount", "How much").WithDefault(1), fraction("size", "Softness"),
                 MakeParam("invert", "bool", "Keep what is outside"),
                 number("choke", "Grow or shrink").Range(-1, 1), fraction("matte_blur", "Soften"),
                 MakeParam("show_matte", "bool", "Show the matte")});
  luma.insert(luma.begin(), pClip);
  // Built like the chroma key but with no keyframable name, so its Keyframable list stays empty,
  // which the test holds it to.
  ops.push_back(edit("composite.luma_key",
                     "Key by brightness: keep the picture between low and high", "effect",
                     std::move(luma))
                    .writes({"clips.fx"})
                    .ic("ours")
                    .fixed({{"effect", json{{"kind", "luma_key"}}}})
                    .ex({{{{"clip", "c9"}, {"low", 0.08}, {"high", 1}},
                          "Drop the black of a smoke element"}}));
  return ops;
}

}  // namespace tulvo::registry
