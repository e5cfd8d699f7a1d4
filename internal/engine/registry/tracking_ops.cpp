// The tracking domain, in two steps: readings that follow something through
// a source's frames and answer a path (run by the op runner, changing
// nothing), and edits that put such a path onto a clip as keys, each one
// engine command and so one undoable step.
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// The edits share their reach: keys of a clip, kept in our own files.
OpDef keysEdit(std::string name, std::string summary, std::string engine,
               std::vector<Param> params) {
  // The engine argument names the command the op lowers to, and the examples test checks that this
  // command is among those lowered.
  OpDef o = edit(std::move(name), std::move(summary), std::move(engine), std::move(params));
  // Set here once so that the three edits cannot differ in what they declare; an edit that touched
  // more than a clip's keys would have to declare that itself.
  o.writes({"clips.anim"}).ic("ours");
  return o;
}

// The readings look at sources only.
OpDef reading(std::string name, std::string summary, std::vector<Param> params) {
  // Built with call, not edit, so there is no engine command to name: the path goes back to the
  // caller, who passes it to one of the edits.
  OpDef o = call(std::move(name), std::move(summary), "draft", std::move(params));
  o.reads({"sources"});
  return o;
}

// Counts frames of the source, not of the timeline. The parameter comes back optional, so each op
// adds Mandatory where it needs it: track.region insists on from and to, track.subject does not.
Param frame(std::string name, std::string doc) {
  return MakeParam(std::move(name), "src_frames", std::move(doc));
}

}  // namespace

// The readings and edits meet in the path: track.shake's goes to track.stabilize and
// track.subject's to track.follow. The examples given here are also run by the registry's examples
// test, so a new one must validate and apply to the example cut, or be listed there with its
// refusal.
std::vector<OpDef> trackingOps() {
  std::vector<OpDef> ops;
  // The target is a plain string, not an enum, because mask:<n> carries a number. In the example
  // the logo is c11 but the wall was tracked on c4, hence the plate. Its single point at in 0
  // covers only source frames 0–0.
  ops.push_back(
      keysEdit("track.apply",
               "Move, turn, pin or mask a clip with a tracked path: target position, similarity, "
               "pin, or mask:<n>",
               "track_apply",
               {pClip, pPath,
                MakeParam("target", "string", "position, similarity, pin or mask:<n>").Mandatory(),
                MakeParam("plate", "clip",
                          "The clip the footage was tracked on, when that is another clip (a mask "
                          "follows a surface in the clip under it through this too)")})
          .ex({{{{"clip", "c11"},
                 {"path", json::array({{{"in", 0}, {"x", 0.1}, {"y", 0.02}}})},
                 {"target", "pin"},
                 {"plate", "c4"}},
                "Pin a logo to a tracked wall"}}));
  // The 1.5 cap belongs to the default zoom only; a caller may ask for up to 4. The path is
  // wrapped in json::array so that a list of one point stays a list, since bare braces around a
  // single object can be read as the object itself.
  ops.push_back(
      keysEdit("track.stabilize", "Take the shake out with the path track.shake read", "stabilize",
               {pClip, pPath,
                MakeParam("zoom", "number",
                          "Scale up to hide the edges (default the least that does, at "
                          "most 1.5)")
                    .Range(1, 4)})
          .ex({{{{"clip", "c4"}, {"path", json::array({{{"in", 0}, {"x", 0}, {"y", 0}}})}},
                "Steady a handheld shot"}}));
  // Each point's in is a source frame, so the example's subject goes from x 0.1 at frame 0 to x
  // -0.05 at frame 48, whatever the clip's speed.
  ops.push_back(
      keysEdit("track.follow",
               "Keep a moving subject in the middle of the frame (a vertical cut from wide "
               "footage), through the clip's speed, from track.subject's path",
               "follow",
               {pClip, pPath,
                MakeParam("scale", "number",
                          "How large the picture is (default the least that covers the frame)")
                    .Range(1, 10)})
          .ex({{{{"clip", "c4"},
                 {"path", json::array({{{"in", 0}, {"x", 0.1}, {"y", 0}},
                                       {{"in", 48}, {"x", -0.05}, {"y", 0}}})}},
                "Follow the dancer"}}));
  // The region comes either as a middle and size or as corners, so none of these can be mandatory.
  // In the example x 0.52 with w 0.1 spans 0.47 to 0.57 across, and y 0.35 with h 0.08 spans 0.31
  // to 0.39 down. Eight corner numbers make four points, as the planar mode needs.
  ops.push_back(
      reading(
          "track.region",
          "Follow a region of a source across its frames: a point (move), turning and scaling "
          "(similarity) or a flat surface (planar, four corners)",
          {pSrc, frame("from", "First source frame").Mandatory(),
           frame("to", "Last source frame").Mandatory(),
           frame("at", "The frame the region is drawn on (default from)"),
           EnumParam("mode", "move, similarity or planar", {"move", "similarity", "planar"})
               .WithDefault("similarity"),
           MakeParam("x", "number", "Middle, 0 to 1"), MakeParam("y", "number", "Middle, 0 to 1"),
           MakeParam("w", "number", "Width, 0 to 1"), MakeParam("h", "number", "Height, 0 to 1"),
           MakeParam("corners", "list", "Eight numbers 0 to 1 in place of x, y, w, h")
               .Of("number")})
          .ex({{{{"src", "street_02"},
                 {"from", 0},
                 {"to", 96},
                 {"x", 0.52},
                 {"y", 0.35},
                 {"w", 0.1},
                 {"h", 0.08}},
                "Track a sign"}}));
  // A smooth of 0 is a real choice, a locked camera, and must not be treated as missing; leaving
  // it out, as the example does, means 1 second.
  ops.push_back(
      reading(
          "track.shake",
          "Work out from the pixels how to take the shake out of a source's frames; its path "
          "goes to track.stabilize",
          {pSrc, frame("from", "First frame").Mandatory(), frame("to", "Last frame").Mandatory(),
           MakeParam("smooth", "number", "Seconds to smooth the camera over; 0 locks it")
               .WithDefault(1)})
          .ex({{{{"src", "walk_01"}, {"from", 0}, {"to", 120}}, "Read the shake"}}));
  // Only the source is needed. The example gives a colour and no frame range; without a colour the
  // subject is found by its movement.
  ops.push_back(
      reading("track.subject",
              "Find where a shot's subject is on each source frame, by its movement or its "
              "colour; its path goes to track.follow",
              {pSrc, frame("from", "First frame"), frame("to", "Last frame"),
               MakeParam("color", "color",
                         "The subject's colour, when it has one the background lacks")})
          .ex({{{{"src", "dance_01"}, {"color", "#c0262d"}}, "Find the red suit"}}));
  return ops;
}

}  // namespace tulvo::registry
