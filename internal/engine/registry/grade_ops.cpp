// The grade domain: the primaries, wheels, curves and LUT of a clip's own
// grade, taking it off or copying it, the secondaries over parts of the
// picture, then the node and version ops.
#include "internal/engine/registry/grade_ops.h"

#include "internal/colour/inputs.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Builds the help text from the tonal range, so "Shadows" becomes "Shadows: [r, g, b], each -1 to
// 1, 0 leaving it". Shared by the grade fields and grade.wheels, which keeps their limits the
// same.
Param wheel(std::string name, const std::string& what) {
  return MakeParam(std::move(name), "list", what + ": [r, g, b], each -1 to 1, 0 leaving it")
      .Of("number")
      .Range(-1, 1);
}

// Every op here works on one clip's look, which only this system reads back.
OpDef gradeEdit(std::string name, std::string summary, std::vector<Param> params,
                std::vector<std::string> writes) {
  // No build is attached here: most callers add one with lower, but grade.secondaries_clear sends
  // a fixed value instead.
  return edit(std::move(name), std::move(summary), "set", std::move(params))
      .writes(std::move(writes))
      .ic("ours");
}

}  // namespace

std::vector<Param> gradeFields() {
  // Serves the grade inside a secondary and, with curves and LUT added, inside a node.
  // grade.primary spells out its own copies of the first six with units and keying, so a changed
  // limit, such as exposure's -4 to 4, has to be changed in both places.
  return {MakeParam("exposure", "number", "Stops").Range(-4, 4),
          MakeParam("contrast", "number", "-1 to 1").Range(-1, 1),
          MakeParam("saturation", "number", "-1 to 1").Range(-1, 1),
          MakeParam("temp", "number", "Cooler (-) to warmer (+)").Range(-1, 1),
          MakeParam("tint", "number", "Green (-) to magenta (+)").Range(-1, 1),
          MakeParam("hue", "number", "Degrees").Range(-180, 180),
          wheel("lift", "Shadows"),
          wheel("gamma", "Mids"),
          wheel("gain", "Highlights")};
}

// Shared by grade.secondary_add and the node ops, so both take the same qualifier. Every field is
// optional: a key may give just hue and hue_width.
std::vector<Param> keyFields() {
  return {MakeParam("hue", "number", "Degrees"),
          MakeParam("hue_width", "number", "Degrees either side"),
          MakeParam("sat_lo", "number", "0 to 1"),
          MakeParam("sat_hi", "number", "0 to 1"),
          MakeParam("luma_lo", "number", "0 to 1"),
          MakeParam("luma_hi", "number", "0 to 1"),
          MakeParam("soft", "number", "Softness")};
}

std::string colourInputs() {
  std::string out;
  for (const auto& in : colour::Inputs()) {
    // The separator goes in front of each entry but the first, so there is none at the end, and an
    // empty table gives an empty string.
    if (!out.empty()) out += ", ";
    // Trimming removes the space left over when maker or label is empty: "" and "X" join as " X"
    // and print as "X".
    out += in.id + " (" + textfmt::TrimSpace(in.maker + " " + in.label) + ")";
  }
  return out;
}

