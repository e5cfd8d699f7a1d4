#include "internal/engine/edit/describe.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// The record time code of a record frame, counted from the timeline's start.
std::string recordTC(const Timeline& t, int64_t f) {
  return textfmt::timecode(plus(t.start, f), textfmt::nominal(t.fps));
}

std::string signedDelta(int64_t d) { return d > 0 ? fmt::format("+{}", d) : fmt::format("{}", d); }

std::string words(std::string_view text) { return "“" + textfmt::Short(text) + "”"; }

// A clip as a person knows it, without its track.
std::string phrase(const Timeline& t, const Sources& sources, std::string_view id) {
  const Clip* c = clip(t, id);
  if (!c) return "a clip";
  if (IsTitle(*c)) return "the title " + words(c->title->text);
  if (IsMotion(*c)) return "the motion clip " + c->motion->name;
  if (IsAdjustment(*c)) return "the adjustment layer";
  return BinName(sources, c->src);
}

template <class... F>
bool given(const F&... fields) {
  return (fields.has_value() || ...);
}

// Names the first group of fields a set command holds.
std::string setLabel(const Op& o, const std::string& what) {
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
      {given(o.scale, o.pos_x, o.pos_y, o.crop_l, o.crop_r, o.crop_t, o.crop_b, o.rot, o.rot_x, o.rot_y,
             o.persp, o.pin, o.radius, o.tile),
       "Transform "},
  };
  for (const auto& [held, label] : groups) {
    if (held) return label + what;
  }
  if (!o.media.empty()) return what + " → " + o.media;
  if (o.gain) return fmt::format("{} gain {:.1f} dB", what, *o.gain);
  if (o.off) return (*o.off ? "Disable " : "Enable ") + what;
  return "Change " + what;
}

std::string deleteLabel(const Timeline& t, const Sources& sources, const Op& o) {
  const char* word = o.ripple ? "Ripple delete" : "Delete";
  const size_t n = o.clips.size() + (o.clip.empty() ? 0 : 1);
  if (n != 1) return fmt::format("{} {} clips", word, n);
  return fmt::format("{} {}", word, phrase(t, sources, o.clip.empty() ? o.clips[0] : o.clip));
}

std::string trackWord(std::string_view kind) {
  if (kind == "video") return "a video";
  if (kind == "audio") return "a sound";
  return "";
}

std::string spaced(std::string name) {
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

}  // namespace

std::string Describe(const Timeline& t, const Sources& sources, const Op& o) {
  const std::string& op = o.op;
  const auto what = [&] { return phrase(t, sources, o.clip); };
  if (op == "insert" || op == "overwrite") {
    return fmt::format("{} {} at {}", textfmt::capital(op), BinName(sources, o.src), recordTC(t, o.at));
  }
  if (op == "replace") return fmt::format("Replace {} with {}", what(), BinName(sources, o.src));
  if (op == "lift" || op == "extract") {
    return fmt::format("{} {}–{}", textfmt::capital(op), recordTC(t, o.from), recordTC(t, o.to));
  }
  if (op == "delete") return deleteLabel(t, sources, o);
  if (op == "trim") return fmt::format("Trim {} {} {} fr", what(), o.edge, signedDelta(o.delta));
  if (op == "roll" || op == "slip" || op == "slide") {
    return fmt::format("{} {} {} fr", textfmt::capital(op), what(), signedDelta(o.delta));
  }
  if (op == "split") return "Cut at " + recordTC(t, o.at);
  if (op == "hold") return fmt::format("Hold a frame of {} at {}", what(), recordTC(t, o.at));
  if (op == "move") return fmt::format("Move {} to {}", what(), recordTC(t, o.at));
  if (op == "set") return setLabel(o, what());
  if (op == "motion_clip") return o.motion ? "Motion clip " + o.motion->name : "Motion clip";
  if (op == "title") return o.text ? "Title " + words(*o.text) : "Title";
  if (op == "adjustment") return "Adjustment layer";
  if (op == "keyframe") {
    if (o.remove) return fmt::format("Remove a {} key on {}", o.value, what());
    return fmt::format("Key {} on {}", o.value, what());
  }
  if (op == "effect") {
    const std::string kind = o.effect ? o.effect->kind : "";
    if (o.remove) return fmt::format("Remove {} from {}", kind, what());
    return fmt::format("{} on {}", textfmt::capital(kind), what());
  }
  if (op == "marker") return textfmt::TrimSpace(fmt::format("Marker at {} {}", recordTC(t, o.at), o.name));
  if (op == "marker_set") return "Change marker";
  if (op == "marker_delete") return "Delete marker";
  if (op == "track_add") return "Add " + trackWord(o.kind) + " track";
  if (op == "track_remove") return "Remove track " + o.track;
  if (op == "timeline_set") {
    if (!o.name.empty() && !given(o.width, o.height, o.fps)) return "Rename the timeline " + textfmt::TrimSpace(o.name);
    return "Timeline settings";
  }
  if (op == "track_set") {
    if (o.gain) return fmt::format("{} level {:.1f} dB", o.track, *o.gain);
    return "Change track " + o.track;
  }
  if (op == "link") return "Link clips";
  if (op == "unlink") return "Unlink clips";
  return spaced(op);
}

}  // namespace tulvo::engine
