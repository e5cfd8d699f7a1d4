/*
 * Both effects blend a clip's kept picture into the current frame and keep the result for the next
 * one, under separate keys so one clip can have both.
 */
#include "internal/server/picture/trails.h"

#include <algorithm>

#include "internal/text/parallel.h"

namespace tulvo::picture {

std::string trailKey(const engine::Clip& c) { return c.id + "~trail"; }

void echo(Trails& trails, text::Pic& buf, const engine::Clip& c, int64_t f, double v) {
  if (v <= 0) return;
  Trail& kept = trails.try_emplace(c.id, Trail{{f, {}}}).first->second;
  kept.frame = f;
  kept.gpu = false;
  // A new entry has no picture, so a first frame lands here as well as a changed size; either is
  // kept undimmed.
  if (kept.pic.W != buf.W || kept.pic.H != buf.H || kept.pic.P.size() != buf.P.size()) {
    kept.pic = buf;
    return;
  }
  // An amount of 0.5 gives 0.705, and 1 or more gives 0.91.
  const float fade = float(0.5 + 0.41 * std::min(v, 1.0));
  float* b = buf.P.data();
  float* k = kept.pic.P.data();
  text::Parallel(int(buf.P.size() / 4), [&](int lo, int hi) {
    for (size_t i = size_t(lo) * 4; i < size_t(hi) * 4; ++i)
      k[i] = b[i] = std::max(b[i], k[i] * fade);
  });
}

void trail(Trails& trails, text::Pic& buf, const engine::Clip& c, const engine::Effect& e,
           int64_t f, double v) {
  if (v <= 0) return;
  const std::string key = trailKey(c);
  auto it = trails.find(key);
  if (it != trails.end() && !it->second.pic.P.empty() && f == it->second.frame + 1) {
    render::TrailStep(buf, it->second, e, v);
    it->second.frame = f;
    return;
  }
  trails[key] = Trail{{f, buf}};
}

}  // namespace tulvo::picture
