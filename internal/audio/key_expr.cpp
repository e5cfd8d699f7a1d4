/*
 * Builds the expression from the inside out: the last value comes first, then each earlier segment
 * wraps what is there as its else branch, so FFmpeg tests the earliest time first.
 */
#include "internal/audio/key_expr.h"

#include <algorithm>
#include <cstddef>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::audio {

namespace {

constexpr size_t kMostKeys = 64;

std::vector<engine::Key> thinned(const std::vector<engine::Key>& keys) {
  if (keys.size() <= kMostKeys) return keys;
  const size_t n = keys.size();
  std::vector<engine::Key> out;
  out.reserve(kMostKeys + 1);
  // Stays short of the last key, which is added after: with 65 keys the highest index here is 63.
  for (size_t i = 0; i < kMostKeys; ++i) out.push_back(keys[n * i / kMostKeys]);
  out.push_back(keys.back());
  return out;
}

}  // namespace

std::string KeyExpr(const std::vector<engine::Key>& all, double fps, double startAt) {
  if (all.empty()) return "0";
  const std::vector<engine::Key> keys = thinned(all);
  auto at = [&](const engine::Key& k) { return (double(k.f) + startAt) / fps; };
  using textfmt::ShortNumber;

  std::string expr = ShortNumber(keys.back().v);
  // Starts at the last but one key; a single key skips the loop.
  for (size_t i = keys.size() - 1; i-- > 0;) {
    const engine::Key &a = keys[i], &b = keys[i + 1];
    // Two keys at one time must not divide by zero.
    const double span = std::max(at(b) - at(a), 0.00001);
    expr = fmt::format("if(lt(t,{:.5f}),{}+({})*(t-{:.5f})/{:.5f},{})", at(b), ShortNumber(a.v),
                       ShortNumber(b.v - a.v), at(a), span, expr);
  }
  return fmt::format("if(lt(t,{:.5f}),{},{})", at(keys.front()), ShortNumber(keys.front().v), expr);
}

}  // namespace tulvo::audio
