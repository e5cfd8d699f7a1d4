// The grade domain's service-run ops: the project's gallery of kept
// grades, matching one shot to another and writing ASC CDLs. The picture
// compositor runs them; none lowers into engine commands.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

namespace {

// Shared by the ops that apply and remove a still, so both take an id or a name and both refuse a
// call without one.
Param still() { return MakeParam("still", "string", "The still's id or name").Mandatory(); }

}  // namespace

// The order of the pushes is the order of the returned list, which the test pins. Ops that change
// the gallery or write files are "outside"; listing stills and changing clips' grades are "draft".
std::vector<OpDef> gradeServiceOps() {
  std::vector<OpDef> ops;
  // Only the clip must be given. The frame may be 0 but not negative, so at -1 is refused by name
  // before the service runs.
  ops.push_back(
      call("grade.still_save",
           "Keep a clip's whole grade in the project's gallery, with a picture of the frame",
           "outside",
           {pClip, MakeParam("name", "string", "The still's name (default Still n)"),
            MakeParam("at", "frames", "Record frame of its picture (default the clip's middle)")
                .AtLeast(0)})
          .reads({"timeline"})
          .writes({"project"})
          .ex({{{{"clip", "c4"}, {"name", "day exterior"}}, "Keep c4's look"}}));
  // The empty braces in the example are its arguments: the op takes none.
  ops.push_back(call("grade.stills",
                     "The gallery: each still's id, name, grade and nodes, and where it was kept "
                     "from (its picture is /api/stills/{id}.jpg)",
                     "draft", {})
                    .reads({"project"})
                    .ex({{{}, "The stills"}}));
  // Both fields are declared because a still spans them: node 1 is the clip's grade, the nodes
  // after it are its secondaries. An empty list of clips is refused.
  ops.push_back(call("grade.still_apply",
                     "Lay a still's whole grade (node 1 and its nodes) on clips", "draft",
                     {still(), pClips})
                    .reads({"project", "timeline"})
                    .writes({"clips.grade", "clips.secondaries"})
                    .ex({{{{"still", "day exterior"}, {"clips", {"c5", "c6"}}},
                          "The day look on the rest of the scene"}}));
  ops.push_back(call("grade.still_remove", "Take a still out of the gallery", "outside", {still()})
                    .writes({"project"})
                    .ex({{{{"still", "still2"}}, "Forget still2"}}));
  // The two frames are independent: at picks the frame on the clip, to_at the one on the
  // reference, and leaving out either means that clip's own middle. Only clips.secondaries is
  // written because the match is a node of its own, which leaves the clip's node 1 as it was.
  ops.push_back(
      call("grade.match",
           "Shot match: a node on the clip (named match) that brings each channel's shadows, "
           "middle and highlights to a reference clip's, measured on both alone",
           "draft",
           {pClip, MakeParam("to", "clip", "The reference clip").Mandatory(),
            MakeParam("at", "frames", "The clip's record frame to measure (default its middle)")
                .AtLeast(0),
            MakeParam("to_at", "frames", "The reference's record frame (default its middle)")
                .AtLeast(0)})
          .doc("Matching again replaces the match node. The rest of the clip's grade stays, and "
               "the match is its last node.")
          .reads({"timeline"})
          .writes({"clips.secondaries"})
          .ex({{{{"clip", "c6"}, {"to", "c4"}}, "Match c6 to the hero shot c4"}}));
  // The path's form chooses the output, so it is mandatory, while clips may be left out to mean
  // every graded clip.
  ops.push_back(
      call("grade.cdl",
           "Write ASC CDLs of clips' grades (node 1: slope, offset, power and saturation) for VFX "
           "and dailies",
           "outside",
           {MakeParam("clips", "clips", "The clips (default every graded clip)"),
            MakeParam("path", "path",
                      "A .ccc (one collection), a .cdl (a decision list) or a folder (one .cc a "
                      "shot)")
                .Mandatory()})
          .doc("Each shot's id is its source and clip, as src_c4. What a CDL can't carry (curves, "
               "a LUT, hue, the nodes after node 1) is said as a warning.")
          .reads({"timeline"})
          .ex({{{{"path", "/Volumes/Out/cdl/scene12.ccc"}},
                "The scene's CDLs for the VFX vendor"}}));
  return ops;
}

}  // namespace tulvo::registry
