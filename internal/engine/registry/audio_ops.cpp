// The sound ops of a clip (domain audio: level, pan, channels, built-in
// sound effects, sound plug-ins) and of a whole sound track (domain mix:
// level, pan, mute, solo, built-in sound effects).
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/builders.h"
#include "internal/engine/registry/lower.h"
#include "internal/engine/registry/plugin_chain.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

using nlohmann::json;

namespace {

// Sets no unit and no range; callers chain those on where they want the value limited before it
// reaches the engine.
Param number(std::string name, std::string doc) {
  return MakeParam(std::move(name), "number", std::move(doc));
}

// The fields of one sound effect, each named as the engine's record names
// it; the engine tests the values of every list it is sent.
std::vector<Param> soundEffectFields() {
  // Only kind is mandatory, because which of the other fields apply depends on it: an eq uses
  // freq, gain and q, a delay uses ms. The limits stand in the doc text and are not declared as
  // ranges. soundEffectAdd decodes the arguments straight into the engine's record, so a field
  // renamed here would no longer match. The twelve kinds equal the number the vocabulary test
  // expects of AudioFXKinds.
  return {EnumParam("kind", "The effect",
                    {"eq", "highpass", "lowpass", "compressor", "limiter", "gate", "deess",
                     "reverb", "delay", "pitch", "denoise", "normalize"})
              .Mandatory(),
          number("freq", "Hz (eq, highpass, lowpass)"),
          number("gain", "dB (eq)"),
          number("q", "Width (eq)"),
          number("threshold", "dB"),
          number("ratio", "Compression ratio"),
          number("attack", "ms"),
          number("release", "ms"),
          number("makeup", "dB"),
          number("amount", "0 to 1"),
          number("size", "Reverb size 0 to 1"),
          number("mix", "Wet 0 to 1"),
          number("ms", "Delay ms"),
          number("feedback", "0 to 1"),
          number("semitones", "Pitch"),
          number("target", "LUFS (normalize)")};
}

// Puts the clip or track in front of the shared effect fields. rest is taken by value, so the
// caller's list stays as it was and can serve both fx_add ops.
std::vector<Param> after(const Param& first, std::vector<Param> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

// Read as the engine reads a command, so that a channel beyond its whole
// numbers is refused rather than cut.
Lowered route(const engine::Timeline&, const engine::Sources&, const Args& args) {
  // The command is written as JSON and then decoded, so left 1 and right 1 become the route [1,
  // 1], left first. The timeline and the sources are not looked at.
  engine::Op op;
  // The engine refuses a clip the timeline does not hold.
  const json cmd{{"op", "set"},
                 {"clip", str(arg(args, "clip"))},
                 {"route", json::array({arg(args, "left"), arg(args, "right")})}};
  // The op's name is put in front of the decoder's message, so the caller can tell which op was
  // refused.
  if (auto st = decode(cmd, op); !st) return errs::Error("audio.route: " + st.error().message());
  return std::vector<engine::Op>{std::move(op)};
}

// Fits the shared chain builder to the signature lower expects and picks the sound chain. The
// sources are not needed and are dropped.
Lowered soundPlugins(const engine::Timeline& t, const engine::Sources&, const Args& args) {
  return pluginChain(ChainOf::sound, t, args);
}

// Picks the target of soundEffectAdd. It has to agree with the params of the op it is used in,
// since it decides whether "clip" or "track" is read from the arguments.
enum class FXOn { clip, track };

// The clip's or track's sound effects with the new one after them, sent
// whole so that the engine replaces the list.
registry::Build soundEffectAdd(FXOn on) {
  // on is captured by value, because the returned function is called after soundEffectAdd has
  // ended.
  return [on](const engine::Timeline& t, const engine::Sources&, const Args& args) -> Lowered {
    engine::AudioFX fx;
    // The clip and track ids are taken out first: they say where the effect goes and are not
    // fields of it. From clip c20, kind highpass and freq 80, only kind and freq are decoded. A
    // bad effect is refused here, before the clip or track is looked up.
    if (auto st = decode(json(without(args, {"clip", "track"})), fx); !st) return st.error();
    engine::Op op;
    if (on == FXOn::track) {
      const std::string id = str(arg(args, "track"));
      const engine::Track* tr = engine::track(t, id);
      // The lookup gives null for an unknown id, so this has to come before the track's id and
      // effects are read.
      if (!tr) return errs::Error("no track " + id);
      op.op = "track_set";
      op.track = tr->id;
      // Copies the list. The timeline is const here and stays as it is; the change takes effect
      // only through the op that is returned.
      op.afx = tr->fx;
    } else {
      auto c = clipOf(t, args);
      // clipOf gives a clip or an error, so the error is passed on before c is dereferenced.
      if (!c) return c.error();
      op.op = "set";
      op.clip = (*c)->id;
      op.afx = (*c)->afx;
    }
    // Both branches have filled afx by now, so there is a list to add to. A clip with a highpass
    // that is given a compressor sends the highpass first and the compressor second. Sending the
    // new effect alone would drop the highpass.
    op.afx->push_back(std::move(fx));
    return std::vector<engine::Op>{std::move(op)};
  };
}

}  // namespace

// The third argument of edit is the engine's command, "set" for a clip and "track_set" for a
// track, the same words soundEffectAdd puts into its ops. The third argument of call is the
// permission instead. The effect fields are built once and copied into both fx_add ops, so clips
// and tracks accept the same ones.
std::vector<OpDef> audioOps() {
  const std::vector<Param> fx = soundEffectFields();
  const Param pluginDoc =
      MakeParam("params", "object",
                "Its fields by name as audio.plugins lists them: numbers in their own units, "
                "true or false, a choice's name or place; the rest stay at the plug-in's "
                "defaults");
  const Param rescan = MakeParam("rescan", "bool", "Look for them again (after installing one)");
  std::vector<OpDef> ops;

  // A clip can be raised by up to 24 dB, a whole track in mix.level by only 12.
  ops.push_back(
      edit("audio.gain", "A clip's level in dB (music under speech: -10 to -18)", "set",
           {pClip, number("gain", "dB").InUnit("dB").Range(-60, 24).Mandatory().Keyed("gain")})
          .writes({"clips"})
          .ic("ours")
          .ex({{{{"clip", "c20"}, {"gain", -14}}, "Music down under the interview"}}));
  ops.push_back(edit("audio.pan", "Place a clip's sound left (-1) to right (1)", "set",
                     {pClip, number("pan", "-1 to 1").Range(-1, 1).Mandatory().Keyed("pan")})
                    .writes({"clips"})
                    .ic("ours")
                    .ex({{{{"clip", "c20"}, {"pan", -0.3}}, "A little left"}}));
  // Channels count from 0, so the example's 1 and 1 send the second channel to both sides. Only
  // the lower bound is declared here; a number too large for the engine's integers is refused when
  // route decodes the command.
  ops.push_back(
      edit("audio.route", "Which of the source's channels feed left and right (from 0)", "set",
           {pClip, MakeParam("left", "int", "Channel for the left").AtLeast(0).Mandatory(),
            MakeParam("right", "int", "Channel for the right").AtLeast(0).Mandatory()})
          .writes({"clips"})
          .ic("ours")
          .lower(route)
          .ex({{{{"clip", "c20"}, {"left", 1}, {"right", 1}},
                "The lav on channel 2 to both sides"}}));
  // Needs its own lower because the engine replaces the whole effect list: the arguments describe
  // one effect, and the clip's present ones have to be sent along with it.
  ops.push_back(
      edit("audio.fx_add", "Add a sound effect to a clip (after its others)", "set",
           after(pClip, fx))
          .writes({"clips.afx"})
          .ic("ours")
          .lower(soundEffectAdd(FXOn::clip))
          .ex({{{{"clip", "c20"}, {"kind", "highpass"}, {"freq", 80}}, "Take the rumble out"},
               {{{"clip", "c20"}, {"kind", "compressor"}, {"threshold", -20}, {"ratio", 3}},
                "Even out a voice"}}));
  // The caller gives only the clip; fixed adds the empty afx list, which replaces whatever was
  // there. json::array() is spelt out because empty braces would not make an empty list.
  ops.push_back(edit("audio.fx_clear", "Take all of a clip's sound effects off", "set", {pClip})
                    .writes({"clips.afx"})
                    .ic("ours")
                    .fixed({{"afx", json::array()}})
                    .ex({{{{"clip", "c20"}}, "No sound effects on c20"}}));
  // The given list replaces the chain, so a plug-in left out of it is taken off. chain is
  // mandatory, so a call that forgets it is refused and not read as a request to clear; clearing
  // takes an explicit empty list.
  ops.push_back(
      edit("audio.plugin_chain",
           "A clip's sound plug-ins as a whole, in order: each {plugin, params, off} "
           "(audio.plugin checks a plug-in's fields and adds one); [] takes them off",
           "set",
           {pClip, MakeParam("chain", "list",
                             "The plug-ins: plugin (its id, as audio.plugins lists it), params "
                             "{name: value}, off")
                       .Of("object")
                       .Mandatory()})
          .writes({"clips.sound_plugins"})
          .ic("ours")
          .lower(soundPlugins)
          .ex({{{{"clip", "c20"},
                 {"chain", json::array({{{"plugin", "vst3:5653544465733373"},
                                         {"params", {{"threshold", -24}}}},
                                        {{"plugin", "au:aufx.dcmp.appl"}}})}},
                "A de-esser then a compressor, as they are"},
               {{{"clip", "c20"}, {"chain", json::array()}}, "No sound plug-ins"}}));
  // Handles one plug-in at a time, where audio.plugin_chain sets the list as a whole. It is a call
  // and not an edit, so no engine command is named here. Only the clip and the plug-in's id are
  // required. off keeps the plug-in in the chain without running it, while remove takes it out.
  ops.push_back(
      call(
          "audio.plugin",
          "Run a clip's sound through a VST3 plug-in, or an Audio Unit on a Mac, installed on "
          "this machine; or change or take off the one it has",
          "draft",
          {pClip,
           MakeParam("plugin", "string", "The plug-in's id, as audio.plugins lists it").Mandatory(),
           pluginDoc, MakeParam("remove", "bool", "Take it off the clip"),
           MakeParam("off", "bool", "Leave it out without losing it")})
          .doc("A clip's sound plug-ins run in order on its sound, before its own effects, level, "
               "pan and fades. Renders, the mixdown and loudness read run them offline in the "
               "sound plug-in host (tulvo-vst), the plug-in's latency taken out.")
          .reads({"timeline"})
          .writes({"clips.sound_plugins"})
          .ex({{{{"clip", "c20"},
                 {"plugin", "au:aufx.dcmp.appl"},
                 {"params", {{"threshold", -20}}}},
                "Compress a voice with the Mac's own"},
               {{{"clip", "c20"}, {"plugin", "au:aufx.dcmp.appl"}, {"remove", true}},
                "Take the plug-in off"}}));
  // Declares neither reads nor writes, because it reports on the machine and not on the project.
  // The ids it lists are the ones the two ops above take.
  ops.push_back(
      call("audio.plugins",
           "The sound plug-ins on this machine (VST3; on a Mac, Audio Units too): each "
           "id, name, vendor, format and fields (name, kind, units, default, range, "
           "choices), or why it can't be used",
           "draft", {rescan})
          .ex({{{}, "The sound plug-ins"}, {{{"rescan", true}}, "After installing one"}}));

  // The arguments are simple enough to need no lower of their own; only the ops that add an
  // effect, set a route or set a plug-in chain have one.
  ops.push_back(edit("mix.level", "A sound track's level in dB", "track_set",
                     {pTrack, number("gain", "dB").InUnit("dB").Range(-60, 12).Mandatory()})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "A3"}, {"gain", -6}}, "Effects track down 6 dB"}}));
  ops.push_back(edit("mix.pan", "A sound track's pan", "track_set",
                     {pTrack, number("pan", "-1 to 1").Range(-1, 1).Mandatory()})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "A4"}, {"pan", 0.2}}, "Ambience a little right"}}));
  // The caller's on is sent to the engine as mute, and mix.solo sends the same param as solo. It
  // is mandatory, so a call that leaves it out is refused and not taken as either choice.
  ops.push_back(edit("mix.mute", "Mute or unmute a sound track", "track_set",
                     {pTrack, pOn.Mandatory().To("mute")})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "A3"}, {"on", true}}, "Mute the guide track"}}));
  ops.push_back(edit("mix.solo", "Solo a sound track (only soloed tracks play)", "track_set",
                     {pTrack, pOn.Mandatory().To("solo")})
                    .writes({"tracks"})
                    .ic("ours")
                    .ex({{{{"track", "A1"}, {"on", true}}, "Solo the dialogue"}}));
  // Takes the same effect fields as audio.fx_add, with the track in front. FXOn::track has to go
  // with pTrack: the clip branch would look for a clip argument that this op doesn't declare.
  ops.push_back(
      edit("mix.fx_add", "Add a sound effect to a whole track (after its others)", "track_set",
           after(pTrack, fx))
          .writes({"tracks"})
          .ic("ours")
          .lower(soundEffectAdd(FXOn::track))
          .ex({{{{"track", "A2"}, {"kind", "compressor"}, {"threshold", -18}, {"ratio", 2}},
                "Glue the music track"}}));
  // The command's field is afx for tracks too, although the timeline keeps a track's effects under
  // fx.
  ops.push_back(
      edit("mix.fx_clear", "Take all of a track's sound effects off", "track_set", {pTrack})
          .writes({"tracks"})
          .ic("ours")
          .fixed({{"afx", json::array()}})
          .ex({{{{"track", "A2"}}, "Nothing on A2"}}));
  return ops;
}

}  // namespace tulvo::registry
