/*
 * Finds the shot changes of a film in two passes over its frames. Steps that stand out become hard
 * candidates, and the clearest of them bound the search for blends. Blends are settled first; the
 * remaining hard candidates are then judged against them and against the last accepted cut. The
 * measures used here compare frames by step, colour content and position between two pictures.
 */
#include "internal/reference/join_finder.h"

#include <algorithm>
#include <cmath>

#include "internal/textfmt/textfmt.h"

namespace tulvo::reference {

namespace {

// The half-widths in seconds tried, narrowest first, when measuring a blend.
constexpr double kSoftWindows[] = {0.17, 0.25, 0.375, 0.55, 0.8, 1.2, 1.7};

// The list must be sorted; the clean cuts are, since hardCuts walks the frames in order.
bool has(const std::vector<int64_t>& list, int64_t v) {
  return std::binary_search(list.begin(), list.end(), v);
}

}  // namespace

std::vector<int64_t> joinFinder::hardCuts() const {
  std::vector<int64_t> out;
  std::vector<double> near;
  for (int64_t i = 1; i < n(); ++i) {
    const double d = step(i);
    if (d < level) continue;
    near.clear();
    for (int64_t j = std::max<int64_t>(i - 12, 1); j < std::min(i + 13, n()); ++j)
      if (j != i) near.push_back(step(j));
    // A cut must be three times the median step of up to 12 frames on either side, so steady fast
    // motion does not count. Without neighbours the median is 0 and the level alone decides.
    if (d >= 3 * medianOf(near)) out.push_back(i);
  }
  return out;
}

std::vector<int64_t> joinFinder::softCentres(const std::vector<int64_t>& clean) const {
  // A quarter of a second, 6 frames at 24 a second, but at least 2.
  const int64_t w = std::max<int64_t>(2, textfmt::Round(own / 4));
  std::vector<double> far(size_t(std::max<int64_t>(n(), 0)), 0);
  for (int64_t i = w; i < n() - w; ++i) far[i] = apart(i - w, i + w);
  std::vector<int64_t> out;
  for (int64_t i = w; i < n() - w; ++i) {
    if (far[i] < level / 2) continue;
    // Clean cuts are sorted: the first one after i - w decides.
    auto c = std::upper_bound(clean.begin(), clean.end(), i - w);
    // With a clean cut in this range the two compared frames lie in different shots, and the cut
    // would pass for a blend.
    if (c != clean.end() && *c <= i + w) continue;
    bool peak = true;
    for (int64_t k = std::max(i - w, w); k <= std::min(i + w, n() - w - 1) && peak; ++k)
      peak = !(far[k] > far[i] || (far[k] == far[i] && k < i));
    if (peak) out.push_back(i);
  }
  return out;
}

// Places each frame of the window on the way from picture lo to picture hi, 0 to 1, and smooths
// that with a median of five. From the first frame at 0.5 or more it walks back to 0.1 and forward
// to 0.9 for the ends. a and b are set only on success.
bool joinFinder::spanIn(int64_t c, int64_t w, int64_t lo, int64_t hi, int64_t& a,
                        int64_t& b) const {
  hi = std::min(hi, c + w);
  lo = std::max(lo, c - w);
  const int64_t s = hi - lo;
  if (s <= 3) return false;
  std::vector<double> raw(size_t(s + 1)), smooth(size_t(s + 1));
  for (int64_t k = 0; k <= s; ++k) raw[k] = along(lo, hi, lo + k);
  for (int64_t k = 0; k <= s; ++k)
    smooth[k] =
        medianOf({raw.begin() + std::max<int64_t>(k - 2, 0), raw.begin() + std::min(k + 3, s + 1)});
  int64_t j = 0;
  while (j <= s && smooth[j] < 0.5) ++j;
  if (j > s || j == 0) return false;
  int64_t ka = j - 1;
  while (ka >= 0 && smooth[ka] > 0.1) --ka;
  int64_t kb = j;
  while (kb <= s && smooth[kb] < 0.9) ++kb;
  if (ka < 0 || kb > s) return false;
  // Still frames must remain on both sides, or the blend may reach beyond the window. A window of
  // 26 steps needs 3.
  const int64_t edge = std::max<int64_t>(2, s / 8);
  if (ka < edge || kb > s - edge) return false;
  a = lo + ka;
  b = lo + kb;
  return true;
}

// Widens the window until two successive widths find the same ends to within 2 frames, then takes
// the outer ends of both. A width that finds nothing breaks the succession.
bool joinFinder::softSpan(int64_t c, const std::vector<int64_t>& clean, int64_t& a,
                          int64_t& b) const {
  // A blend never crosses a clean cut.
  auto after = std::upper_bound(clean.begin(), clean.end(), c);
  const int64_t lo = after == clean.begin() ? 0 : *std::prev(after);
  const int64_t hi = after == clean.end() ? n() - 1 : *after - 1;
  const int64_t longest = textfmt::Round(2.5 * own);
  bool before = false, settled = false;
  int64_t pa = 0, pb = 0;
  for (double half : kSoftWindows) {
    const int64_t w = std::max<int64_t>(4, textfmt::Round(half * own));
    int64_t wa = 0, wb = 0;
    const bool found = spanIn(c, w, lo, hi, wa, wb);
    if (found && before && std::abs(wa - pa) <= 2 && std::abs(wb - pb) <= 2) {
      a = std::min(wa, pa);
      b = std::max(wb, pb);
      settled = true;
      break;
    }
    before = found;
    pa = wa;
    pb = wb;
  }
  if (!settled || b - a <= 3 || b - a > longest) return false;
  // A fade through black is not a blend of two shots.
  if (frames[a].luma < 0.045 || frames[b].luma < 0.045) return false;
  // The ends must be different pictures, and the frames between them must look like mixes of the
  // two.
  return apart(a, b) >= level && alike(a, b) < 0.6 && unlike(a, b) <= 0.25;
}

bool joinFinder::reallyACut(int64_t i, int64_t shotStart) const {
  if (comesBack(i)) return false;
  int still = 0;
  for (int k = 0; k < kLookBytes; k += 3) {
    int sum = 0;
    for (int ch = 0; ch < 3; ++ch)
      sum += std::abs(int(looks[i].rgb[k + ch]) - int(looks[i - 1].rgb[k + ch]));
    if (sum <= 9) ++still;
  }
  // Most of the picture held still: a caption or a small move, not a new shot.
  if (still >= 0.7 * (kLookW * kLookH)) return false;
  if (alike(i - 1, i) >= 0.6) return false;
  if (standsAlone(i)) return true;
  // Among other large steps a single one proves little, so the colours are compared over a few
  // frames, without reaching back before the shot's start.
  const int64_t s = std::max(shotStart, i - 3), e = std::min(i + 2, n() - 1);
  return content(s, e) >= level;
}

// The order matters: clean cuts limit the blends, and accepted blends swallow the hard candidates
// inside them.
std::vector<refJoin> joinFinder::joins() const {
  const std::vector<int64_t> hard = hardCuts();
  std::vector<int64_t> clean;
  for (int64_t c : hard)
    if (standsAlone(c) && !comesBack(c) && jumps(c)) clean.push_back(c);

  std::vector<refJoin> out;
  std::vector<int64_t> candidates = softCentres(clean);
  // Hard candidates are tried as centres too, after the soft ones, since a blend can also show as
  // a large step.
  candidates.insert(candidates.end(), hard.begin(), hard.end());
  for (int64_t c : candidates) {
    if (has(clean, c)) continue;
    if (std::any_of(out.begin(), out.end(),
                    [&](const refJoin& j) { return j.from - 1 <= c && c <= j.to + 1; }))
      continue;
    int64_t a = 0, b = 0;
    if (!softSpan(c, clean, a, b)) continue;
    if (std::any_of(out.begin(), out.end(),
                    [&](const refJoin& j) { return a < j.to && j.from < b; }))
      continue;
    // a and b are the last and first clean frames around the blend: 19 and 26 give from 20, to 25
    // and at 23.
    out.push_back({(a + b + 1) / 2, a + 1, b - 1, true});
  }

  // Counted before cuts are appended, so the loop below checks blends only.
  const size_t soft = out.size();
  // Far enough back that a cut at frame 1 is not taken for one too close to a previous cut.
  int64_t last = -4;
  for (int64_t c : hard) {
    int64_t before = 0;
    bool inside = false;
    for (size_t k = 0; k < soft; ++k) {
      inside = inside || (out[k].from <= c && c <= out[k].to + 1);
      if (out[k].to < c) before = std::max(before, out[k].to + 1);
    }
    if (inside || c - last <= 3) continue;
    if (!reallyACut(c, std::max({before, last, int64_t(0)}))) continue;
    out.push_back({c, c, c, false});
    last = c;
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const refJoin& x, const refJoin& y) { return x.at < y.at; });
  return out;
}

std::vector<refJoin> findJoins(const std::vector<refFrame>& frames,
                               const std::vector<refLook>& looks, double own, double level) {
  // The members are level, then own, the reverse of the parameters.
  return joinFinder{frames, looks, level, own}.joins();
}

double changeAcross(const std::vector<refLook>& looks, const refJoin& join) {
  // Also keeps the clamps below valid, as last would be -1.
  if (looks.empty()) return 0;
  const std::vector<refFrame> none;
  const int64_t last = int64_t(looks.size()) - 1;
  // apart reads only the looks, so an empty frame list will do here; step would not work on it.
  return joinFinder{none, looks}.apart(std::clamp<int64_t>(join.from - 1, 0, last),
                                       std::clamp<int64_t>(join.to + 1, 0, last));
}

}  // namespace tulvo::reference
