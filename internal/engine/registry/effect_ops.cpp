// The effect domain: picture effects of the engine's kinds, named
// transitions at a cut, a clip's FFmpeg filter chain and its OpenFX
// plug-ins (the whole chain as an edit; one plug-in, and the list of those
// installed, through the picture service's runners).
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/eval/filters.h"
#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/plugin_chain.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Takes only the names, in the table's order. The docs below are written by DocList from the same
// tables, so a kind added to the engine's table is both offered and described without a change
// here.
std::vector<std::string> kindsOf(std::span<const engine::KindDoc> table) {
  std::vector<std::string> out;
  for (const engine::KindDoc& k : table) out.emplace_back(k.Kind);
  return out;
}

// Sets no range. In effect.add, amount and size add 0 to 1 to it, while angle and speed stay open.
Param number(std::string name, std::string doc) {
  return MakeParam(std::move(name), "number", std::move(doc));
}

// The chain is spliced into the command line that decodes the clip, so the
// op refuses what the engine's allow-list refuses before it lowers.
registry::Build filter(std::vector<Param> params) {
  // The params are moved into the lambda because the build is kept in the definition and runs long
  // after this function has returned; a reference to them would dangle.
  return [params = std::move(params)](const engine::Timeline&, const engine::Sources&,
                                      const Args& args) -> Lowered {
    // The check comes before the command is made, so a refused chain gives its error and nothing
    // else.
    if (auto st = engine::CheckPlugin(str(arg(args, "chain"))); !st) return st.error();
    // A build of its own takes the place of the usual lowering, so the fields are lowered by hand
    // here. It needs the same params as the definition, as they say where the caller's "chain"
    // goes in the command.
    auto op = lowerFields("set", {}, params, args);
    if (!op) return op.error();
    return std::vector<engine::Op>{std::move(*op)};
  };
}

// Fixes the shared chain builder to the picture's plug-ins and gives it the shape that lower
// expects; the sources are not needed.
Lowered ofxChain(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  return pluginChain(ChainOf::picture, t, args);
}

}  // namespace

