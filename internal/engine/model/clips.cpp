/*
 * Answers questions about a clip's contents: which plug-ins run, which layer applies, whether that
 * layer changes anything, and what to call the clip in messages. LayerOf defines the plain layer,
 * and Plain compares against it.
 */
#include "internal/engine/model/clips.h"

#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

std::vector<PluginFX> on(const std::vector<PluginFX>& chain) {
  std::vector<PluginFX> out;
  for (const PluginFX& p : chain)
    if (!p.off) out.push_back(p);
  return out;
}

}  // namespace

std::vector<PluginFX> OFXOn(const Clip& c) { return on(c.ofx); }

std::vector<PluginFX> SoundPluginsOn(const Clip& c) { return on(c.sound_plugins); }

Layer LayerOf(const Clip& c) {
  if (c.layer) return *c.layer;
  Layer plain;
  plain.opacity = 1;
  plain.scale = 1;
  return plain;
}

bool Usable(const Timeline& t) {
  if (t.tracks.empty()) return false;
  for (const Clip& c : t.clips)
    if (c.src.empty() && !Made(c)) return false;
  return true;
}

bool Plain(const Layer* l) {
  if (!l) return true;
  // Taken from LayerOf, so that both agree on what a clip without a layer looks like.
  Layer plain = LayerOf(Clip{});
  // A pin holding no corners pins nothing.
  if (l->pin && l->pin->empty()) plain.pin.emplace();
  // Compared twice, because an empty blend and "normal" mean the same.
  if (*l == plain) return true;
  plain.blend = "normal";
  return *l == plain;
}

std::string ClipName(const Sources& sources, const Clip& c) {
  // A title or other made clip goes by its making even when it also has a source.
  if (!Made(c) && !c.src.empty()) return BinName(sources, c.src) + " on " + c.track;
  if (IsTitle(c)) return "the title “" + textfmt::Short(c.title->text) + "” on " + c.track;
  if (IsMotion(c)) return "the motion clip " + c.motion->name + " on " + c.track;
  if (IsAdjustment(c)) return "the adjustment layer on " + c.track;
  return c.src + " on " + c.track;
}

}  // namespace tulvo::engine
