/*
 * Builds the ffmpeg inputs and filter graph that mix a timeline's audio clips over a span of
 * frames into one stereo stream labelled [aout]. SoundGraph picks a file for each source and hands
 * over to SoundGraphOf, which makes one chain per audible clip, mixes the clips of tracks that
 * have effects or pan, then mixes what is left. Effects come in as functions, and a clip or track
 * that needs an absent one ends the build with an error. SoundFromProxy and SoundFromProxyOf name
 * the sources that full quality would have to read from their proxies.
 */
#include "internal/server/jobs/sound_graph.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>

#include "internal/engine/eval/dissolve.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/opcall.h"

namespace tulvo::jobs {
namespace {

using server::Secs;

// The callers put their own comma between filters, and two commas in a row would leave an empty
// filter in the graph.
std::string withoutTrailingComma(std::string s) {
  if (!s.empty() && s.back() == ',') s.pop_back();
  return s;
}

// A missing list and an empty one both give null, so the caller falls back to the constant value
// in either case.
const std::vector<engine::Key>* keysOf(const engine::Clip& c, const std::string& name) {
  auto it = c.anim.find(name);
  return it == c.anim.end() || it->second.empty() ? nullptr : &it->second;
}

bool anyPlugin(const engine::Clip& c) {
  return std::any_of(c.sound_plugins.begin(), c.sound_plugins.end(),
                     [](const engine::PluginFX& p) { return !p.off; });
}

// The reason Unbuilt goes along with the sentence, so a caller can tell an effect that isn't
// available from one that failed.
errs::Error notHere(std::string_view what, std::string_view kind, const std::string& id) {
  return errs::WithReason(
      errs::Error(fmt::format("the {} of {} {} can't be rendered here yet", what, kind, id)),
      std::string(Unbuilt));
}

}  // namespace

errs::Result<SoundInputs> SoundGraphOf(const engine::Sources& sources, const engine::Timeline& t,
                                       const SoundAsk& ask, const SoundEffects& fx,
                                       const FileOf& file) {
  const double fps = t.fps > 0 ? t.fps : 24;
  // Only audio tracks count here. Once one is soloed the others fall silent, and a muted track
  // stays silent even when soloed.
  const bool solo = std::any_of(t.tracks.begin(), t.tracks.end(),
                                [](const engine::Track& k) { return k.kind == "audio" && k.solo; });
  auto trackOf = [&](const std::string& id) -> const engine::Track* {
    for (const auto& k : t.tracks)
      if (k.id == id) return &k;
    return nullptr;
  };

  SoundInputs out;
  std::vector<std::string> labels;
  std::map<std::string, std::vector<std::string>> byTrack;
  int added = 0;
  for (const engine::Clip& c : t.clips) {
    const engine::Track* track = trackOf(c.track);
    if (!track || track->kind != "audio" || track->mute || (solo && !track->solo)) continue;
    if (c.off || c.title || c.motion || c.adjustment || c.freeze) continue;
    if (ask.keep && !ask.keep(*track, c)) continue;
    const engine::Source* src = sources.find(c.src);
    if (!src || src->audio.empty() || src->still) continue;

    // A dissolve replaces the clip's own fade and stretches the clip past its cut. With an overlap
    // of 5 frames on each side, pre is 5 and the fade in lasts 10 frames.
    int64_t fin = c.fade_in, fout = c.fade_out, pre = 0, post = 0;
    if (const engine::Clip* before = engine::Before(t, c); before && c.dissolve > 0) {
      const engine::Overlap o = engine::overlap(sources, before, c);
      pre = o.before;
      fin = o.before + o.after;
    }
    if (const engine::Clip* after = engine::After(t, c); after && after->dissolve > 0) {
      const engine::Overlap o = engine::overlap(sources, &c, *after);
      post = o.after;
      fout = o.before + o.after;
    }
    // s0 and F describe the stretched clip, a0 and a1 its part inside the ask. A clip at 100, 50
    // long with pre 5, gives s0 95 and F 55; an ask for 0 to 120 leaves 95 to 120.
    const int64_t s0 = c.at - pre, F = pre + c.len + post;
    const int64_t a0 = std::max(ask.from, s0), a1 = std::min(ask.to, s0 + F);
    if (a0 >= a1) continue;

    const double r = c.speed == 0 ? 1 : c.speed;
    // The seek needs the earliest source frame. Played backwards, that is the frame shown last, so
    // it's looked up at the clip's far end, and the sound is read forwards and reversed later.
    const double first = (r > 0 ? engine::SrcFrame(c, double(-pre))
                                : engine::SrcFrame(c, double(post + c.len - 1))) /
                         fps;
    const std::string path = file(*src, ask.full);
    // A source without a usable file is left out silently and doesn't fail the render.
    if (path.empty()) continue;

    Prepared job{
        .src = path, .clip = &c, .fps = fps, .pre = pre, .frames = F, .first = first, .speed = r};
    std::string prepared;
    if (engine::Ramped(c)) {
      // At the clip's constant speed the sound would drift from its picture.
      if (!fx.RampSound) return notHere("speed ramp", "clip", c.id);
      auto ramped = fx.RampSound(job);
      if (!ramped) return errs::Error("the sound of the speed ramp of clip", c.id, ramped.error());
      // Also stored in the job, so that plug-ins get the ramped sound; their result then takes its
      // place in prepared.
      prepared = job.ramped = *ramped;
    }
    const bool plugins = anyPlugin(c);
    if (plugins) {
      if (!fx.PluginSound) return notHere("sound plug-ins", "clip", c.id);
      std::vector<engine::PluginFX> on;
      for (const auto& p : c.sound_plugins)
        if (!p.off) on.push_back(p);
      auto rendered = fx.PluginSound(on, job);
      if (!rendered) return rendered.error();
      prepared = *rendered;
    }

    // Prepared sound already runs at timeline speed from the stretched clip's start, so it needs
    // no seek and only F frames. Source sound is read for F times the speed: 50 frames at 25 a
    // second and speed 2 take 4 seconds.
    if (!prepared.empty())
      out.inputs.insert(out.inputs.end(), {"-t", Secs(double(F) / fps), "-i", prepared});
    else
      out.inputs.insert(out.inputs.end(), {"-ss", Secs(first), "-t",
                                           Secs(double(F) * std::abs(r) / fps), "-i", path});

    // added grows only after a clip's chain is complete, and every skip comes before its input is
    // added, so this number matches the input's place. A skip placed after the inputs would shift
    // all later clips.
    std::string chain = fmt::format("[{}:a:0]", ask.firstInput + added);
    // The route picks channels by their number in the file, so it must come before aformat turns
    // the sound into stereo.
    if (c.route.size() == 2 && !plugins)
      chain += fmt::format("pan=stereo|c0=c{}|c1=c{},", c.route[0], c.route[1]);
    chain += "aresample=48000,aformat=channel_layouts=stereo";
    if (prepared.empty()) {
      if (r < 0) chain += ",areverse";
      if (std::abs(r) != 1) chain += Atempo(std::abs(r));
    }
    if (!c.afx.empty()) {
      if (!fx.AfxChain) return notHere("audio effects", "clip", c.id);
      if (std::string afx = fx.AfxChain(c.afx); !afx.empty())
        chain += "," + withoutTrailingComma(afx);
    }
    // Gains are in decibels and simply add up: a track at -3 and a clip at 1 give -2.
    const double g = track->gain + c.gain;
    if (const auto* keys = keysOf(c, "gain")) {
      if (!fx.KeyExpr) return notHere("gain keys", "clip", c.id);
      // volume takes a plain factor here, so decibels are converted: -6 becomes about 0.5.
      // eval=frame makes it follow the keys instead of staying at its first value.
      chain += fmt::format(",volume='pow(10,({:.3f}+({}))/20)':eval=frame", g,
                           fx.KeyExpr(*keys, fps, pre));
    } else {
      chain += fmt::format(",volume={:.2f}dB", g);
    }
    if (const auto* keys = keysOf(c, "pan")) {
      if (!fx.KeyExpr) return notHere("pan keys", "clip", c.id);
      // Panning lowers only the far side: at 0.5 the left is multiplied by cos(PI/4), about 0.71,
      // and the right stays at 1.
      chain += fmt::format(
          ",aeval='val(0)*if(gt({0},0),cos(({0})*PI/2),1)|val(1)*if(lt({0},0),cos(({0})*PI/2),1)':"
          "c=same",
          fx.KeyExpr(*keys, fps, pre));
    } else if (c.pan != 0) {
      if (!fx.PanFilter) return notHere("pan", "clip", c.id);
      if (std::string pan = fx.PanFilter(c.pan); !pan.empty())
        chain += "," + withoutTrailingComma(pan);
    }
    // The fades are placed on the whole stretched clip, before the cut to the ask, so a span that
    // begins inside a fade starts at the right level.
    if (fin > 0) chain += fmt::format(",afade=t=in:st={}:d={}", Secs(0), Secs(double(fin) / fps));
    if (fout > 0)
      chain += fmt::format(",afade=t=out:st={}:d={}", Secs(double(F - fout) / fps),
                           Secs(double(fout) / fps));
    // Milliseconds from the ask's start: frame 95 of an ask from 0 at 25 a second gives 3800.
    // adelay takes one value per channel, hence twice below.
    const long delay = std::lround(double(a0 - ask.from) / fps * 1000);
    // labels only grows in this loop, so its size gives a new name each time.
    const std::string label = fmt::format("a{}", labels.size());
    // Timestamps restart at zero after the cut, so that the delay alone places the clip. apad then
    // goes on without end, and the last atrim sets the length.
    chain +=
        fmt::format(",atrim=start={}:end={},asetpts=PTS-STARTPTS,adelay={}|{},apad[{}];",
                    Secs(double(a0 - s0) / fps), Secs(double(a1 - s0) / fps), delay, delay, label);
    out.graph += chain;
    labels.push_back(label);
    byTrack[track->id].push_back(label);
    ++added;
  }

  for (size_t j = 0; j < t.tracks.size(); ++j) {
    const engine::Track& k = t.tracks[j];
    auto mine = byTrack.find(k.id);
    if (mine == byTrack.end() || mine->second.empty()) continue;
    std::string chain;
    if (!k.fx.empty()) {
      if (!fx.AfxChain) return notHere("audio effects", "track", k.id);
      chain += fx.AfxChain(k.fx);
    }
    if (k.pan != 0) {
      if (!fx.PanFilter) return notHere("pan", "track", k.id);
      chain += fx.PanFilter(k.pan);
    }
    // A track without effects or pan needs no mix of its own; its clips go straight into the last
    // one.
    if (chain.empty()) continue;
    for (const auto& l : mine->second) out.graph += "[" + l + "]";
    const std::string label = fmt::format("t{}", j);
    out.graph += fmt::format("amix=inputs={}:normalize=0:duration=longest,{}[{}];",
                             mine->second.size(), withoutTrailingComma(chain), label);
    // A label can be read only once in a filter graph, so the clips mixed here leave the list and
    // the track's label takes their place.
    std::erase_if(labels, [&](const std::string& l) {
      return std::find(mine->second.begin(), mine->second.end(), l) != mine->second.end();
    });
    labels.push_back(label);
  }

  const std::string duration = Secs(double(ask.to - ask.from) / fps);
  // Silence of the right length keeps [aout] there for the caller, with no input files.
  if (labels.empty()) {
    out.inputs.clear();
    out.graph = fmt::format("anullsrc=r=48000:cl=stereo,atrim=duration={}[aout]", duration);
    return out;
  }
  for (const auto& l : labels) out.graph += "[" + l + "]";
  out.graph += fmt::format("amix=inputs={}:normalize=0:duration=longest,", labels.size());
  // Peaks between samples show up at 192000 Hz, so the limiter works there before the sound
  // returns to 48000. Its limit of 0.8 is about -1.9 dB.
  if (ask.limit)
    out.graph +=
        "aresample=192000,alimiter=limit=0.8:attack=1:release=60:level=0:latency=1,"
        "aresample=48000,";
  out.graph += fmt::format("atrim=duration={}[aout]", duration);
  return out;
}

// Uses the same tests as SoundGraphOf for which clips are heard; a change to one belongs in the
// other, or the names won't match what is read. A source used by two clips is named twice.
std::vector<std::string> SoundFromProxyOf(const engine::Sources& sources, const engine::Timeline& t,
                                          int64_t from, int64_t to,
                                          const std::function<bool(const std::string&)>& found) {
  const bool solo = std::any_of(t.tracks.begin(), t.tracks.end(),
                                [](const engine::Track& k) { return k.kind == "audio" && k.solo; });
  std::vector<std::string> names;
  for (const engine::Clip& c : t.clips) {
    auto track = std::find_if(t.tracks.begin(), t.tracks.end(),
                              [&](const engine::Track& k) { return k.id == c.track; });
    if (track == t.tracks.end() || track->kind != "audio" || track->mute || (solo && !track->solo))
      continue;
    if (c.off || c.title || c.motion || c.adjustment || c.freeze) continue;
    if (c.at >= to || c.at + c.len <= from) continue;
    const engine::Source* src = sources.find(c.src);
    if (!src || src->audio.empty() || !src->imported || src->original.empty() ||
        found(src->original))
      continue;
    names.push_back(src->name.empty() ? src->id : src->name);
  }
  return names;
}

std::vector<std::string> SoundFromProxy(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                        const engine::Timeline& t, int64_t from, int64_t to) {
  return SoundFromProxyOf(engine::At(e->Src(), t.fps > 0 ? t.fps : 24), t, from, to,
                          [&](const std::string& original) {
                            const std::string path = s.File(original);
                            std::error_code ec;
                            // A name that gives no path counts as not found, and the error code
                            // keeps exists from throwing.
                            return !path.empty() && std::filesystem::exists(path, ec);
                          });
}

errs::Result<SoundInputs> SoundGraph(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, const SoundAsk& ask,
                                     const SoundEffects& fx) {
  const double fps = t->fps > 0 ? t->fps : 24;
  const engine::Sources sources = engine::At(e->Src(), fps);
  return SoundGraphOf(sources, *t, ask, fx, [&](const engine::Source& src, bool full) {
    // The original is used only for full quality and while it exists; otherwise the proxy is read.
    // If that gives an empty path, SoundGraphOf skips the clip.
    if (full && src.imported && !src.original.empty()) {
      std::string original = s.File(src.original);
      std::error_code ec;
      if (!original.empty() && std::filesystem::exists(original, ec)) return original;
    }
    return s.File(src.audio);
  });
}

}  // namespace tulvo::jobs
