// The photo domain: stills brought to life as a made motion clip, a photo
// in depth from its layers or photos dealt as cards. The op runner makes
// the composition and its clip; the registry holds what the ops take.
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Where and how the made clip is laid down; each op ends with its own copy.
std::vector<Param> placement() {
  // Built afresh on each call, so the caller may move the params out. WithDefault works on a copy
  // of the shared pAt, which leaves pAt as it is for other ops. Only this start param stores a
  // default; for len, track and aspect the default is words in the doc text and Default stays
  // null. The size and aspect words come from the engine's own lists, so a word added there is
  // offered here too.
  return {
      pAt.WithDefault(0),
      MakeParam("len", "frames", "Length in frames (default 6 s)").InUnit("frames").AtLeast(1),
      MakeParam("track", "track", "Its track (default the highest free video track)"),
      EnumParam("size", "1080p, or 4k (Pro)",
                {engine::MotionSizes.begin(), engine::MotionSizes.end()}),
      EnumParam("aspect", "Its own frame shape, fitted into the timeline's (none: the timeline's)",
                {engine::Aspects.begin(), engine::Aspects.end()}),
  };
}

// Appends the shared params after the op's own, which fixes the order paramNames() gives: for
// photo.cards that is photos, style, background, then at, len, track, size, aspect.
std::vector<Param> placed(std::vector<Param> own) {
  for (auto& p : placement()) own.push_back(std::move(p));
  return own;
}

}  // namespace

std::vector<OpDef> photoOps() {
  std::vector<OpDef> ops;
  // Only layers must be given; move, depth and zoom store defaults that lie inside their own words
  // and ranges. The order of Range and WithDefault does not matter, since each sets different
  // fields of the copy. json::array in the example states outright that the value is a list.
  ops.push_back(
      call("photo.parallax",
           "A photo in depth from layers you give, back to front: the nearer a layer, the "
           "further it moves as the camera pushes or slides",
           "draft",
           placed({MakeParam("layers", "list",
                             "Sources, back to front (2 to 6): the first is the backdrop, the rest "
                             "need clear parts (a PNG with alpha)")
                       .Of("string")
                       .Mandatory(),
                   EnumParam("move", "Which way the camera goes",
                             {"in", "out", "left", "right", "up", "down"})
                       .WithDefault("in"),
                   MakeParam("depth", "number", "How far apart the layers feel")
                       .Range(0, 1)
                       .WithDefault(0.5),
                   MakeParam("zoom", "number", "How much it zooms over its length")
                       .Range(0, 0.4)
                       .WithDefault(0.08)}))
          .writes({"clips", "motion"})
          .doc("A layer past the first with no clear parts can't be cut out here (no "
               "segmentation): it is drawn as a framed card and the answer names it. Cut-outs "
               "come from a PNG with alpha or a keyed green-screen clip.")
          .ex({{{{"layers", json::array({"street_bg", "street_mid", "street_person"})},
                 {"at", 0},
                 {"len", 144},
                 {"move", "in"}},
                "A street photo in three layers"}}));
  // A clear background is asked for by leaving the param out: the word none in its text is not a
  // value, and validation refuses it because it is not #rrggbb. The example starts at frame 240
  // with 120 frames, so its clip ends at frame 360.
  ops.push_back(
      call("photo.cards",
           "Photos as cards in depth: dealt into a stack, fanned out, or turning on a ring",
           "draft",
           placed(
               {MakeParam("photos", "list", "Sources (1 to 8), in order").Of("string").Mandatory(),
                EnumParam("style", "How they move", {"fan", "stack", "ring"}).WithDefault("fan"),
                MakeParam("background", "color",
                          "Behind the cards (none: clear, the cut shows through)")}))
          .writes({"clips", "motion"})
          .ex({{{{"photos", json::array({"p1", "p2", "p3", "p4", "p5"})},
                 {"style", "fan"},
                 {"at", 240},
                 {"len", 120}},
                "Five stills fanned out over the cut"}}));
  return ops;
}

}  // namespace tulvo::registry
