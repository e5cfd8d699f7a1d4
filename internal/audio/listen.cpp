#include "internal/audio/listen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "internal/audio/listen_parts.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {

namespace {

constexpr int kHop = 512;
constexpr int kBins = HearWin / 2;
// An onset that raises a frame's flux is heard in the frame's newest hop,
// the part of its window the frame before did not hold: a frame stands for
// the middle of that hop as the falling half of the window weighs it, this
// many samples after the frame's start.
constexpr double kHeardAfter = kHop * (1.5 - 2 / (std::numbers::pi * std::numbers::pi));
// The onset strength is the flux above its mean over this many frames
// either side (about half a second).
constexpr int64_t kMeanReach = 21;
// A hit is the strongest frame this many frames either side.
constexpr int64_t kPeakReach = 4;
constexpr double kHitShare = 0.15;
constexpr size_t kMostHits = 80;
// Onset strength under this is a held sound wavering from frame to frame
// (a steady chord's bins rise and fall by less), not an onset.
constexpr double kLeastOnset = 25;
// Beat periods between these lags, about 190 down to 70 beats a minute.
constexpr int64_t kShortestLag = 13, kLongestLag = 37;
constexpr double kLikedBpm = 120;
// A beat's onsets repeat a period on more than chance would have them: by
// this many standard errors of the correlation.
constexpr double kRepeatErrors = 4;
constexpr int64_t kBeatReach = 2;
constexpr double kAttackShare = 0.1;
constexpr int64_t kBeatBody = 1102;  // the first 50 ms after a beat
constexpr int64_t kBlock = HearRate / 2;
constexpr double kQuietDb = -40;

double tenths(double v) { return std::round(v * 10) / 10; }
double hundredths(double v) { return std::round(v * 100) / 100; }

// Frames count from the source's start.
int64_t frameAt(double seconds, double fps) { return textfmt::Round(seconds * fps); }

// The spectral flux of each frame: how much louder its bins got than the
// frame before's, on a log scale. Frames are transformed two at a time.
std::vector<double> flux(const std::vector<double>& x, int64_t n) {
  static const std::vector<double> window = hann(HearWin);
  std::vector<std::complex<double>> buf(HearWin);
  std::array<double, kBins> before{};
  std::array<std::array<double, kBins>, 2> power{};
  std::vector<double> env(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; k += 2) {
    const double* frame = x.data() + k * kHop;
    const bool pair = k + 1 < n;
    for (size_t i = 0; i < size_t(HearWin); ++i)
      buf[i] = {frame[i] * window[i], pair ? frame[i + kHop] * window[i] : 0};
    fft(buf);
    splitPowers(buf, power[0].data(), power[1].data());
    for (int64_t f = k; f < std::min(k + 2, n); ++f) {
      double rise = 0;
      for (size_t b = 1; b < size_t(kBins); ++b) {
        const double m = std::log1p(100 * std::sqrt(power[size_t(f - k)][b]));
        if (m > before[b]) rise += m - before[b];
        before[b] = m;
      }
      env[size_t(f)] = f == 0 ? 0 : rise;
    }
  }
  return env;
}

// The flux above its local mean.
std::vector<double> onsetStrength(const std::vector<double>& env) {
  const int64_t n = int64_t(env.size());
  std::vector<double> odf(env.size());
  for (int64_t k = 0; k < n; ++k) {
    const int64_t lo = std::max<int64_t>(0, k - kMeanReach), hi = std::min(k + kMeanReach, n - 1);
    double sum = 0;
    for (int64_t j = lo; j <= hi; ++j) sum += env[size_t(j)];
    odf[size_t(k)] = std::max(0.0, env[size_t(k)] - sum / double(hi - lo + 1));
  }
  return odf;
}

// The frames that are the strongest around them (the earliest of equals),
// at most the strongest kMostHits of them, in order.
std::vector<int64_t> peaks(const std::vector<double>& odf, double top) {
  const int64_t n = int64_t(odf.size());
  std::vector<int64_t> found;
  for (int64_t k = 1; k + 1 < n; ++k) {
    const double v = odf[size_t(k)];
    if (v < kHitShare * top) continue;
    const int64_t lo = std::max<int64_t>(0, k - kPeakReach), hi = std::min(k + kPeakReach, n - 1);
    bool peak = true;
    for (int64_t j = lo; j <= hi && peak; ++j)
      peak = !(odf[size_t(j)] > v || (j < k && odf[size_t(j)] == v));
    if (peak) found.push_back(k);
  }
  if (found.size() > kMostHits) {
    std::stable_sort(found.begin(), found.end(),
                     [&](int64_t a, int64_t b) { return odf[size_t(a)] > odf[size_t(b)]; });
    found.resize(kMostHits);
    std::sort(found.begin(), found.end());
  }
  return found;
}

// The beat's period in frames, 0 for none: the pair of neighbouring lags
// whose autocorrelation, leaning towards 120 beats a minute, is highest,
// taken as the lag between them. A period between two whole-hop lags puts
// its onsets' pairs on either, so a single lag would favour whole ones.
double beatPeriod(const std::vector<double>& odf) {
  const int64_t n = int64_t(odf.size());
  std::array<double, kLongestLag + 1> ac{};
  for (int64_t lag = kShortestLag; lag <= kLongestLag && lag < n / 2; ++lag)
    for (int64_t j = 0; j + lag < n; ++j) ac[size_t(lag)] += odf[size_t(j)] * odf[size_t(j + lag)];
  int64_t best = 0;
  double bestScore = 0;
  for (int64_t lag = kShortestLag; lag < kLongestLag; ++lag) {
    const double bpm = 60 / ((double(lag) + 0.5) * kHop / HearRate);
    const double lean = std::log2(bpm / kLikedBpm);
    const double score = (ac[size_t(lag)] + ac[size_t(lag + 1)]) * std::exp(-0.5 * lean * lean);
    if (score > bestScore) {
      best = lag;
      bestScore = score;
    }
  }
  return best == 0 ? 0 : double(best) + 0.5;
}

// Whether the onset strength comes again a period later: its correlation
// with itself there, over the two lags either side of the period, clearly
// above what unrelated frames give. A steady noise has onsets at random.
bool repeats(const std::vector<double>& odf, double period) {
  const int64_t n = int64_t(odf.size()), lag = int64_t(period);
  const int64_t pairs = n - lag - 1;
  if (pairs < 2) return false;
  double sumA = 0, sumB = 0;
  for (int64_t j = 0; j < pairs; ++j) {
    sumA += odf[size_t(j)];
    sumB += odf[size_t(j + lag)] + odf[size_t(j + lag + 1)];
  }
  const double meanA = sumA / double(pairs), meanB = sumB / double(pairs);
  double ab = 0, aa = 0, bb = 0;
  for (int64_t j = 0; j < pairs; ++j) {
    const double a = odf[size_t(j)] - meanA;
    const double b = odf[size_t(j + lag)] + odf[size_t(j + lag + 1)] - meanB;
    ab += a * b;
    aa += a * a;
    bb += b * b;
  }
  if (aa <= 0 || bb <= 0) return false;
  return ab / std::sqrt(aa * bb) > kRepeatErrors / std::sqrt(double(pairs));
}

int64_t nearest(double frame) { return int64_t(std::lround(frame)); }

// The offset of the period's grid that lands on the most onset strength.
int64_t beatPhase(const std::vector<double>& odf, double period) {
  const int64_t n = int64_t(odf.size());
  int64_t phase = 0;
  double most = -1;
  for (int64_t p = 0; double(p) < period; ++p) {
    double sum = 0;
    for (int64_t i = 0, t = p; t < n; t = p + nearest(double(++i) * period)) sum += odf[size_t(t)];
    if (sum > most) {
      phase = p;
      most = sum;
    }
  }
  return phase;
}

// The grid point moved up the onset strength to its nearest top.
int64_t climb(const std::vector<double>& odf, int64_t t) {
  const int64_t n = int64_t(odf.size());
  int64_t k = t;
  for (int64_t j = std::max<int64_t>(0, t - kBeatReach); j <= std::min(k + kBeatReach, n - 1); ++j)
    if (odf[size_t(j)] > odf[size_t(k)]) k = j;
  return k;
}

// The beats' frames. The period's best grid finds the strongest onset on
// it; from there each beat is looked for a period before and after the one
// found, so that the grid stays on the music.
std::vector<int64_t> beatFrames(const std::vector<double>& odf, double period) {
  const int64_t n = int64_t(odf.size());
  const int64_t phase = beatPhase(odf, period);
  int64_t anchor = climb(odf, phase);
  for (int64_t i = 1, t = phase + nearest(period); t < n; t = phase + nearest(double(++i) * period))
    if (const int64_t k = climb(odf, t); odf[size_t(k)] > odf[size_t(anchor)]) anchor = k;
  std::vector<int64_t> beats;
  for (int64_t t = anchor - nearest(period); t >= 0;) {
    const int64_t k = climb(odf, t);
    if (k >= (beats.empty() ? anchor : beats.back())) break;
    beats.push_back(k);
    t = k - nearest(period);
  }
  std::reverse(beats.begin(), beats.end());
  beats.push_back(anchor);
  for (int64_t t = anchor + nearest(period); t < n; t = beats.back() + nearest(period))
    beats.push_back(climb(odf, t));
  return beats;
}

// The period the attacked beats keep, in frames: the slope of the line
// through them by their place in the grid, finer than a hop as it is
// measured over many beats. With fewer than two, the period searched.
double keptPeriod(const std::vector<int64_t>& beats, const std::vector<bool>& attacked,
                  double period) {
  double count = 0, sumI = 0, sumK = 0;
  for (size_t i = 0; i < beats.size(); ++i)
    if (attacked[i]) {
      ++count;
      sumI += double(i);
      sumK += double(beats[i]);
    }
  if (count < 2) return period;
  double ik = 0, ii = 0;
  for (size_t i = 0; i < beats.size(); ++i)
    if (attacked[i]) {
      const double di = double(i) - sumI / count;
      ik += di * (double(beats[i]) - sumK / count);
      ii += di * di;
    }
  return ik / ii;
}

// Which of the beats (frame numbers) are downbeats: those of the one of
// four phases whose beats start loudest.
size_t downPhase(const std::vector<double>& x, const std::vector<int64_t>& beats) {
  const int64_t len = int64_t(x.size());
  std::array<double, 4> loud{};
  for (size_t i = 0; i < beats.size(); ++i) {
    const int64_t a = beats[i] * kHop;
    double energy = 0;
    for (int64_t s = a; s < std::min(a + kBeatBody, len); ++s)
      energy += x[size_t(s)] * x[size_t(s)];
    loud[i % 4] += energy;
  }
  return size_t(std::max_element(loud.begin(), loud.end()) - loud.begin());
}

// The level of each half second, and the stretches below -40 dB.
void loudness(const std::vector<double>& x, Hearing& h) {
  const int64_t len = int64_t(x.size());
  // Whether a quiet stretch is under way, and where it began: a flag and a
  // frame, as GCC's optimiser warns of an optional here as maybe unset.
  bool open = false;
  int64_t openAt = 0;
  for (int64_t o = 0; kBlock * o < len; ++o) {
    const int64_t lo = kBlock * o, hi = std::min(kBlock * (o + 1), len);
    double sum = 0;
    for (int64_t s = lo; s < hi; ++s) sum += x[size_t(s)] * x[size_t(s)];
    const double db = tenths(10 * std::log10(sum / double(hi - lo) + 1e-10));
    h.loudness_db.push_back(db);
    const int64_t at = frameAt(double(o) * 0.5 + h.from_s, h.fps);
    if (db < kQuietDb && !open) {
      open = true;
      openAt = at;
    } else if (db >= kQuietDb && open) {
      h.quiet.push_back({openAt, at});
      open = false;
    }
  }
  if (open) h.quiet.push_back({openAt, frameAt(h.to_s, h.fps)});
}

}  // namespace

