#include "internal/engine/edit/apply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/engine/edit/commands.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/model/vocab.h"

namespace tulvo::engine {

std::string EditError::message() const {
  if (Index < 0) return Msg;
  return fmt::format("op {} ({}): {}", Index, Op, Msg);
}

Applied Apply(const Sources& sources, const Timeline& t, const std::vector<Op>& ops) {
  Timeline copy = Clone(t);
  if (auto err = applyOn(sources, copy, ops)) return *err;
  return copy;
}

namespace {

std::optional<EditError> applyAt(const Sources& sources, Timeline& t, const Op& given, int index) {
  // Taken anew for every command: one before may have changed the rate.
  const Sources at = At(sources, t.fps);
  Op op = given;
  if (errs::Status s = applyOne(at, t, op); !s)
    return EditError{index, given.op, s.error().message(), HintOf(s.error())};
  if (errs::Status s = settle(t); !s)
    return EditError{index, given.op, "engine: " + s.error().message(), ""};
  return std::nullopt;
}

}  // namespace

std::optional<EditError> applyOn(const Sources& sources, Timeline& t, const std::vector<Op>& ops) {
  for (size_t i = 0; i < ops.size(); ++i)
    if (auto err = applyAt(sources, t, ops[i], static_cast<int>(i))) return err;
  return std::nullopt;
}

std::optional<EditError> applyOn(const Sources& sources, Timeline& t, const Op& op) {
  return applyAt(sources, t, op, 0);
}

namespace {

// Where each track is in the timeline's list, for passes over every clip:
// a track's clips mostly come together, so the last answer is tried first.
class TrackPlaces {
 public:
  explicit TrackPlaces(const Timeline& t) : t_(t) {}
  // The first track of that id, or -1.
  int of(const std::string& id) {
    if (last_ >= 0 && t_.tracks[last_].id == id) return last_;
    for (size_t i = 0; i < t_.tracks.size(); ++i)
      if (t_.tracks[i].id == id) return last_ = static_cast<int>(i);
    return -1;
  }

 private:
  const Timeline& t_;
  int last_ = -1;
};

// What ordering the clips and their rules read of each clip, taken in one
// pass: the clips lie scattered in memory, so every pass over them counts.
struct Place {
  int track = -1;  // -1 for none
  int64_t at = 0;
  int64_t len = 0;
  int64_t in = 0;
  bool made = false;  // read only where in is below 0, the one rule it matters to
  size_t index = 0;

