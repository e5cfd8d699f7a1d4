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
    normalize(t);
    if (errs::Status s = invariants(t); !s)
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

}  // namespace

void normalize(Timeline& t) {
  TrackPlaces place(t);
  // Runs after every command on the whole timeline: clips are moved only
  // when the order is not kept already.
  struct Place {
    size_t track;
    int64_t at;
    size_t index;
    bool operator<(const Place& o) const { return track != o.track ? track < o.track : at < o.at; }
  };
  std::vector<Place> order;
  order.reserve(t.clips.size());
  for (size_t i = 0; i < t.clips.size(); ++i) {
    const int at = place.of(t.clips[i].track);
    order.push_back({at < 0 ? size_t{0} : static_cast<size_t>(at), t.clips[i].at, i});
  }
  if (!std::is_sorted(order.begin(), order.end())) {
    std::stable_sort(order.begin(), order.end());
    std::vector<size_t> sorted;
    sorted.reserve(order.size());
    for (const Place& p : order) sorted.push_back(p.index);
    t.clips = t.clips.picked(sorted);
  }
  auto byAt = [](const Marker& a, const Marker& b) { return a.at < b.at; };
  if (!std::is_sorted(t.markers.begin(), t.markers.end(), byAt))
    std::stable_sort(t.markers.begin(), t.markers.end(), byAt);
}

errs::Status invariants(const Timeline& t) {
  // Without sources at hand, a clip of a source is named by the source's id.
  const Sources none;
  TrackPlaces place(t);
  std::vector<const Clip*> last(t.tracks.size(), nullptr);
  for (const Clip& c : t.clips) {
    if (c.len <= 0 || c.at < 0 || (c.in < 0 && !Made(c)))
      return fail("{} would be at {} with in {} and length {}", ClipName(none, c), c.at, c.in,
                  c.len);
    const int on = place.of(c.track);
    if (on < 0) return fail("{} is on no track", ClipName(none, c));
    if (const Clip* before = last[on]; before && c.at < plus(before->at, before->len))
      return fail("clips {} and {} overlap on {}", ClipName(none, *before), ClipName(none, c),
                  c.track);
    last[on] = &c;
  }
  return {};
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
