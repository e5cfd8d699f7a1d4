#include "internal/engine/edit/apply.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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

std::optional<EditError> applyOn(const Sources& sources, Timeline& t, const std::vector<Op>& ops) {
  for (size_t i = 0; i < ops.size(); ++i) {
    const int index = static_cast<int>(i);
    // Taken anew for every command: one before may have changed the rate.
    const Sources at = At(sources, t.fps);
    Op op = ops[i];
    if (errs::Status s = applyOne(at, t, op); !s)
      return EditError{index, ops[i].op, s.error().message(), HintOf(s.error())};
    if (errs::Status s = settle(t); !s)
      return EditError{index, ops[i].op, "engine: " + s.error().message(), ""};
  }
  return std::nullopt;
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
  bool made = false;
  size_t index = 0;

  // Clips on no track sort with the first.
  bool operator<(const Place& o) const {
    const int a = std::max(track, 0), b = std::max(o.track, 0);
    return a != b ? a < b : at < o.at;
  }
};

std::vector<Place> placesOf(const Timeline& t) {
  TrackPlaces place(t);
  std::vector<Place> out;
  out.reserve(t.clips.size());
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const Clip& c = t.clips[i];
    out.push_back({place.of(c.track), c.at, c.len, c.in, Made(c), i});
  }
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
  t.clips = t.clips.picked(sorted);
}

// The first broken rule, the clips taken in the order of places.
errs::Status keeps(const Timeline& t, const std::vector<Place>& places) {
  // Without sources at hand, a clip of a source is named by the source's id.
  const Sources none;
  std::vector<const Place*> last(t.tracks.size(), nullptr);
  for (size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    const Clip& c = t.clips[i];
    if (p.len <= 0 || p.at < 0 || (p.in < 0 && !p.made))
      return fail("{} would be at {} with in {} and length {}", ClipName(none, c), p.at, p.in,
                  p.len);
    if (p.track < 0) return fail("{} is on no track", ClipName(none, c));
    if (const Place* before = last[p.track]; before && p.at < plus(before->at, before->len))
      return fail("clips {} and {} overlap on {}", ClipName(none, t.clips[before - places.data()]),
                  ClipName(none, c), c.track);
    last[p.track] = &p;
  }
  return {};
}

void sortMarkers(Timeline& t) {
  auto byAt = [](const Marker& a, const Marker& b) { return a.at < b.at; };
  if (!std::is_sorted(t.markers.begin(), t.markers.end(), byAt))
    std::stable_sort(t.markers.begin(), t.markers.end(), byAt);
}

}  // namespace

void normalize(Timeline& t) {
  std::vector<Place> places = placesOf(t);
  order(t, places);
  sortMarkers(t);
}

errs::Status invariants(const Timeline& t) { return keeps(t, placesOf(t)); }

errs::Status settle(Timeline& t) {
  std::vector<Place> places = placesOf(t);
  order(t, places);
  sortMarkers(t);
  return keeps(t, places);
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