std::vector<double> hann(int size) {
  std::vector<double> w(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i)
    w[size_t(i)] = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / size);
  return w;
}

void splitPowers(const std::vector<std::complex<double>>& z, double* a, double* b) {
  const size_t n = z.size();
  for (size_t j = 1; j < n / 2; ++j) {
    const std::complex<double> mirror = std::conj(z[n - j]);
    a[j] = std::norm(z[j] + mirror) / 4;
    b[j] = std::norm(z[j] - mirror) / 4;
  }
}

int64_t sampleAt(int64_t frame, double from, double fps) {
  return int64_t((double(frame) / fps - from) * HearRate);
}

Hearing Listen(const std::vector<double>& x, double from, double fps) {
  Hearing h;
  h.fps = fps;
  h.from_s = from;
  h.to_s = from + double(x.size()) / HearRate;
  h.note = HearingNote(fps);
  auto frameOf = [&](int64_t k) {
    return frameAt((double(k * kHop) + kHeardAfter) / HearRate + from, fps);
  };

  const int64_t n = std::max<int64_t>(0, (int64_t(x.size()) - HearWin) / kHop);
  const std::vector<double> odf = onsetStrength(flux(x, n));
  const double top = odf.empty() ? 0 : *std::max_element(odf.begin(), odf.end());
  // A steady sound, a held tone or a hum, has neither hits nor a tempo.
  if (top >= kLeastOnset) {
    if (const std::vector<int64_t> found = peaks(odf, top); !found.empty()) {
      h.hits.emplace();
      for (int64_t k : found) h.hits->push_back({frameOf(k), hundredths(odf[size_t(k)] / top)});
    }

    if (const double searched = beatPeriod(odf); searched > 0 && repeats(odf, searched)) {
      const std::vector<int64_t> beats = beatFrames(odf, searched);
      std::vector<bool> attacked;
      int attacks = 0;
      for (int64_t k : beats) {
        h.beats.push_back(frameOf(k));
        attacked.push_back(odf[size_t(k)] > kAttackShare * top);
        attacks += attacked.back();
      }
      const double period = keptPeriod(beats, attacked, searched) * kHop / HearRate;
      h.bpm = tenths(60 / period);
      h.beat_frames = hundredths(period * fps);
      h.tempo_sure = hundredths(double(attacks) / double(std::max<size_t>(h.beats.size(), 1)));
      for (size_t i = downPhase(x, beats); i < beats.size(); i += 4) h.bars.push_back(h.beats[i]);
      Form f = form(x, h.bars, from, fps);
      h.sections = std::move(f.sections);
      h.joins = std::move(f.joins);
    }
  }

  loudness(x, h);
  return h;
}

}  // namespace tulvo::audio
