/*
 * Gathers ranges in two passes over neighbouring words, pauses and then fillers, before sorting,
 * merging and reversing them. Words must come in time order, as only neighbours are compared.
 */
#include "internal/engine/eval/gaps.h"

#include <algorithm>

namespace tulvo::engine {

std::vector<CutRange> Gaps(const std::vector<SaidWord>& words, int64_t pause, int64_t keep,
                           bool fillers) {
  keep = std::max<int64_t>(keep, 0);
  const int64_t half = keep / 2;
  std::vector<bool> filler(words.size(), false);
  if (fillers)
    for (size_t i = 0; i < words.size(); ++i) filler[i] = IsFiller(words[i].text);

  std::vector<CutRange> ranges;
  for (size_t i = 1; i < words.size(); ++i) {
    const SaidWord& a = words[i - 1];
    const SaidWord& b = words[i];
    if (filler[i - 1] || filler[i] || a.clip != b.clip) continue;
    // For words ending at 100 and starting at 130 with keep 5, half is 2 and the range is 102 to
    // 127, leaving 2 and 3 frames.
    if (b.at - a.end > pause) ranges.push_back({a.end + half, b.at - (keep - half)});
  }
  for (size_t j = 0; j < words.size(); ++j) {
    if (!filler[j]) continue;
    const SaidWord& w = words[j];
    CutRange r{w.at, w.end};
    if (j + 1 < words.size() && words[j + 1].clip == w.clip)
      r.to = std::max(r.to, words[j + 1].at - half);
    if (j > 0 && words[j - 1].clip == w.clip)
      r.from = std::min(r.from, std::max(words[j - 1].end + half, w.at - pause));
    ranges.push_back(r);
  }

  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const CutRange& a, const CutRange& b) { return a.from < b.from; });
  std::vector<CutRange> merged;
  for (const CutRange& r : ranges) {
    // A keep longer than the pause turns its range around; it is dropped before it can join a
    // neighbour.
    if (r.from >= r.to) continue;
    if (!merged.empty() && r.from <= merged.back().to)
      merged.back().to = std::max(merged.back().to, r.to);
    else
      merged.push_back(r);
  }
  std::reverse(merged.begin(), merged.end());
  return merged;
}

}  // namespace tulvo::engine