  // Clips on no track sort with the first.
  bool operator<(const Place& o) const {
    const int a = std::max(track, 0), b = std::max(o.track, 0);
    return a != b ? a < b : at < o.at;
  }
};

Place placeOf(TrackPlaces& place, const Clip& c, size_t i) {
  return {place.of(c.track), c.at, c.len, c.in, c.in < 0 && Made(c), i};
}

std::vector<Place> placesOf(const Timeline& t) {
  TrackPlaces place(t);
  std::vector<Place> out;
  out.reserve(t.clips.size());
  for (size_t i = 0; i < t.clips.size(); ++i) out.push_back(placeOf(place, t.clips[i], i));
  return out;
}

// Puts the clips in the places' order, sorted stably; the sorted run they
// start with (all of them, after most commands) is merged with the rest.
void order(Timeline& t, std::vector<Place>& places) {
  auto mid = std::is_sorted_until(places.begin(), places.end());
  if (mid == places.end()) return;
  std::stable_sort(mid, places.end());
  std::inplace_merge(places.begin(), mid, places.end());
  std::vector<size_t> sorted;
  sorted.reserve(places.size());
  for (const Place& p : places) sorted.push_back(p.index);
  t.clips.arrange(sorted);
}

// The rule the clip breaks in its place in the order, before being the clip
// before it on its track, if any.
errs::Status keepsAt(const Place& p, const Clip& c, const Place* before, const Clip* previous) {
  // Without sources at hand, a clip of a source is named by the source's id.
  auto name = [](const Clip& of) { return ClipName(Sources(), of); };
  if (p.len <= 0 || p.at < 0 || (p.in < 0 && !p.made))
    return fail("{} would be at {} with in {} and length {}", name(c), p.at, p.in, p.len);
  if (p.track < 0) return fail("{} is on no track", name(c));
  if (before && p.at < plus(before->at, before->len))
    return fail("clips {} and {} overlap on {}", name(*previous), name(c), c.track);
  return {};
}

// The first broken rule, the clips taken in the order of places. An id
// names one clip: a command naming it would act on every clip that has it.
// The engine mints every id it gives, so only a file written elsewhere
// holds one twice: the whole pass looks, the pass over changed clips need
// not.
errs::Status keeps(const Timeline& t, const std::vector<Place>& places) {
  std::vector<const Place*> last(t.tracks.size(), nullptr);
  std::unordered_map<std::string_view, const Clip*> ids;
  ids.reserve(places.size());
  for (size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    const Clip& c = t.clips[i];
    const Place* before = p.track >= 0 ? last[p.track] : nullptr;
    if (errs::Status s = keepsAt(p, c, before, before ? &t.clips[before - places.data()] : nullptr);
        !s)
      return s;
    if (auto [it, fresh] = ids.try_emplace(c.id, &c); !fresh && !c.id.empty())
      return fail("clips {} and {} have the same id {}", ClipName(Sources(), *it->second),
                  ClipName(Sources(), c), c.id);
    last[p.track] = &p;
  }
  return {};
}

// Past this many changed clips, laying the list afresh costs less than
// moving each.
constexpr size_t kFewMoved = 8;

// Settles clips that were settled under the same tracks before the slots
// in changed were written or added. The others are still in order and keep
// the rules among themselves (what was erased only took clips out between
// them), so only the changed ones are placed among them and checked, with
// the clips after them. The order and the first broken rule are the ones
// the whole pass finds.
errs::Status settleChanged(Timeline& t, std::vector<const Clip*> changed) {
  std::sort(changed.begin(), changed.end(), std::less<const Clip*>());
  const std::vector<size_t> moved = t.clips.placesOf(changed);
  if (moved.empty()) return {};
  // The list's place of the k-th clip not moved: past k and the moved clips
  // with at most k kept ones before them.
  const size_t kept = t.clips.size() - moved.size();
  std::vector<size_t> keptBefore;
  keptBefore.reserve(moved.size());
  for (size_t m = 0; m < moved.size(); ++m) keptBefore.push_back(moved[m] - m);
  auto keptAt = [&](size_t k) {
    return k + static_cast<size_t>(std::upper_bound(keptBefore.begin(), keptBefore.end(), k) -
                                   keptBefore.begin());
  };

  TrackPlaces place(t);
  std::vector<Place> fresh;
  fresh.reserve(moved.size());
  for (size_t i : moved) fresh.push_back(placeOf(place, t.clips[i], i));
  std::stable_sort(fresh.begin(), fresh.end());
  // Ties go by the place in the list, as the stable sort of all keeps them.
  // Each changed clip lands past the kept clips before it and the changed
  // ones placed already; when each lands where it is, so do the others.
  std::vector<size_t> ranks;  // where each changed clip lands
  size_t lo = 0;              // the kept clips before the last one placed
  bool inOrder = true;
  for (const Place& f : fresh) {
    auto goesBefore = [&](size_t k) {
      const size_t i = keptAt(k);
      const Place u = placeOf(place, t.clips[i], i);
      return u < f || (!(f < u) && i < f.index);
    };
    const auto rest = std::views::iota(lo, kept);
    lo += static_cast<size_t>(std::ranges::partition_point(rest, goesBefore) - rest.begin());
    ranks.push_back(lo + ranks.size());
    inOrder &= ranks.back() == f.index;
  }
  if (!inOrder && fresh.size() <= kFewMoved) {
    // The changed clips gather just before the first place past both
    // their old places and their ranks, unless they stand there already,
    // and then each goes to its rank, lowest first: a rank lies at or
    // before the clips still to place, so each move shifts only the clips
    // between its two places, and the clips past them keep their chunks.
    std::vector<const Clip*> clips;
    clips.reserve(fresh.size());
    for (const Place& f : fresh) clips.push_back(&t.clips[f.index]);
    const size_t end = std::max(moved.back(), ranks.back());
    const size_t from = end + 1 - moved.size();  // where the gathered clips start
    bool gathered = true;
    for (size_t m = 0; m < moved.size(); ++m) gathered &= moved[m] == from + m;
    if (!gathered)
      for (size_t m = moved.size(); m-- > 0;) t.clips.move(moved[m], end);
    for (size_t j = 0; j < fresh.size(); ++j) {
      size_t p = from + j;
      while (&t.clips[p] != clips[j]) ++p;
      t.clips.move(p, ranks[j]);
    }
  } else if (!inOrder) {
    std::vector<size_t> sorted;
    sorted.reserve(t.clips.size());
    size_t k = 0;
    for (size_t j = 0; j < fresh.size(); ++j) {
      for (; k < ranks[j] - j; ++k) sorted.push_back(keptAt(k));
      sorted.push_back(fresh[j].index);
    }
    for (; k < kept; ++k) sorted.push_back(keptAt(k));
    t.clips.arrange(sorted);
  }

  // A rule can break only at a changed clip or at the clip after one.
  std::vector<size_t> at;
  for (size_t r : ranks) {
    at.push_back(r);
    if (r + 1 < t.clips.size()) at.push_back(r + 1);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  for (size_t r : at) {
    const Place p = placeOf(place, t.clips[r], r);
    std::optional<Place> before;
    if (r > 0 && p.track >= 0)
      if (Place b = placeOf(place, t.clips[r - 1], r - 1); b.track == p.track) before = b;
    if (errs::Status s =
            keepsAt(p, t.clips[r], before ? &*before : nullptr, before ? &t.clips[r - 1] : nullptr);
        !s)
      return s;
  }
  return {};
}

void sortMarkers(Timeline& t) {
  auto byAt = [](const Marker& a, const Marker& b) { return a.at < b.at; };
  if (std::is_sorted(t.markers.begin(), t.markers.end(), byAt)) return;
  std::vector<size_t> order(t.markers.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return byAt(t.markers[a], t.markers[b]); });
  t.markers.arrange(order);
}

}  // namespace

void normalize(Timeline& t) {
  std::vector<Place> places = placesOf(t);
  order(t, places);
  sortMarkers(t);
}

errs::Status invariants(const Timeline& t) { return keeps(t, placesOf(t)); }

errs::Status settle(Timeline& t) {
  std::string key = TrackKey(t);
  errs::Status s;
  if (const auto* changed = t.clips.changedSince(key);
      changed && changed->size() <= t.clips.size() / 8) {
    s = settleChanged(t, *changed);
  } else {
    std::vector<Place> places = placesOf(t);
    order(t, places);
    s = keeps(t, places);
  }
  sortMarkers(t);
  if (s) t.clips.watch(std::move(key));
  return s;
}

errs::Status writable(const Timeline& t, std::string_view id) {
  if (const Track* tr = track(t, id)) {
    if (tr->lock) return fail("track {} is locked", id);
    return {};
  }
  std::string all;
  for (const Track& tr : t.tracks) {
    if (!all.empty()) all += ", ";
    all += tr.id;
  }
  return Hinted(fail("no track {}: the timeline has {}", id, all),
                "timeline.track_add (kind video or audio) adds one");
}

std::vector<std::string> unlocked(const Timeline& t, std::string_view kind) {
  std::vector<std::string> out;
  for (const Track& tr : t.tracks)
    if (!tr.lock && (kind.empty() || tr.kind == kind)) out.push_back(tr.id);
  return out;
}

std::string LooksDoc() {
  // Looks is a sorted map, so its order is byte order.
  std::string out;
  for (const auto& [name, look] : Looks()) {
    if (!out.empty()) out += "; ";
    auto doc = LookDocs().find(name);
    out += name + " (" + (doc == LookDocs().end() ? std::string() : doc->second) + ")";
  }
  return out;
}

}  // namespace tulvo::engine
