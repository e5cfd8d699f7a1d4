#include "internal/engine/registry/clip_reorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/registry/registry.h"

namespace tulvo::registry {

namespace {

using engine::Clip;

engine::Op moveTo(const std::string& id, int64_t at) {
  engine::Op m;
  m.op = "move";
  m.clip = id;
  m.at = at;
  return m;
}

// Where the clip's move group (the clip and every clip linked to it) lies,
// relative to the clip's start. A move shifts the whole group by one
// offset, so this holds wherever the group is moved.
struct Reach {
  int64_t lo = 0;  // 0 or below: a partner may start earlier
  int64_t hi = 0;  // the clip's len or more: a partner may end later
};

Reach groupReach(const engine::Timeline& t, const Clip& c) {
  Reach s{0, c.len};
  for (size_t i : engine::linkedPlaces(t, c.link)) {
    const Clip& o = t.clips[i];
    s.lo = std::min(s.lo, o.at - c.at);
    s.hi = std::max(s.hi, engine::End(o) - c.at);
  }
  return s;
}

// The track's clips sorted stably by start.
std::vector<const Clip*> trackOrder(const engine::Timeline& t, const std::string& track) {
  std::vector<const Clip*> order;
  for (const Clip& c : t.clips)
    if (c.track == track) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(),
                   [](const Clip* a, const Clip* b) { return a->at < b->at; });
  return order;
}

// The new start of each clip of the order that changes place.
std::vector<std::optional<int64_t>> newStarts(const std::vector<const Clip*>& order,
                                              std::size_t from, std::size_t to) {
  std::vector<std::optional<int64_t>> starts(order.size());
  const int64_t len = order[from]->len;
  if (to < from) {
    starts[from] = order[to]->at;
    for (std::size_t i = to; i < from; ++i) starts[i] = order[i]->at + len;
  } else {
    starts[from] = engine::End(*order[to]) - len;
    for (std::size_t i = from + 1; i <= to; ++i) starts[i] = order[i]->at - len;
  }
  return starts;
}

// The dissolves belong to the places of the order: each clip takes the one
// of the clip that stood at its new place, where it still touches the clip
// before it and the handles allow it.
std::vector<engine::Op> placeDissolves(const engine::Timeline& t, const engine::Sources& sources,
                                       const std::vector<const Clip*>& order,
                                       const std::vector<std::optional<int64_t>>& starts) {
  std::vector<Clip> placed;
  for (std::size_t i = 0; i < order.size(); ++i) {
    Clip& c = placed.emplace_back(*order[i]);
    if (starts[i]) c.at = *starts[i];
  }
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Clip& a, const Clip& b) { return a.at < b.at; });
  std::vector<engine::Op> sets;
  for (std::size_t p = 0; p < placed.size(); ++p) {
    int64_t want = 0;
    if (p > 0 && placed[p].at == engine::End(placed[p - 1])) want = order[p]->dissolve;
    if (want > 0) {
      Clip into = placed[p];
      into.dissolve = want;
      const engine::Overlap o = engine::OverlapIn(t, sources, &placed[p - 1], into);
      if (o.before + o.after < want) want = 0;
    }
    if (want == placed[p].dissolve) continue;
    engine::Op set;
    set.op = "set";
    set.clip = placed[p].id;
    set.dissolve = want;
    sets.push_back(std::move(set));
  }
  return sets;
}

}  // namespace

Lowered reorder(const engine::Timeline& t, const engine::Sources& sources, const Args& args) {
  auto found = clipOf(t, args);
  if (!found) return found.error();
  const Clip* named = *found;

  const std::vector<const Clip*> order = trackOrder(t, named->track);
  const auto from =
      static_cast<std::size_t>(std::find(order.begin(), order.end(), named) - order.begin());
  // Past the last is the last.
  const double last = static_cast<double>(order.size() - 1);
  const auto to =
      static_cast<std::size_t>(std::clamp(std::trunc(numOf(arg(args, "index"))), 0.0, last));
  if (to == from) return std::vector<engine::Op>{};

  const auto starts = newStarts(order, from, to);

  // Parked past the end of everything, one frame apart, each group by its
  // own reach: a partner that starts earlier or ends later than its clip
  // then lands on free frames too, since a move clears where it lands.
  // With the parked clips gone from the track, each placing lands on free
  // frames of it.
  std::vector<engine::Op> ops;
  std::vector<engine::Op> placings;
  int64_t freeFrom = engine::Length(t) + 1;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (!starts[i]) continue;
    const Reach reach = groupReach(t, *order[i]);
    const int64_t park = freeFrom - reach.lo;
    ops.push_back(moveTo(order[i]->id, park));
    freeFrom = park + reach.hi + 1;
    placings.push_back(moveTo(order[i]->id, *starts[i]));
  }
  ops.insert(ops.end(), placings.begin(), placings.end());
  for (engine::Op& set : placeDissolves(t, sources, order, starts)) ops.push_back(std::move(set));
  return ops;
}

}  // namespace tulvo::registry
