/*
 * Wraps rippleShift: clips that another track's ripple already carried are excepted first, then
 * places before and after are compared to learn which clips this call carried.
 */
#include "internal/engine/edit/ripple.h"

#include <cstddef>
#include <vector>

namespace tulvo::engine {

void Ripple::shift(Timeline& t, std::string_view track, int64_t f, int64_t d) {
  IdSet except = except_;
  for (const auto& [id, led] : follows_)
    if (led != track) except.insert(id);
  std::vector<int64_t> before;
  before.reserve(t.clips.size());
  for (const Clip& c : t.clips) before.push_back(c.at);
  rippleShift(t, track, f, d, except, batch_);
  // rippleShift neither adds nor removes clips, so places line up.
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const Clip& c = t.clips[i];
    // try_emplace keeps an existing entry, so the first leader stands.
    if (c.at != before[i] && c.track != track) follows_.try_emplace(c.id, std::string(track));
  }
}

}  // namespace tulvo::engine