std::vector<OpDef> gradeOps() {
  // Built once and used twice: for the grade of grade.secondary_add and as the base of the node
  // fields.
  const std::vector<Param> fields = gradeFields();
  const std::vector<std::string> grade{"clips.grade"};
  const std::vector<std::string> secondaries{"clips.secondaries"};
  std::vector<OpDef> ops;
  // None of the six values has a default, so a call changes only what it names: exposure 0.3 with
  // temp 0.2 leaves contrast alone. A default here would overwrite the stored value on every call.
  ops.push_back(
      gradeEdit(
          "grade.primary",
          "The primaries: exposure, contrast, saturation, temperature, tint, hue (each left "
          "as it is when not given)",
          {pClip,
           MakeParam("exposure", "number", "Stops").InUnit("stops").Range(-4, 4).Keyed("exposure"),
           MakeParam("contrast", "number", "-1 to 1").Range(-1, 1).Keyed("contrast"),
           MakeParam("saturation", "number", "-1 (grey) to 1").Range(-1, 1).Keyed("saturation"),
           MakeParam("temp", "number", "Cooler (-) to warmer (+)").Range(-1, 1).Keyed("temp"),
           MakeParam("tint", "number", "Green (-) to magenta (+)").Range(-1, 1).Keyed("tint"),
           MakeParam("hue", "number", "Turns every hue")
               .InUnit("degrees")
               .Range(-180, 180)
               .Keyed("hue")},
          grade)
          .lower(withGrade(primaryStep))
          .ex({{{{"clip", "c4"}, {"exposure", 0.3}, {"temp", 0.2}}, "Warmer and a little brighter"},
               {{{"clip", "c4"}, {"temp", -0.15}, {"saturation", -0.1}, {"contrast", -0.05}},
                "A soft cool look"}}));
  // A wheel is given as one whole triple. In the example the lift of -0.02, 0, 0.03 takes red out
  // of the shadows and adds blue, and the gain does the reverse in the highlights.
  ops.push_back(
      gradeEdit(
          "grade.wheels", "Lift, gamma and gain as colour wheels: shadows, mids and highlights",
          {pClip, wheel("lift", "Shadows"), wheel("gamma", "Mids"), wheel("gain", "Highlights")},
          grade)
          .lower(withGrade(wheelsStep))
          .ex({{{{"clip", "c4"},
                 {"lift", json::array({-0.02, 0, 0.03})},
                 {"gain", json::array({0.04, 0.01, -0.03})}},
                "Teal shadows, warm highlights"}}));
  // One call sets one channel, the master unless named. The points are mandatory so that taking a
  // curve off has to be asked for with []. In the example 0.25 falls to 0.2 and 0.75 rises to 0.8,
  // which steepens the middle.
  ops.push_back(
      gradeEdit(
          "grade.curves",
          "One curve: points [[in, out], …] 0 to 1 on the master (m) or one channel",
          {pClip, EnumParam("channel", "m (all), r, g or b", {"m", "r", "g", "b"}).WithDefault("m"),
           MakeParam("points", "list", "[[in, out], …], [] takes the curve off")
               .Of("list")
               .Mandatory()},
          grade)
          .lower(withGrade(curvesStep))
          .ex({{{{"clip", "c4"},
                 {"points", json::array({json::array({0, 0}), json::array({0.25, 0.2}),
                                         json::array({0.75, 0.8}), json::array({1, 1})})}},
                "A gentle S curve"}}));
  // The path is mandatory even for removal, which is asked for with "". Unlike the primaries, mix
  // has a default, so leaving it out asks for full strength.
  ops.push_back(
      gradeEdit("grade.lut",
                "A LUT (.cube or .3dl, its full path or its name in the project's LUTs folder), "
                "mixed in by mix",
                {pClip, MakeParam("lut", "path", "The LUT; \"\" takes it off").Mandatory(),
                 MakeParam("mix", "number", "0 to 1").Range(0, 1).WithDefault(1)},
                grade)
          .lower(withGrade(lutStep))
          .ex({{{{"clip", "c4"}, {"lut", "show.cube"}, {"mix", 0.8}}, "The show LUT at 80 %"}}));
  // Declares only node 1's grade as written; the nodes after it have grade.secondaries_clear, and
  // grade.set replaces both together.
  ops.push_back(gradeEdit("grade.reset", "Take a clip's whole grade off", {pClip}, grade)
                    .lower(gradeReset)
                    .ex({{{{"clip", "c4"}}, "Back to the source's colour"}}));
  // Has a build of its own, as withGrade changes a single clip's grade in place, while this reads
  // one clip and writes to others.
  ops.push_back(
      gradeEdit("grade.copy", "Copy one clip's whole grade to others (match a scene)",
                {MakeParam("from", "clip", "The clip whose grade to copy").Mandatory(), pClips},
                grade)
          .lower(gradeCopy)
          .ex({{{{"from", "c4"}, {"clips", json::array({"c5", "c6", "c7"})}},
                "Grade the rest of the scene like c4"}}));
  // Narrower than grade.node_add: the grade is mandatory and takes no curves or LUT, and there is
  // no mode, mix, label or place to give.
  ops.push_back(
      gradeEdit("grade.secondary_add",
                "A grade over part of the picture: a colour key (qualifier), masks, or both",
                {pClip,
                 MakeParam("grade", "object", "The grade inside it").WithFields(fields).Mandatory(),
                 MakeParam("key", "object", "The qualifier").WithFields(keyFields()),
                 MakeParam("masks", "list", "Masks as composite.mask_add takes them").Of("object"),
                 MakeParam("invert", "bool", "Grade what is outside")},
                secondaries)
          .lower(secondaryAdd)
          .ex({{{{"clip", "c4"},
                 {"grade", {{"saturation", 0.2}, {"temp", -0.2}}},
                 {"key", {{"hue", 210}, {"hue_width", 25}, {"sat_lo", 0.15}}}},
                "Bluer sky"}}));
  // Needs no build, since the value sent does not depend on what the clip holds. json::array()
  // makes it an empty list; a default json value would be null.
  ops.push_back(gradeEdit("grade.secondaries_clear", "Take all of a clip's secondaries off",
                          {pClip}, secondaries)
                    .fixed({{"secondaries", json::array()}})
                    .ex({{{{"clip", "c4"}}, "No secondaries on c4"}}));
  // The node and version ops come last in the domain. nodeOps returns a temporary list, so its
  // entries can be moved out.
  for (auto& op : nodeOps(fields)) ops.push_back(std::move(op));
  return ops;
}

}  // namespace tulvo::registry
