/*
 * Tests sound effect lists against fixed ranges, and separately tells whether a timeline's sound
 * needs more than levels. checkAFX hands each entry to checkOne, which tests the kind first, then
 * the rules written out in code, then the rows of a table. Neither public function changes what it
 * is given.
 */
#include "internal/engine/eval/audio_effects.h"

#include <string_view>

#include "internal/engine/model/refusal.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::engine {

namespace {

// A number of one kind and the span the sound chain can hand to FFmpeg:
// outside it FFmpeg refuses the option, or the echo taps come out empty,
// zero or longer than FFmpeg holds.
struct Bound {
  std::string_view kind;
  std::string_view key;
  double AudioFX::*field;
  double lo, hi;
  std::string_view unit;
};

// Row order decides which refusal is given when several numbers are out: a compressor with ratio
// 0.5 and attack 3000 is refused for its ratio.
constexpr Bound bounds[] = {
    {"eq", "q", &AudioFX::q, 0.1, 100, ""},
    {"eq", "gain", &AudioFX::gain, -48, 48, "dB"},
    {"compressor", "threshold", &AudioFX::threshold, -60, 0, "dB"},
    {"compressor", "ratio", &AudioFX::ratio, 1, 20, ""},
    {"compressor", "attack", &AudioFX::attack, 0.01, 2000, "ms"},
    {"compressor", "release", &AudioFX::release, 0.01, 9000, "ms"},
    {"compressor", "makeup", &AudioFX::makeup, 0, 36, "dB"},
    {"limiter", "threshold", &AudioFX::threshold, -60, 0, "dB"},
    {"gate", "threshold", &AudioFX::threshold, -60, 0, "dB"},
    {"gate", "ratio", &AudioFX::ratio, 1, 9000, ""},
    {"deess", "amount", &AudioFX::amount, 0, 1, ""},
    {"denoise", "amount", &AudioFX::amount, 0, 1, ""},
    {"normalize", "target", &AudioFX::target, -70, -5, "LUFS"},
    {"reverb", "size", &AudioFX::size, 0, 1, ""},
    {"reverb", "mix", &AudioFX::mix, 0.02, 1, ""},
    {"delay", "mix", &AudioFX::mix, 0.02, 1, ""},
    {"delay", "ms", &AudioFX::ms, 1, 10000, "ms"},
};

// Written so that NaN is outside too.
bool within(double v, double lo, double hi) { return v >= lo && v <= hi; }

errs::Status checkOne(const AudioFX& fx) {
  if (!AudioFXKinds().contains(fx.kind))
    return fail(
        "no sound effect {}: eq, highpass, lowpass, compressor, limiter, gate, deess, reverb, "
        "delay, pitch, denoise or normalize",
        textfmt::Quote(fx.kind));
  // Unlike the numbers in the table, freq can't be left out: 0 falls below 10 and is refused.
  if ((fx.kind == "eq" || fx.kind == "highpass" || fx.kind == "lowpass") &&
      !within(fx.freq, 10, 22000))
    return fail("{} needs freq, 10 to 22000 Hz", fx.kind);
  if (fx.kind == "pitch" && !within(fx.semitones, -24, 24))
    return fail("pitch is -24 to 24 semitones");
  // Tested for every kind, even one that has no use for mix. Reverb and delay have a tighter row
  // as well, so a reverb mix of 0.001 passes here and is refused below.
  if (!within(fx.mix, 0, 1)) return fail("mix is 0 to 1");
  // The upper end is shut out, which within can't express; the negated form still refuses NaN.
  if (!(fx.feedback >= 0 && fx.feedback < 1)) return fail("feedback is 0 to under 1");
  for (const Bound& b : bounds) {
    const double v = fx.*b.field;
    // The test for 0 lets a left-out number through even where 0 is below the row's range, as with
    // eq q from 0.1.
    if (b.kind != fx.kind || v == 0 || within(v, b.lo, b.hi)) continue;
    return fail("{} {} is {} to {}{}{}", b.kind, b.key, textfmt::ShortNumber(b.lo),
                textfmt::ShortNumber(b.hi), b.unit.empty() ? "" : " ", b.unit);
  }
  return {};
}

// An entry whose key list is empty counts as no keys.
bool keyed(const Clip& c, std::string_view value) {
  const auto it = c.anim.find(std::string(value));
  return it != c.anim.end() && !it->second.empty();
}

}  // namespace

errs::Status checkAFX(std::span<const AudioFX> list) {
  for (const AudioFX& fx : list)
    if (errs::Status ok = checkOne(fx); !ok) return ok;
  return {};
}

bool SoundWorked(const Timeline& t) {
  for (const Track& tr : t.tracks)
    if (!tr.fx.empty() || tr.pan != 0) return true;
  for (const Clip& c : t.clips) {
    if (!c.afx.empty()) return true;
    for (const PluginFX& p : c.sound_plugins)
      if (!p.off) return true;
    if (c.pan != 0 || !c.route.empty()) return true;
    if (keyed(c, "gain") || keyed(c, "pan")) return true;
    const Track* tr = track(t, c.track);
    // Speed keys count only for a clip on an audio track that isn't frozen.
    if (tr != nullptr && tr->kind == "audio" && keyed(c, "speed") && !c.freeze) return true;
  }
  return false;
}

}  // namespace tulvo::engine