// The first five ops are edits and name an engine command. The last two are calls and name a
// permission in that place, since a service runs them and not a command built here.
std::vector<OpDef> effectOps() {
  std::vector<OpDef> ops;

  // All of these go out inside the command's effect object. amount defaults to 1, so naming only
  // the kind adds the effect at full strength.
  std::vector<Param> add =
      prefix("effect", {EnumParam("kind", "The effect", kindsOf(engine::FXKinds)).Mandatory(),
                        number("amount", "How strong, 0 to 1").Range(0, 1).WithDefault(1),
                        number("size", "Its size or reach").Range(0, 1), number("angle", "Degrees"),
                        number("speed", "Its speed"), pColor});
  // Put in after prefix, so the clip stays at the top of the command and does not become a field
  // of the effect.
  add.insert(add.begin(), pClip);
  // Adding and changing are one command because a clip holds a single effect of each kind: a
  // second grain replaces the first and does not stack on it.
  ops.push_back(edit("effect.add",
                     "Add an effect, or change the one of its kind (its amount can be keyed by "
                     "its kind's name): " +
                         engine::DocList(engine::FXKinds),
                     "effect", std::move(add))
                    .writes({"clips.fx"})
                    .ic("ours")
                    .ex({{{{"clip", "c4"}, {"kind", "grain"}, {"amount", 0.4}}, "Film grain"},
                         {{{"clip", "c9"}, {"kind", "shadow"}, {"amount", 0.6}, {"size", 0.05}},
                          "A drop shadow under a floating window"}}));

  // The same engine command as effect.add. The fixed remove turns it into taking off, and since it
  // is no argument the caller can't leave it out and add the effect by mistake. With a single
  // effect of each kind on a clip, the kind is enough to find it.
  ops.push_back(
      edit(
          "effect.remove", "Take an effect of a kind off", "effect",
          {pClip,
           EnumParam("kind", "The effect", kindsOf(engine::FXKinds)).Mandatory().To("effect.kind")})
          .writes({"clips.fx"})
          .ic("ours")
          .fixed({{"remove", true}})
          .ex({{{{"clip", "c4"}, {"kind", "glow"}}, "No more glow"}}));

  // The clip named is the one the cut leads into: for c6 it is the cut between c6 and its
  // neighbour before it on the track. Without len the transition takes 8 frames across that cut.
  ops.push_back(
      edit("effect.transition",
           "A named cut into the clip from the one before it on its track, len frames across "
           "the cut: " +
               engine::DocList(engine::Transitions),
           "transition",
           {pClip, EnumParam("kind", "The transition", kindsOf(engine::Transitions)).Mandatory(),
            pLen.WithDefault(8),
            EnumParam("dir", "Which way the picture leaves", {"left", "right", "up", "down"}),
            pColor, pLinked})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"clip", "c6"}, {"kind", "whip"}, {"len", 12}, {"dir", "left"}},
                "A whip to the left into c6"},
               {{{"clip", "c9"}, {"kind", "dip"}, {"len", 16}}, "Dip to black"}}));

  // Kept under a name because it is used twice below, as the definition's params and as what the
  // build lowers with. Both take a copy: moving it into one could leave the other with an empty
  // list.
  std::vector<Param> chain{pClip,
                           MakeParam("chain", "string", "FFmpeg filters, such as hqdn3d=4:3:6:4")
                               .Mandatory()
                               .To("filter")};
  ops.push_back(
      edit("effect.filter",
           "Read the clip's source through a chain of FFmpeg picture filters (the viewer shows "
           "it from the render cache); \"\" takes it off",
           "set", chain)
          .writes({"clips.filter"})
          .ic("ours")
          .lower(filter(chain))
          .ex({{{{"clip", "c4"}, {"chain", "hqdn3d=4:3:6:4"}}, "Denoise"}}));

  // The list given becomes the clip's whole chain, so an effect that should stay has to be sent
  // again with the others. Order counts: in the first example the glow works on the picture the
  // denoiser has left.
  ops.push_back(
      edit("effect.ofx_chain",
           "A clip's OpenFX effects as a whole, in order: each {plugin, params, off} (effect.ofx "
           "checks a plug-in's fields and adds one); [] takes them off",
           "set",
           {pClip, MakeParam("chain", "list",
                             "The effects: plugin (its id, as effect.plugins lists it), params "
                             "{name: value}, off")
                       .Of("object")
                       .Mandatory()})
          .writes({"clips.ofx"})
          .ic("ours")
          .lower(ofxChain)
          .ex({{{{"clip", "c4"},
                 {"chain", json::array({{{"plugin", "com.absoft.neatvideo5"},
                                         {"params", {{"strength", 0.6}}}},
                                        {{"plugin", "net.sf.openfx.GlowPlugin"}}})}},
                "Neat Video then a glow, as they are"},
               {{{"clip", "c4"}, {"chain", json::array()}}, "No OFX effects"}}));

  // Works on one plug-in of the chain, where effect.ofx_chain sets them all. remove and off differ
  // in what is kept: remove takes the plug-in off the clip, off leaves it there but passes it
  // over.
  ops.push_back(
      call("effect.ofx",
           "Run a clip's source through an OpenFX plug-in (Neat Video, Boris FX, openfx-misc …) "
           "installed on this machine, or change or take off the one it has",
           "draft",
           {pClip,
            MakeParam("plugin", "string", "The plug-in's id, as effect.plugins lists it")
                .Mandatory(),
            MakeParam("params", "object",
                      "Its parameters by name as effect.plugins lists them: numbers, [r, g, b], "
                      "true or false, a choice's name or place, text; the rest stay at the "
                      "plug-in's defaults"),
            MakeParam("remove", "bool", "Take it off the clip"),
            MakeParam("off", "bool", "Leave it out without losing it")})
          .doc("A clip's OFX effects run in order on its source frame, before it is placed, "
               "graded and composited. Renders and frame reads run them in the OFX host "
               "(tulvo-ofx), and the viewer plays them from the render cache.")
          .reads({"timeline"})
          .writes({"clips.ofx"})
          .ex({{{{"clip", "c4"},
                 {"plugin", "com.absoft.neatvideo5"},
                 {"params", {{"strength", 0.6}}}},
                "Denoise with Neat Video"},
               {{{"clip", "c4"}, {"plugin", "com.absoft.neatvideo5"}, {"remove", true}},
                "Take the plug-in off"}}));

  // Declares no reads or writes, as it tells of the machine and not of the timeline. rescan is
  // needed only when the set of installed plug-ins has changed.
  ops.push_back(call("effect.plugins",
                     "The OpenFX plug-ins on this machine: each id, name, group and parameters "
                     "(name, kind, default, range, choices), or why it can't be used",
                     "draft",
                     {MakeParam("rescan", "bool", "Look for them again (after installing one)")})
                    .ex({{{}, "The OFX plug-ins"}, {{{"rescan", true}}, "After installing one"}}));
  return ops;
}

}  // namespace tulvo::registry
