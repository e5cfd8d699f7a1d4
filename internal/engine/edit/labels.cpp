/*
 * Builds the wording that names a command after the clip it touches. ofSet and ofDelete choose a
 * sentence from the fields the command holds and, where they name a clip, take its name from
 * phrase, which looks the id up in the timeline and falls back on the source's name. Nothing here
 * changes the timeline or the command.
 */
#include "internal/engine/edit/labels.h"

#include <utility>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine::labels {

std::string Of::clip() const { return phrase(t, sources, op.clip); }

std::string Of::tc(int64_t f) const {
  return textfmt::timecode(plus(t.start, f), textfmt::nominal(t.fps));
}

std::string phrase(const Timeline& t, const Sources& sources, std::string_view id) {
  const Clip* c = engine::clip(t, id);
  // An unknown id gives a general wording, not an error, so a label can still be made for a
  // command whose clip does not exist.
  if (!c) return "a clip";
  if (IsTitle(*c)) return "the title " + words(c->title->text);
  if (IsMotion(*c)) return "the motion clip " + c->motion->name;
  if (IsAdjustment(*c)) return "the adjustment layer";
  return BinName(sources, c->src);
}

std::string words(std::string_view text) { return "“" + textfmt::Short(text) + "”"; }

std::string signedDelta(int64_t d) { return d > 0 ? fmt::format("+{}", d) : fmt::format("{}", d); }

std::string trackWord(std::string_view kind) {
  if (kind == "video") return "a video";
  if (kind == "audio") return "a sound";
  return "";
}

std::string ofSet(const Of& x) {
  const Op& o = x.op;
  const std::string what = x.clip();
  // A given dissolve decides the label whatever else is given. 0 counts as given and reads as a
  // removal.
  if (o.dissolve) {
    if (*o.dissolve > 0) return fmt::format("Dissolve into {}, {} fr", what, *o.dissolve);
    return "Remove the dissolve into " + what;
  }
  const std::pair<bool, const char*> groups[] = {
      {given(o.fade_in, o.fade_out), "Fade "},
      {given(o.exposure, o.contrast, o.saturation, o.temp, o.tint, o.grade, o.secondaries, o.filter,
             o.versions, o.version, o.ofx),
       "Grade "},
      {given(o.masks, o.matte), "Masks on "},
      // The record keeps anim and style as plain maps: one given empty
      // reads as not given.
      {!o.anim.empty(), "Keyframes on "},
      {given(o.fx) || !o.look.empty() || !o.style.empty(), "Effects on "},
      {given(o.afx, o.pan, o.route, o.sound_plugins), "Sound of "},
      {given(o.speed, o.freeze), "Speed of "},
      {given(o.text, o.size, o.y, o.bold, o.band) || !o.color.empty(), "Change "},
      {given(o.opacity) || !o.blend.empty(), "Composite "},
      {given(o.scale, o.pos_x, o.pos_y, o.crop_l, o.crop_r, o.crop_t, o.crop_b, o.rot, o.rot_x,
             o.rot_y, o.persp, o.pin, o.radius, o.tile),
       "Transform "},
  };
  // Order decides: a set with fade_in and speed is labelled as a fade, since that group comes
  // first. Media, gain and off are reached only when no group is held.
  for (const auto& [held, label] : groups) {
    if (held) return label + what;
  }
  if (!o.media.empty()) return what + " → " + o.media;
  if (o.gain) return fmt::format("{} gain {:.1f} dB", what, *o.gain);
  if (o.off) return (*o.off ? "Disable " : "Enable ") + what;
  return "Change " + what;
}

std::string ofDelete(const Of& x) {
  const Op& o = x.op;
  const char* word = o.ripple ? "Ripple delete" : "Delete";
  // Both fields are counted: clip "a" with clips {"b"} makes 2, while clips {"b"} alone makes 1
  // and is named through clips[0]. With neither, n is 0 and clips[0] is not read.
  const size_t n = o.clips.size() + (o.clip.empty() ? 0 : 1);
  if (n != 1) return fmt::format("{} {} clips", word, n);
  return fmt::format("{} {}", word, phrase(x.t, x.sources, o.clip.empty() ? o.clips[0] : o.clip));
}

}  // namespace tulvo::engine::labels
