// The ops over a clip's grade as a whole: the whole grade at once, the
// nodes after node 1, and the named versions a clip keeps of its grade.
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/grade_ops.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The choices come from engine::NodeModes, so the op text follows the engine's own table. Each
// call returns a fresh Param, which lets grade.node_connect make it mandatory while the node
// fields leave it optional.
Param modeParam() {
  return EnumParam(
      "mode",
      "How it joins the node before: serial grades what that node gave; parallel takes the "
      "same picture and the results are averaged; layer takes the same picture and lies over "
      "that node's result where its key holds",
      {engine::NodeModes.begin(), engine::NodeModes.end()});
}

// A node's fields: its grade (a grade's fields with curves and the LUT), key,
// windows and how it mixes.
std::vector<Param> nodeFields(const std::vector<Param>& gradeFields) {
  // Work on a copy: the caller's list also describes grade.secondary_add, whose grade takes no
  // curves or LUT.
  std::vector<Param> grade = gradeFields;
  grade.push_back(MakeParam("curves", "object", "{m, r, g, b}: each [[in, out], …]"));
  grade.push_back(MakeParam("lut", "path", "A LUT"));
  // The limits are only words here, with no Range; the engine is what refuses a lut_mix of 2.
  grade.push_back(MakeParam("lut_mix", "number", "0 to 1"));
  // No field is mandatory, because node_add and node_set share this list. An added node may be
  // bare, and a changed one keeps what the call leaves out.
  return {
      MakeParam(
          "grade", "object",
          "Its grade, as a clip's: exposure, contrast, saturation, temp, tint, hue, lift, gamma, "
          "gain, curves {m, r, g, b}, lut, lut_mix")
          .WithFields(std::move(grade)),
      MakeParam("key", "object", "Its qualifier: only pixels of this colour are graded")
          .WithFields(keyFields()),
      MakeParam("masks", "list", "Windows, as composite.mask_add takes them").Of("object"),
      MakeParam("invert", "bool", "Grade what is outside the key and windows"),
      modeParam(),
      MakeParam("mix", "number", "How much of it, 0 to 1").Range(0, 1),
      MakeParam("off", "bool", "Leave it out without losing it"),
      MakeParam("label", "string", "Its name in the node list"),
  };
}

// Takes the first list by value so it can grow and be returned; an op's own arguments then come
// ahead of the shared node fields.
std::vector<Param> after(std::vector<Param> first, const std::vector<Param>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

// Unlike the helper of the same name beside the primaries, this one also attaches the build, since
// each op here has one. The unnamed namespaces keep the two apart.
OpDef gradeEdit(std::string name, std::string summary, std::vector<Param> params,
                std::vector<std::string> writes, registry::Build build) {
  return edit(std::move(name), std::move(summary), "set", std::move(params))
      .writes(std::move(writes))
      .ic("ours")
      .lower(std::move(build));
}

}  // namespace

