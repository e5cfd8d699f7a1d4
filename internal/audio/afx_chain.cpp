/*
 * Turns a list of sound effects into one FFmpeg filter string. AfxChain appends what one() returns
 * for each effect, and one() formats the simple kinds itself and hands the rest to helpers. Each
 * non-empty piece ends with a comma, so pieces join without a separator, and whoever uses the
 * string must add a filter after it or drop the last comma.
 */
#include "internal/audio/afx_chain.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "internal/audio/atempo.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {

namespace {

using textfmt::ShortNumber;

// A 0 that was set on purpose can't be told from an unset field: a reverb with mix 0 sounds at
// 0.3.
double orDefault(double v, double fallback) { return v == 0 ? fallback : v; }

// Decibels to an amplitude factor: 20 dB gives 10 and -40 dB gives 0.01.
double fromDB(double db) { return std::pow(10, db / 20); }

// Echo taps as aecho takes them: the delays in ms and their decays, each
// list joined with "|".
struct Taps {
  std::vector<std::string> delays, decays;
};

std::string echo(const Taps& taps) {
  // aecho refuses empty lists, so a delay without a tap is no filter.
  if (taps.delays.empty()) return "";
  return fmt::format("aecho=1:1:{}:{},", fmt::join(taps.delays, "|"), fmt::join(taps.decays, "|"));
}

std::string reverb(const engine::AudioFX& fx) {
  static constexpr std::array<double, 6> base = {31, 47, 71, 101, 149, 211};
  const double size = orDefault(fx.size, 0.5), mix = orDefault(fx.mix, 0.3);
  Taps taps;
  double fall = 1;
  for (double ms : base) {
    // At the default size of 0.5 the delays grow by 1.25, so 31 ms becomes 39. The first decay is
    // 0.3 * 0.75 = 0.225 and the next 0.72 of that, 0.162.
    taps.delays.push_back(fmt::format("{:.0f}", ms * (1.5 * size + 0.5)));
    taps.decays.push_back(fmt::format("{:.3f}", fall * mix * (0.5 * size + 0.5)));
    fall *= 0.72;
  }
  return echo(taps);
}

std::string delay(const engine::AudioFX& fx) {
  const double ms = orDefault(fx.ms, 250), feedback = fx.feedback;
  double level = orDefault(fx.mix, 0.4);
  Taps taps;
  // Stops after four echoes or once the level is down to 0.01. Mix 0.05 with feedback 0.3 gives
  // 0.05 and 0.015, and 0.0045 is left out. A negative mix gives no echo.
  for (int k = 1; k <= 4 && level > 0.01; ++k) {
    taps.delays.push_back(fmt::format("{:.0f}", k * ms));
    taps.decays.push_back(fmt::format("{:.3f}", level));
    if (feedback == 0) break;
    level *= feedback;
  }
  return echo(taps);
}

std::string limiter(const engine::AudioFX& fx) {
  // alimiter's limit goes no lower than -24 dB: lower thresholds raise the
  // sound first and lower it again after.
  const double t = orDefault(fx.threshold, -1), g = std::max(0.0, -24 - t);
  return fmt::format("volume={}dB,alimiter=limit={}:level=0,volume={}dB,", ShortNumber(g),
                     ShortNumber(fromDB(t + g)), ShortNumber(-g));
}

std::string pitch(const engine::AudioFX& fx) {
  // Relabelling the sample rate shifts pitch and speed together, and Atempo then undoes the speed.
  // Three semitones down gives p = 0.841, a rate of 40363 and a tempo of 1.189. The sum takes the
  // input to be at 48 kHz. Atempo's text brings its own leading comma.
  const double p = std::pow(2, fx.semitones / 12);
  return fmt::format("asetrate={:.3f},aresample=48000{},", 48000 * p, Atempo(1 / p));
}

std::string one(const engine::AudioFX& fx) {
  const std::string& k = fx.kind;
  if (k == "eq")
    return fmt::format("equalizer=f={}:t=q:w={}:g={},", ShortNumber(fx.freq),
                       ShortNumber(orDefault(fx.q, 1)), ShortNumber(fx.gain));
  if (k == "highpass") return fmt::format("highpass=f={},", ShortNumber(fx.freq));
  if (k == "lowpass") return fmt::format("lowpass=f={},", ShortNumber(fx.freq));
  // The threshold is written in dB, but makeup is a plain factor here and is held at 1 or more, so
  // a negative makeup has no effect.
  if (k == "compressor")
    return fmt::format("acompressor=threshold={}dB:ratio={}:attack={}:release={}:makeup={},",
                       ShortNumber(orDefault(fx.threshold, -18)),
                       ShortNumber(orDefault(fx.ratio, 3)), ShortNumber(orDefault(fx.attack, 10)),
                       ShortNumber(orDefault(fx.release, 120)),
                       ShortNumber(std::max(1.0, fromDB(fx.makeup))));
  if (k == "limiter") return limiter(fx);
  if (k == "gate")
    return fmt::format("agate=threshold={}:ratio={},",
                       ShortNumber(fromDB(orDefault(fx.threshold, -40))),
                       ShortNumber(orDefault(fx.ratio, 4)));
  if (k == "deess") return fmt::format("deesser=i={},", ShortNumber(orDefault(fx.amount, 0.5)));
  // Amounts from 0 to 1 run from 6 to 36 dB of reduction; 0.2 gives 12.
  if (k == "denoise")
    return fmt::format("afftdn=nr={},", ShortNumber(orDefault(fx.amount, 0.5) * 30 + 6));
  // loudnorm can put out 192 kHz, so the sound is brought back to 48 kHz for the filters that
  // follow.
  if (k == "normalize")
    return fmt::format("loudnorm=I={}:TP=-1:LRA=11,aresample=48000,",
                       ShortNumber(orDefault(fx.target, -16)));
  if (k == "pitch") return pitch(fx);
  if (k == "reverb") return reverb(fx);
  if (k == "delay") return delay(fx);
  return "";
}

}  // namespace

std::string AfxChain(const std::vector<engine::AudioFX>& list) {
  std::string out;
  for (const engine::AudioFX& fx : list) out += one(fx);
  return out;
}

}  // namespace tulvo::audio
