// The motion domain: clips whose picture is an HTML composition from the
// project's Motion folder, drawn frame by frame. Placing a composition and
// changing its settings are edits lowered here; making, reading, drawing,
// checking and writing out compositions belong to the motion service.
#include "internal/engine/registry/motion_ops.h"

#include <cstdint>

#include "internal/engine/model/vocab.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Copies a range into the vector<string> that EnumParam takes. The braces pick the iterator-pair
// constructor only while the list's iterators do not themselves convert to std::string; if they
// did, the result would be a vector of two strings.
template <class List>
std::vector<std::string> words(const List& list) {
  return {list.begin(), list.end()};
}

// "timeline" is a word for callers only, set before the engine's own aspects. motionOf turns it
// into an empty aspect, so it does not reach the stored motion.
std::vector<std::string> aspectWords() {
  std::vector<std::string> out{"timeline"};
  out.insert(out.end(), engine::Aspects.begin(), engine::Aspects.end());
  return out;
}

// The settings a composition is drawn with; the two edit ops send them
// inside the command's motion.
std::vector<Param> compositionParams() {
  // motionOf looks these six up by the same names, so renaming one here without changing it there
  // would make the setting pass validation and then be ignored. The test also pins their order, as
  // the last six params of the ops that share them.
  return {
      MakeParam("params", "object",
                "Values for the parameters the composition declares (its <script "
                "id=\"tulvo-params\"> block), over their defaults"),
      MakeParam("keys", "object",
                "Number parameters keyed over the clip: {name: [{f, v, ease}]}, f in frames from "
                "the clip's start; an empty list clears one"),
      MakeParam("seed", "int", "The seed its random numbers come from").AtLeast(0),
      EnumParam("size",
                "Drawn at 1080 on its short side (1080p), or twice that (4k, Pro): a 1080p clip "
                "on a 4K timeline is scaled up",
                words(engine::MotionSizes)),
      MakeParam("inputs", "object",
                "The pictures the composition reads, by the name it reads them with: a clip of "
                "this timeline (as {\"host\": \"c12\"}: frame n is the clip's frame n from its "
                "start, with its grade, key and alpha) or a source itself as media:<id> (as "
                "{\"photo\": \"media:beach_01\"}: at its own shape, a still held, its alpha kept)"),
      EnumParam("aspect",
                "Its own frame shape, fitted into the timeline's frame like a picture (none: the "
                "timeline's)",
                aspectWords()),
  };
}

// The default is only told in the text, with no WithDefault: which track is free depends on the
// timeline, so a call without a track is lowered without one.
Param motionTrack() {
  return MakeParam("track", "track", "Its track (default the highest free video track)");
}

// Takes first by value so it can be extended and handed back without touching the caller's list.
// An op's own params come before the shared ones.
std::vector<Param> followedBy(std::vector<Param> first, const std::vector<Param>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

// Keeps "not given" apart from zero: a fade_in of 0 comes back as 0, while a missing one comes
// back as nullopt and sets no fade. The cast drops any fraction toward zero.
std::optional<int64_t> wholeIfNumber(const json& v) {
  if (!v.is_number()) return std::nullopt;
  return static_cast<int64_t>(numOf(v));
}

// Lowers motion.add to a single motion_clip op. at and len are read without a check because the
// definition makes them mandatory, so a call that lacks them is refused before it gets here. Any
// error returns before the op is built, so a half-filled command cannot come out.
Lowered addMotion(const engine::Timeline&, const engine::Sources& sources, const Args& args) {
  engine::Motion base;
  // The name goes in through the base because motionOf does not read "name" from the arguments.
  base.name = str(arg(args, "name"));
  auto m = motionOf(base, args);
  if (!m) return m.error();
  // Has to come before the motion is moved into the op below, and after motionOf, since it checks
  // the inputs as they will be stored.
  if (auto st = mediaInputs(sources, *m); !st) return st.error();
  engine::Op op;
  op.op = "motion_clip";
  op.at = static_cast<int64_t>(numOf(arg(args, "at")));
  op.len = static_cast<int64_t>(numOf(arg(args, "len")));
  op.track = str(arg(args, "track"));
  op.blend = str(arg(args, "blend"));
  op.motion = std::move(*m);
  // Set only for a real number, so an opacity of 0 is sent as 0 and a missing one stays unset.
  if (const json& v = arg(args, "opacity"); v.is_number()) op.opacity = numOf(v);
  op.fade_in = wholeIfNumber(arg(args, "fade_in"));
  op.fade_out = wholeIfNumber(arg(args, "fade_out"));
  return std::vector<engine::Op>{std::move(op)};
}

// Lowers motion.set to a "set" op that carries the clip's whole motion, not just the difference.
// With params name and role on the clip, a call that gives only a new name sends the new name
// together with the old role; sending the name alone would lose the role.
Lowered setMotion(const engine::Timeline& t, const engine::Sources& sources, const Args& args) {
  auto c = clipOf(t, args);
  if (!c) return c.error();
  // A clip without a motion starts from an empty one instead of failing here. The command then
  // holds just what the call gave, and the engine is left to refuse it.
  const engine::Motion base = (*c)->motion ? *(*c)->motion : engine::Motion{};
  auto m = motionOf(base, args);
  if (!m) return m.error();
  // This looks at the merged motion, so inputs kept from the clip are checked too: a call that
  // only changes the seed fails if a kept input names a source that is not in the table.
  if (auto st = mediaInputs(sources, *m); !st) return st.error();
  // An empty or missing name keeps the current composition. A new name changes only the name; the
  // old params, keys and other settings carry over to the new composition.
  if (std::string name = str(arg(args, "name")); !name.empty()) m->name = std::move(name);
  engine::Op op;
  op.op = "set";
  op.clip = (*c)->id;
  op.motion = std::move(*m);
  return std::vector<engine::Op>{std::move(op)};
}

}  // namespace