std::vector<OpDef> nodeOps(const std::vector<Param>& gradeFields) {
  const std::vector<Param> fields = nodeFields(gradeFields);
  // Node n sits at index n - 2 of the secondaries, so node 3 is the second entry. Only the lower
  // bound can be checked here; the upper one depends on the clip, and nodesOf checks it.
  const Param node = MakeParam("node", "int", "The node: 2, 3, … (node 1 is the clip's own grade)")
                         .Mandatory()
                         .AtLeast(2);
  const Param name = MakeParam("name", "string", "The version").Mandatory();
  const std::vector<std::string> secondaries{"clips.secondaries"};
  std::vector<OpDef> ops;
  // Replaces the whole chain: with nodes left out, the command still sends an empty secondaries
  // list, so the old nodes go.
  ops.push_back(
      gradeEdit(
          "grade.set",
          "A clip's whole grade at once: node 1 and the nodes after it, as grade.stills or "
          "another clip holds them",
          {pClip,
           MakeParam("grade", "object",
                     "Node 1: the clip's own grade (see grade.primary, wheels, curves and lut); {} "
                     "takes it off")
               .Mandatory(),
           MakeParam("nodes", "list", "The nodes after it, each as grade.node_add takes one")
               .Of("object")},
          {"clips.grade", "clips.secondaries"}, gradeSet)
          .ex({{{{"clip", "c4"},
                 {"grade", {{"temp", 0.2}}},
                 {"nodes", json::array({{{"grade", {{"temp", -0.3}}},
                                         {"key", {{"hue", 210}, {"hue_width", 25}}}}})}},
                "Warm node 1 and a cooler sky"}}));
  // A place past the end is not refused. On a clip with two secondaries, at 9 appends just as
  // leaving it out does, while at 2 inserts at index 0.
  ops.push_back(
      gradeEdit("grade.node_add",
                "A node after the clip's grade: serial, parallel or layer, over the whole picture "
                "or what its key and windows pick",
                after({pClip,
                       MakeParam("at", "int",
                                 "Where it goes: 2 puts it straight after node 1 (default the end)")
                           .AtLeast(2)},
                      fields),
                secondaries, nodeAdd)
          .ex({{{{"clip", "c4"},
                 {"mode", "parallel"},
                 {"grade", {{"lift", json::array({0.04, 0.04, 0.04})}}},
                 {"label", "shadows"}},
                "A parallel node that lifts the shadows"},
               {{{"clip", "c4"},
                 {"mode", "layer"},
                 {"grade", {{"saturation", -0.1}, {"temp", 0.05}}},
                 {"key", {{"hue", 25}, {"hue_width", 20}, {"sat_lo", 0.15}}},
                 {"label", "skin"}},
                "Skin on its own layer"}}));
  // A null counts as given: "key": null takes the qualifier off, while leaving key out keeps it.
  ops.push_back(gradeEdit("grade.node_set", "Change a node: the fields given, keeping the rest",
                          after({pClip, node}, fields), secondaries, nodeSet)
                    .ex({{{{"clip", "c4"}, {"node", 3}, {"mix", 0.5}}, "Node 3 at half strength"},
                         {{{"clip", "c4"}, {"node", 2}, {"off", true}}, "Turn node 2 off"}}));
  // The node number is counted before the move. With nodes sky, skin, warm, moving node 4 to 2
  // gives warm, sky, skin; a place past the end, such as 12, means last.
  ops.push_back(
      gradeEdit("grade.node_connect", "How a node joins the one before it, and where it sits",
                {pClip, node, modeParam().Mandatory(),
                 MakeParam("to", "int", "Move it to this place first (2, 3, …)").AtLeast(2)},
                secondaries, nodeConnect)
          .ex({{{{"clip", "c4"}, {"node", 3}, {"mode", "parallel"}}, "Node 3 beside node 2"}}));
  // Later nodes close the gap, so after node 3 goes, the old node 4 answers to 3.
  ops.push_back(
      gradeEdit("grade.node_remove", "Take a node out", {pClip, node}, secondaries, nodeRemove)
          .ex({{{{"clip", "c4"}, {"node", 2}}, "No node 2"}}));
  // The shown version is refreshed from the clip before the new one is appended, or edits made
  // since it was stored would be lost. The name is trimmed first, so " cool " clashes with "cool".
  ops.push_back(
      gradeEdit("grade.version_add",
                "Keep the clip's grade as a version by name and show it; blank starts the new one "
                "with no grade",
                {pClip, MakeParam("name", "string", "The version's name").Mandatory(),
                 MakeParam("blank", "bool", "Start it ungraded")},
                {"clips.grade", "clips.versions"}, versionAdd)
          .ex({{{{"clip", "c4"}, {"name", "cool"}}, "Try a cooler version, keeping this one"},
               {{{"clip", "c4"}, {"name", "C"}, {"blank", true}},
                "A fresh version from the source"}}));
  // The name must match exactly here: " A" does not find "A".
  ops.push_back(
      gradeEdit("grade.version_use",
                "Show another of the clip's grade versions (the one shown now is kept as it is)",
                {pClip, name}, {"clips.grade", "clips.versions"}, versionUse)
          .ex({{{{"clip", "c4"}, {"name", "A"}}, "Back to the first version"}}));
  // Removing the shown version also sends an empty version name, so the clip does not point at a
  // missing entry. Removing another leaves that name out and does not refresh the versions that
  // stay.
  ops.push_back(gradeEdit("grade.version_remove",
                          "Forget one of the clip's grade versions (the grade shown stays)",
                          {pClip, name}, {"clips.versions"}, versionRemove)
                    .ex({{{{"clip", "c4"}, {"name", "B"}}, "Forget version B"}}));
  return ops;
}

}  // namespace tulvo::registry
