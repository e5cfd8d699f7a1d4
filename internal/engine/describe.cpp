/*
 * Turns an edit command into a short label for a person, such as "Slip the title “Hi” +5 fr".
 * Describe picks the wording by the command's name and leaves set and delete commands, which take
 * many forms, to helpers of their own. Clips are named by looking them up in the timeline passed
 * in, which is only read. It should therefore be one that still holds them: a clip it lacks is
 * just "a clip". The text helpers work on UTF-8 by code points and let invalid bytes through
 * unchanged.
 */
#include "internal/engine/describe.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <utf8proc.h>

#include "internal/engine/clips.h"
#include "internal/engine/timeline.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// The code point at s[pos] and its length in bytes; -1 for a byte that
// starts no valid sequence, which then counts as one byte.
struct Rune {
  utf8proc_int32_t cp;
  size_t len;
};

Rune decode(std::string_view s, size_t pos) {
  utf8proc_int32_t cp = -1;
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                                  static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
  // utf8proc returns a negative number for an invalid sequence and 0 for no input. Either becomes
  // a step of one byte, so a loop that advances by len always moves on.
  if (n <= 0) return {-1, 1};
  return {cp, static_cast<size_t>(n)};
}

// Unicode's White_Space: the ASCII controls tab to carriage return, NEL and
// the space, line and paragraph separators.
bool space(utf8proc_int32_t cp) {
  if ((cp >= '\t' && cp <= '\r') || cp == 0x85) return true;
  // An invalid byte is not blank, so trimmed keeps it.
  if (cp < 0) return false;
  switch (utf8proc_category(cp)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

// One pass forward, since a code point is decoded from its first byte. first stays at s.size()
// until something that isn't blank turns up, and end moves past each such code point, so blanks
// inside survive: "  a b " gives first 2 and end 5, hence "a b". For blanks alone end stays 0 and
// the result is empty.
std::string trimmed(std::string_view s) {
  size_t first = s.size();
  size_t end = 0;
  for (size_t pos = 0; pos < s.size();) {
    const Rune r = decode(s, pos);
    if (!space(r.cp)) {
      if (first == s.size()) first = pos;
      end = pos + r.len;
    }
    pos += r.len;
  }
  if (first >= end) return "";
  return std::string(s.substr(first, end - first));
}

// A command's frame can be anything JSON holds; saturate rather than wrap.
int64_t plus(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    // A sum overflows only when both numbers have the same sign, so the sign of b tells which
    // limit was passed.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return sum;
}

// The record time code of a record frame, counted from the timeline's start.
std::string recordTC(const Timeline& t, int64_t f) {
  return textfmt::timecode(plus(t.start, f), textfmt::nominal(t.fps));
}

// A negative number brings its own minus and zero gets no sign: 5 gives "+5", -3 gives "-3".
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
  // Being given is what counts, not the value: an opacity of 0 still makes the command a composite
  // one.
  return (fields.has_value() || ...);
}

// Names the first group of fields a set command holds.
std::string setLabel(const Op& o, const std::string& what) {
  if (o.dissolve) {
    if (*o.dissolve > 0) return fmt::format("Dissolve into {}, {} fr", what, *o.dissolve);
    return "Remove the dissolve into " + what;
  }
  // The order is the priority, as the first group held names the whole command: one with both
  // fade_in and exposure reads "Fade". The media, gain and off fields below count only when no
  // group is held.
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
  // A command may name its clip in clip, in clips or in both. When the total is 1 and clip is
  // empty, the list holds exactly one id, which makes reading clips[0] below valid.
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

// Changes only the first code point and copies the rest byte for byte. Empty text, or text
// starting with an invalid byte, comes back as it was.
std::string capital(std::string_view s) {
  if (s.empty()) return "";
  const Rune r = decode(s, 0);
  // utf8proc gives ß the capital ẞ, which Unicode's simple mapping does not.
  if (r.cp < 0 || r.cp == 0xDF) return std::string(s);
  // Four bytes hold the longest UTF-8 sequence. The capital may differ in length from the small
  // letter, so the rest is cut by r.len and not by n.
  utf8proc_uint8_t up[4];
  const auto n = utf8proc_encode_char(utf8proc_toupper(r.cp), up);
  return std::string(reinterpret_cast<const char*>(up), static_cast<size_t>(n)) +
         std::string(s.substr(r.len));
}

std::string Describe(const Timeline& t, const Sources& sources, const Op& o) {
  const std::string& op = o.op;
  // A lambda, so that the clip is looked up only by the commands whose label names it.
  const auto what = [&] { return phrase(t, sources, o.clip); };
  if (op == "insert" || op == "overwrite") {
    return fmt::format("{} {} at {}", capital(op), BinName(sources, o.src), recordTC(t, o.at));
  }
  if (op == "replace") return fmt::format("Replace {} with {}", what(), BinName(sources, o.src));
  if (op == "lift" || op == "extract") {
    return fmt::format("{} {}–{}", capital(op), recordTC(t, o.from), recordTC(t, o.to));
  }
  if (op == "delete") return deleteLabel(t, sources, o);
  if (op == "trim") return fmt::format("Trim {} {} {} fr", what(), o.edge, signedDelta(o.delta));
  if (op == "roll" || op == "slip" || op == "slide") {
    return fmt::format("{} {} {} fr", capital(op), what(), signedDelta(o.delta));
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
    return fmt::format("{} on {}", capital(kind), what());
  }
  // Without a name the format leaves a blank at the end, which trimmed takes off.
  if (op == "marker") return trimmed(fmt::format("Marker at {} {}", recordTC(t, o.at), o.name));
  if (op == "marker_set") return "Change marker";
  if (op == "marker_delete") return "Delete marker";
  if (op == "track_add") return "Add " + trackWord(o.kind) + " track";
  if (op == "track_remove") return "Remove track " + o.track;
  if (op == "timeline_set") {
    // A new name given along with a size or rate reads as a change of settings, not as a rename.
    if (!o.name.empty() && !given(o.width, o.height, o.fps)) return "Rename the timeline " + trimmed(o.name);
    return "Timeline settings";
  }
  if (op == "track_set") {
    if (o.gain) return fmt::format("{} level {:.1f} dB", o.track, *o.gain);
    return "Change track " + o.track;
  }
  if (op == "link") return "Link clips";
  if (op == "unlink") return "Unlink clips";
  // Any other command shows its own name, with blanks for underscores and no capital.
  return spaced(op);
}

}  // namespace tulvo::engine