// An argument that is missing or of another kind is skipped and the base's value stays, so a seed
// of "4" as a string changes nothing. The one error that can come out is a key list that does not
// decode. Work is done on a copy, so the base is unchanged even then.
errs::Result<engine::Motion> motionOf(const engine::Motion& base, const Args& args) {
  engine::Motion m = base;
  // Merged one name at a time: null removes a parameter, any other value replaces it whole, and
  // names not given stay. {"name": null} over name and role leaves role. Nested objects are not
  // merged.
  if (const json& params = arg(args, "params"); params.is_object()) {
    for (const auto& [name, v] : params.items()) {
      if (v.is_null())
        m.params.erase(name);
      else
        m.params[name] = v;
    }
  }
  // Names not given keep their keys, but a given name's list is replaced whole, not merged key by
  // key.
  if (const json& keys = arg(args, "keys"); keys.is_object()) {
    for (const auto& [name, v] : keys.items()) {
      // Declared inside the loop so that it starts empty for each name. A null skips decoding,
      // leaves it empty, and so clears the name just as [] does.
      std::vector<engine::Key> list;
      if (!v.is_null())
        if (auto st = decode(v, list); !st)
          return errs::Error("keys." + name + ": " + st.error().message());
      // An empty list is erased, not stored, so that a cleared parameter looks the same as one
      // that was never keyed.
      if (list.empty())
        m.keys.erase(name);
      else
        m.keys[name] = std::move(list);
    }
  }
  // A null is not a number, so unlike in params and keys it does not clear: the old seed stays.
  if (const json& seed = arg(args, "seed"); seed.is_number())
    m.seed = static_cast<int64_t>(numOf(seed));
  // Giving "1080p" is how a caller goes back from "4k": the word is assigned, then cleared, so the
  // default has one stored form and a motion set back to it equals one that never had a size.
  if (const json& size = arg(args, "size"); size.is_string()) {
    m.size = size.get<std::string>();
    if (m.size == "1080p") m.size.clear();
  }
  // Same rule as size: "timeline" over a stored "9:16" leaves the aspect empty.
  if (const json& aspect = arg(args, "aspect"); aspect.is_string()) {
    m.aspect = aspect.get<std::string>();
    if (m.aspect == "timeline") m.aspect.clear();
  }
  // Cleared first, because inputs are not merged: {"host": "c12"} over a host and a photo leaves
  // the host alone. Empty and non-string values are dropped without an error, so {} or {"host":
  // ""} takes every input away. Leaving inputs out keeps the old ones.
  if (const json& inputs = arg(args, "inputs"); inputs.is_object()) {
    m.inputs.clear();
    for (const auto& [name, v] : inputs.items())
      if (v.is_string() && !v.get<std::string>().empty()) m.inputs[name] = v.get<std::string>();
  }
  return m;
}

errs::Status mediaInputs(const engine::Sources& sources, const engine::Motion& m) {
  constexpr std::string_view media = "media:";
  for (const auto& [name, value] : m.inputs) {
    // Anything without the prefix is taken for a clip id and let through, so "c99" passes here and
    // is refused later by the engine.
    if (!value.starts_with(media)) continue;
    // "media:beach_01" is looked up as "beach_01". The first id that is not found ends the check,
    // so one error names one input.
    std::string id = value.substr(media.size());
    if (!sources.find(id))
      return errs::Error("the input " + name + " names no source " + id +
                         " (inspect what=sources lists them)");
  }
  return {};
}

