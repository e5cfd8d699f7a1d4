/*
 * Finds where a piece of music changes section and which bars it can jump between. barsOf reduces
 * each bar to a pitch-class profile and a level, like() scores two bars against each other, and
 * form() uses those scores for both searches. Sections are found first because each of them has
 * first call on a join that lands on it.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <set>

#include "internal/audio/listen.h"
#include "internal/audio/listen_parts.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {

namespace {

constexpr int kWin = 4096;
constexpr int kStep = 2048;
constexpr double kLowHz = 80, kHighHz = 4000;
// Fewer bars than this have no form.
constexpr size_t kFewestBars = 6;
constexpr double kNewSection = 0.72;
constexpr double kLevelJump = 4;  // dB
constexpr double kJoinLike = 0.8;
// A join that is not a whole number of four-bar phrases sounds less so.
constexpr double kOffPhrase = 0.03;
constexpr size_t kMostJoins = 20;

// A bar's pitch-class energy, unit length, and its mean level.
struct Bar {
  // The starting level of -100 dB is also what barsOf computes for silence, as 10 * log10(1e-10)
  // is -100.
  std::array<double, 12> chroma{};
  double db = -100;
};

// The pitch class (0 is A) of each bin from 80 Hz to 4 kHz; -1 outside.
const std::array<int, kWin / 2>& pitchClasses() {
  static const std::array<int, kWin / 2> classes = [] {
    std::array<int, kWin / 2> c;
    c.fill(-1);
    // Bin 0 is left out, as it has no pitch and its logarithm would be infinite.
    for (int j = 1; j < kWin / 2; ++j) {
      const double hz = double(j) * HearRate / kWin;
      if (hz < kLowHz || hz > kHighHz) continue;
      // Semitones from 440 Hz, rounded: 880 Hz is 12 and so class 0, while 262 Hz is -9 and
      // becomes 3. The second % 12 is needed because the remainder of a negative number is
      // negative in C++.
      const int64_t p = textfmt::Round(12 * std::log2(hz / 440));
      c[size_t(j)] = int((p % 12 + 12) % 12);
    }
    return c;
  }();
  return classes;
}

std::vector<Bar> barsOf(const std::vector<double>& x, const std::vector<int64_t>& downs,
                        double from, double fps) {
  static const std::vector<double> window = hann(kWin);
  const std::array<int, kWin / 2>& classes = pitchClasses();
  const int64_t len = int64_t(x.size());
  std::vector<std::complex<double>> buf(kWin);
  std::array<std::array<double, kWin / 2>, 2> power{};
  // n + 1 downbeats bound n bars, so downs must not be empty; form() makes sure of that.
  std::vector<Bar> bars(downs.size() - 1);
  for (size_t b = 0; b + 1 < downs.size(); ++b) {
    const int64_t a = sampleAt(downs[b], from, fps);
    const int64_t e = std::min(sampleAt(downs[b + 1], from, fps), len);
    double energy = 0;
    int64_t count = 0;
    Bar& bar = bars[b];
    // Windows are transformed two at a time.
    for (int64_t k = std::max<int64_t>(a, 0); k + kWin <= e; k += 2 * kStep) {
      // The second window may not fit any more; its half of the buffer is then zero and isn't
      // counted.
      const bool pair = k + kStep + kWin <= e;
      for (size_t i = 0; i < size_t(kWin); ++i) {
        const double v = x[size_t(k) + i], u = pair ? x[size_t(k + kStep) + i] : 0;
        energy += v * v + u * u;
        // Two real signals share one complex transform, one as the real and one as the imaginary
        // part, and splitPowers takes their spectra apart again.
        buf[i] = {v * window[i], u * window[i]};
      }
      // Windows overlap by half, so samples are counted twice here just as they are in energy, and
      // the mean stays a mean.
      count += pair ? 2 * kWin : kWin;
      fft(buf);
      splitPowers(buf, power[0].data(), power[1].data());
      for (size_t j = 1; j < size_t(kWin / 2); ++j)
        if (const int p = classes[j]; p >= 0)
          bar.chroma[size_t(p)] += power[0][j] + (pair ? power[1][j] : 0);
    }
    double length = 0;
    for (double c : bar.chroma) length += c * c;
    // At unit length, the dot product in like() compares the mix of pitches whatever the loudness.
    // A silent bar has length 0 and must not be divided by it.
    length = std::sqrt(length);
    if (length > 0)
      for (double& c : bar.chroma) c /= length;
    bar.db = 10 * std::log10(energy / double(std::max<int64_t>(count, 1)) + 1e-10);
  }
  return bars;
}

double like(const Bar& a, const Bar& b) {
  double dot = 0;
  for (size_t p = 0; p < 12; ++p) dot += a.chroma[p] * b.chroma[p];
  // Level counts for up to 0.3 and fades to nothing at 6 dB apart. Bars with the same chroma and 3
  // dB between them score 0.7 + 0.15 = 0.85.
  return 0.7 * dot + 0.3 * std::max(0.0, 1 - std::abs(a.db - b.db) / 6);
}

}  // namespace

Form form(const std::vector<double>& x, const std::vector<int64_t>& downs, double from,
          double fps) {
  Form out;
  if (downs.size() < kFewestBars + 1) return out;
  const std::vector<Bar> bars = barsOf(x, downs, from, fps);
  const size_t nb = bars.size();
  auto sim = [&](size_t i, size_t j) { return like(bars[i], bars[j]); };

  // The bounds keep b - 2 and b + 1 inside the bars.
  for (size_t b = 2; b + 2 <= nb; ++b) {
    // Compares the bars on either side of the line, the inner pair and the outer pair: 0.9 and 0.5
    // average 0.7, which is a new section. A jump in level of more than 4 dB is enough alone.
    const bool turns = (sim(b - 1, b) + sim(b - 2, b + 1)) / 2 < kNewSection ||
                       std::abs(bars[b].db - bars[b - 1].db) > kLevelJump;
    if (!turns) continue;
    // No two sections on neighbouring bars.
    if (!out.sections.empty() && out.sections.back() >= downs[b - 1]) continue;
    out.sections.push_back(downs[b]);
  }

  std::vector<Join> candidates;
  for (size_t i = 1; i < nb; ++i)
    for (size_t j = i + 2; j < nb; ++j) {
      // A jump from the start of bar i to the start of bar j is smooth when the two bars are alike
      // and the bars leading up to them are too. It skips at least two bars.
      double s = (sim(i, j) + sim(i - 1, j - 1)) / 2;
      // A skip of 5 bars at 0.82 drops to 0.79 and is out, while one of 4 or 8 bars stays in.
      if ((j - i) % 4 != 0) s -= kOffPhrase;
      if (s > kJoinLike)
        candidates.push_back({.from = downs[i],
                              .to = downs[j],
                              .skips_bars = int64_t(j - i),
                              .score = std::round(s * 1000) / 1000});
    }
  // Stable, so equal scores keep the order of the search: earliest start first, then the shortest
  // skip.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Join& a, const Join& b) { return a.score > b.score; });

  // Each section first gets its best join in; the rest fill up to the cap.
  std::set<int64_t> usedTo;
  std::vector<bool> taken(candidates.size());
  // The candidates are sorted, so the first one that lands on the section is its best. A section
  // that no candidate reaches gets no join.
  for (int64_t section : out.sections)
    for (size_t c = 0; c < candidates.size(); ++c)
      if (candidates[c].to == section && !usedTo.contains(section)) {
        out.joins.push_back(candidates[c]);
        usedTo.insert(section);
        taken[c] = true;
        break;
      }
  // No bar is the target of two joins. The result therefore has the section joins in time order
  // first and the others by falling score after them, so it is not sorted by score as a whole.
  for (size_t c = 0; c < candidates.size() && out.joins.size() < kMostJoins; ++c) {
    if (taken[c] || usedTo.contains(candidates[c].to)) continue;
    out.joins.push_back(candidates[c]);
    usedTo.insert(candidates[c].to);
  }
  return out;
}

}  // namespace tulvo::audio