std::vector<OpDef> motionOps() {
  const std::vector<Param> composition = compositionParams();
  // motion.add and motion.set take this prefixed copy and motion.create the plain one. Callers use
  // the same short names for all three; the prefix only concerns where the value goes in the
  // command.
  const std::vector<Param> inMotion = prefix("motion", composition);
  // The order of the push_backs is the order the ops are listed in, and a test pins it. The edit
  // ops come first and have a lower function; the call ops have none, since their work is done by
  // the motion service.
  std::vector<OpDef> ops;
  // The mandatory marks and ranges here are what addMotion relies on. The example counts 24 frames
  // to the second: at 480 is 20 s and a len of 96 is 4 s.
  ops.push_back(
      edit("motion.add",
           "Put a composition already in the Motion folder on the timeline as a motion clip",
           "motion_clip",
           followedBy({MakeParam("name", "string",
                                 "The composition: a folder in the project's Motion folder")
                           .Mandatory()
                           .To("motion.name"),
                       pAt.Mandatory(), pLen.Mandatory(), motionTrack(),
                       MakeParam("opacity", "number", "0 to 1").Range(0, 1),
                       EnumParam("blend", "Blend mode", words(engine::Blends)),
                       MakeParam("fade_in", "frames", "Frames from clear").AtLeast(0),
                       MakeParam("fade_out", "frames", "Frames to clear").AtLeast(0)},
                      inMotion))
          .writes({"clips"})
          .ic("ours")
          .doc("motion.create makes a composition and its clip in one go; motion.add places one "
               "that is already there again.")
          .lower(addMotion)
          .ex({{{{"name", "lower-third"},
                 {"at", 480},
                 {"len", 96},
                 {"params", {{"name", "Maya Lind"}, {"role", "Director"}}}},
                "The lower third made earlier, again at 20 s for 4 s"}}));
  // Here name is not mandatory, unlike in motion.add, since leaving it out means keeping the
  // composition. The keys example puts its second key at frame 48, which is 2 s at 24 frames a
  // second.
  ops.push_back(
      edit("motion.set",
           "Change a motion clip's params, keys, seed, size, inputs or composition; only what is "
           "given changes",
           "set",
           followedBy(
               {pClip, MakeParam("name", "string", "Another composition from the Motion folder")
                           .To("motion.name")},
               inMotion))
          .writes({"clips"})
          .ic("ours")
          .lower(setMotion)
          .ex({{{{"clip", "c14"}, {"params", {{"name", "Jon Hale"}}}},
                "New words in the lower third"},
               {{{"clip", "c14"},
                 {"keys",
                  {{"progress", json::array({{{"f", 0}, {"v", 0}},
                                             {{"f", 48}, {"v", 1}, {"ease", "inout"}}})}}}},
                "Key its progress from 0 to 1 over 2 s"},
               {{{"clip", "c14"}, {"inputs", {{"host", "c12"}}}},
                "Read the green-screen clip c12 as its host picture"}}));
  // at has a default of 0 here, where motion.add demands it. The default length depends on the
  // template or the composition, so it stands in the text and not as a WithDefault. Both "clips"
  // and "motion" are written, because a composition is made along with its clip.
  ops.push_back(
      call("motion.create",
           "Make a motion clip: a composition from a starter or from HTML written whole, put on "
           "the timeline",
           "draft",
           followedBy({MakeParam("name", "string", "What to call its folder (made unique)"),
                       MakeParam("html", "string",
                                 "The composition's index.html, whole: it may name the pinned "
                                 "libraries as lib/<file> (motion.templates lists them)"),
                       MakeParam("template", "string",
                                 "A starter to begin from (motion.templates lists them)"),
                       pAt.WithDefault(0),
                       MakeParam("len", "frames",
                                 "Length in frames (default the template's or the composition's "
                                 "data-duration, else 5 s)")
                           .InUnit("frames")
                           .AtLeast(1),
                       motionTrack()},
                      composition))
          .writes({"clips", "motion"})
          .doc("The composition runs on the editor's clock: Date, performance.now, "
               "requestAnimationFrame, timers and Math.random are the clip's own and move "
               "exactly 1/fps a frame, so any library draws each frame the same way every time. "
               "Media is declared, never played: a video with data-start shows the frame the "
               "editor decodes, and an audio with data-start is placed on the timeline under the "
               "clip, linked to it.")
          .ex({{{{"template", "lower-third"},
                 {"at", 48},
                 {"len", 120},
                 {"params", {{"name", "Maya Lind"}, {"role", "Director"}}}},
                "A lower third from its starter"},
               {{{"name", "count"},
                 {"len", 72},
                 {"html",
                  "<!doctype html><html><body><div id=\"n\"></div><script>function "
                  "draw(){document.getElementById('n').textContent=Math.floor(tulvo.time*10);"
                  "requestAnimationFrame(draw)}requestAnimationFrame(draw)</script></body></"
                  "html>"}},
                "A composition written whole"}}));
  // content and patch are two ways to give the change, so neither is mandatory and a call with
  // only a patch validates. Within a patch, each entry needs both old and new.
  ops.push_back(
      call("motion.edit_source",
           "Change a file of a motion clip's composition, as a new revision of it the clip then "
           "uses (the old one stays, for undo)",
           "draft",
           {pClip,
            MakeParam("path", "string", "The file, inside the composition's folder")
                .WithDefault("index.html"),
            MakeParam("content", "string", "The file's new text, whole"),
            MakeParam("patch", "list", "Changes instead: each old (found exactly once) becomes new")
                .Of("object")
                .WithFields({MakeParam("old", "string", "Text in the file now").Mandatory(),
                             MakeParam("new", "string", "What it becomes").Mandatory()})})
          .writes({"clips", "motion"})
          .ex({{{{"clip", "c14"},
                 {"patch", json::array({{{"old", "duration: 0.6"}, {"new", "duration: 0.9"}}})}},
                "Slow the headline's entrance"}}));
  // The composition can be found by clip or by folder name, so neither is marked mandatory.
  ops.push_back(call("motion.source", "A motion clip's composition: its files, or one file's text",
                     "draft",
                     {MakeParam("clip", "clip", "The motion clip"),
                      MakeParam("name", "string", "Or the composition by its folder name"),
                      MakeParam("path", "string", "A file to read")})
                    .reads({"motion"})
                    .ex({{{{"clip", "c14"}}, "Its files"},
                         {{{"clip", "c14"}, {"path", "index.html"}}, "Read its page"}}));
  // Takes no params at all; the test expects the registered op to have no Params.
  ops.push_back(call("motion.templates",
                     "The starter compositions motion.create can begin from, with their params, "
                     "and the pinned libraries a composition may use",
                     "draft", {})
                    .reads({"motion"})
                    .ex({{{}, "List the starters"}}));
  // Frames are counted from the clip's start, not the timeline's, so 0 and 95 are the first and
  // last of a 96-frame clip wherever it sits. The lower limit on scale keeps a still from having
  // no size.
  ops.push_back(
      call("motion.frames",
           "Stills of a motion clip on its own, over a checkerboard (or black, white, or the cut "
           "under it)",
           "draft",
           {pClip, MakeParam("at", "list", "Frames from the clip's start").Of("int"),
            MakeParam("scale", "number", "Their size, as a part of the frame")
                .Range(0.1, 1)
                .WithDefault(0.5),
            EnumParam("over", "What shows through where it is clear",
                      {"checker", "black", "white", "cut"})})
          .reads({"motion"})
          .ex({{{{"clip", "c14"}}, "Six stills"},
               {{{"clip", "c14"}, {"at", json::array({0, 95})}, {"over", "cut"}},
                "Its first and last frames over the cut"}}));
  ops.push_back(call("motion.check",
                     "Check a motion clip: frames drawn twice must match, no network or real "
                     "clock, faces found, words inside the title-safe area, readable and not cut "
                     "off",
                     "draft",
                     {pClip, MakeParam("at", "list", "Frames from the clip's start").Of("int")})
                    .reads({"motion"})
                    .ex({{{{"clip", "c14"}}, "Check it"}}));
  // size has no fixed default because it falls back to the clip's own, which differs from clip to
  // clip.
  ops.push_back(call("motion.render",
                     "Draw every frame of a motion clip now (they are kept, so playing and "
                     "rendering find them)",
                     "draft",
                     {pClip, EnumParam("size", "1080p (default: the clip's own) or 4k (Pro)",
                                       words(engine::MotionSizes))})
                    .reads({"motion"})
                    .ex({{{{"clip", "c14"}}, "Draw it"}}));
  // The one op in this list that asks, and the one call marked "outside" instead of "draft": it
  // writes a file to a path the caller may choose. The test pins that no other motion op asks.
  ops.push_back(
      call("motion.export",
           "Write a motion clip on its own with its alpha: ProRes 4444, WebM with alpha, or PNG "
           "frames",
           "outside",
           {pClip,
            EnumParam("format", "The file", {"prores4444", "webm_alpha", "png"})
                .WithDefault("prores4444"),
            EnumParam("size", "1080p or 4k (Pro)", words(engine::MotionSizes)),
            MakeParam("path", "path", "Where to write it (default the project's Renders folder)")})
          .writes({"renders"})
          .asks()
          .ex({{{{"clip", "c14"}, {"format", "prores4444"}}, "ProRes 4444 of the lower third"}}));
  return ops;
}

}  // namespace tulvo::registry
