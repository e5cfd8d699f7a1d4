#include "internal/engine/session/reach.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

using ClipKeys = jsonform::ListKeys<Clip>;

// More changed clips or markers than this and laying again costs no more
// than carrying them.
constexpr size_t kMost = 64;

// Commands that make or cut at a frame (at), reading what lies from there
// on: clips across it, and what moves down after it.
bool atFrame(const std::string& op) {
  static const std::unordered_set<std::string> ops{"insert", "overwrite", "multicam",  "split",
                                                   "title",  "solid",     "adjustment"};
  return ops.contains(op);
}

// Commands on named clips, which read those clips, what is linked to them,
// their neighbours on their tracks and what follows.
bool onClips(const std::string& op) {
  static const std::unordered_set<std::string> ops{
      "replace", "delete",      "trim",      "roll",   "slip",   "slide",      "hold",
      "move",    "set",         "keyframe",  "effect", "motion", "transition", "follow",
      "angle",   "track_apply", "stabilize", "land",   "link",   "unlink",     "restore"};
  return ops.contains(op);
}

// Track ids by their first place; none when two tracks share an id, where
// the order of clips is not by place alone.
std::optional<std::unordered_map<std::string_view, int>> places(const Timeline& t) {
  std::unordered_map<std::string_view, int> out;
  for (size_t i = 0; i < t.tracks.size(); ++i)
    if (!out.try_emplace(t.tracks[i].id, static_cast<int>(i)).second) return std::nullopt;
  return out;
}

// The elements of one list the other does not hold, each way: what a
// change took out (or replaced) and what it put in, and where those put in
// lie. None past kMost.
template <class T>
struct change {
  std::vector<const T*> gone, come;
  std::vector<size_t> comeAt;
  bool empty() const { return gone.empty() && come.empty(); }
};

template <class T>
std::optional<change<T>> changeOf(const jsonform::SharedList<T>& was,
                                  const jsonform::SharedList<T>& is, size_t most) {
  const size_t lo = SameHead(was, is);
  const size_t tail = SameTail(was, is, std::min(was.size(), is.size()) - lo);
  const size_t hb = was.size() - tail, hi = is.size() - tail;
  change<T> out;
  if (hb - lo > most || hi - lo > most) return std::nullopt;
  std::unordered_set<const T*> before, after;
  for (size_t i = lo; i < hb; ++i) before.insert(&was[i]);
  for (size_t i = lo; i < hi; ++i) after.insert(&is[i]);
  for (size_t i = lo; i < hb; ++i)
    if (!after.contains(&was[i])) out.gone.push_back(&was[i]);
  for (size_t i = lo; i < hi; ++i)
    if (!before.contains(&is[i])) {
      out.come.push_back(&is[i]);
      out.comeAt.push_back(i);
    }
  return out;
}

// Whether the id is one the mint could have passed over on its way from
// its first counter to its last: a prefix and a number in that range.
bool counted(const Reach& r, std::string_view id) {
  size_t k = id.size();
  while (k > 0 && std::isdigit(static_cast<unsigned char>(id[k - 1]))) --k;
  if (k == id.size() || id.size() - k > 18) return false;
  int64_t n = 0;
  for (char ch : id.substr(k)) n = n * 10 + (ch - '0');
  return n > r.mintFrom && n <= r.mint->next;
}

// Whether the two stand alike besides their clips and markers.
bool sameFrame(const Timeline& a, const Timeline& b) {
  return a.id == b.id && a.name == b.name && a.project == b.project && a.fps == b.fps &&
         a.w == b.w && a.h == b.h && a.start == b.start && a.parent == b.parent &&
         a.tracks == b.tracks;
}

}  // namespace

bool inOrder(const Timeline& t) {
  auto at = places(t);
  if (!at) return false;
  int last = -1;
  int64_t end = 0;
  for (const Clip& c : t.clips) {
    auto it = at->find(c.track);
    if (it == at->end()) return false;
    if (it->second < last || (it->second == last && c.at < end)) return false;
    last = it->second;
    end = End(c);
  }
  return true;
}

void Reach::read(const Timeline& t, const Op& o) {
  if (whole) return;
  auto name = [&](const std::string& id) {
    if (!id.empty()) ids.insert(id);
  };
  for (const std::string* id : {&o.clip, &o.marker, &o.track, &o.v, &o.a, &o.plate}) name(*id);
  for (const std::string& id : o.clips) name(id);
  for (const std::string& id : o.tracks) name(id);
  auto reads = [&](int64_t f) { from = std::min(from, f); };
  // A motion composition's inputs may name any clip.
  if (o.motion) {
    whole = true;
    return;
  }
  if (o.op == "marker" || o.op == "marker_set" || o.op == "marker_delete") return;
  if (atFrame(o.op)) return reads(o.at);
  if (o.op == "lift" || o.op == "extract") return reads(std::min(o.from, o.to));
  if (o.op == "paste") {
    for (const Clip& c : o.items) reads(plus(o.at, c.at));
    return;
  }
  if (!onClips(o.op)) {
    whole = true;
    return;
  }
  if (o.op == "hold") reads(o.at);
  std::vector<std::string_view> named;
  if (!o.clip.empty()) named.push_back(o.clip);
  if (!o.plate.empty()) named.push_back(o.plate);
  for (const std::string& id : o.clips) named.push_back(id);
  for (std::string_view id : named) {
    const size_t i = t.clips.find(ClipKeys::id, id);
    if (i >= t.clips.size()) return reads(0);
    const Clip& c = t.clips[i];
    // A live clip given this link would join what the command moves.
    if (!c.link.empty()) ids.insert(c.link);
    std::vector<size_t> group = linkedPlaces(t, c.link);
    if (group.empty()) group.push_back(i);
    for (size_t k : group) {
      const Clip& g = t.clips[k];
      ids.insert(g.id);
      // The clip before it on its track, and the gap between them.
      const bool after = k > 0 && t.clips[k - 1].track == g.track;
      reads(after ? t.clips[k - 1].at : 0);
      // A clip moved lands with what is linked to it the same distance on.
      if (o.op == "move") reads(plus(g.at, o.at - c.at));
    }
    if (o.op == "move") reads(o.at);
  }
}

void Reach::changed(const Timeline& base, const Timeline& laid) {
  auto clips = changeOf(base.clips, laid.clips, std::numeric_limits<size_t>::max());
  // Writing a clip reads what it lands over, wherever it was moved from:
  // a clip linked to one that moved may lie before any frame named.
  for (const auto* side : {&clips->gone, &clips->come})
    for (const Clip* c : *side) {
      ids.insert(c->id);
      if (!c->link.empty()) ids.insert(c->link);
      from = std::min(from, c->at);
    }
  auto markers = changeOf(base.markers, laid.markers, std::numeric_limits<size_t>::max());
  std::unordered_set<std::string_view> live;
  for (const Marker* m : markers->gone) {
    ids.insert(m->id);
    marked.insert(m->at);
    live.insert(m->id);
  }
  for (const Marker* m : markers->come) {
    ids.insert(m->id);
    if (live.contains(m->id)) marked.insert(m->at);
  }
}

std::optional<Timeline> carry(const Reach& r, const Timeline& over, const Timeline& laid,
                              const Timeline& live, const Sources& sources) {
  if (r.whole || !r.mint) return std::nullopt;
  const int64_t next = std::max(r.mint->next, live.next);
  if (r.bare) {
    Timeline t = Clone(live);
    t.next = next;
    return t;
  }
  if (!sources.same(r.sources) || !sameFrame(over, live)) return std::nullopt;
  auto clips = changeOf(over.clips, live.clips, kMost);
  auto markers = changeOf(over.markers, live.markers, kMost);
  if (!clips || !markers) return std::nullopt;

  auto named = [&](const std::string& id) { return !id.empty() && r.ids.contains(id); };
  std::unordered_set<std::string_view> goneIDs, comeIDs;
  for (const Clip* c : clips->gone) {
    goneIDs.insert(c->id);
    if (!c->link.empty()) goneIDs.insert(c->link);
  }
  for (const Clip* c : clips->come) {
    comeIDs.insert(c->id);
    if (!c->link.empty()) comeIDs.insert(c->link);
  }
  for (const Marker* m : markers->gone) goneIDs.insert(m->id);
  for (const Marker* m : markers->come) comeIDs.insert(m->id);
  // An id the change makes that the laying's mint gave, or one it takes
  // away that the mint passed over, would move the ids laying makes.
  auto minted = [&](const std::string& id) {
    if (id.empty()) return false;
    if (comeIDs.contains(id) && !goneIDs.contains(id) && r.mint->taken.contains(id)) return true;
    return goneIDs.contains(id) && !comeIDs.contains(id) && counted(r, id);
  };
  for (const auto* side : {&clips->gone, &clips->come})
    for (const Clip* c : *side)
      if (End(*c) >= r.from || named(c->id) || named(c->link) || minted(c->id) || minted(c->link))
        return std::nullopt;
  for (const auto* side : {&markers->gone, &markers->come})
    for (const Marker* m : *side)
      if (plus(m->at, m->len) >= r.from || named(m->id) || r.marked.contains(m->at) ||
          minted(m->id))
        return std::nullopt;

  Timeline t = Clone(laid);
  if (!clips->empty()) {
    std::vector<size_t> drop;
    for (const Clip* c : clips->gone) {
      const size_t i = t.clips.find(ClipKeys::id, c->id);
      if (i >= t.clips.size() || &t.clips[i] != c) return std::nullopt;
      drop.push_back(i);
    }
    std::sort(drop.begin(), drop.end());
    t.clips.erase(drop);
    auto at = places(t);
    if (!at) return std::nullopt;
    auto key = [&](const Clip& c) -> std::optional<std::pair<int, int64_t>> {
      auto it = at->find(c.track);
      if (it == at->end()) return std::nullopt;
      return std::pair{it->second, c.at};
    };
    for (size_t n = 0; n < clips->come.size(); ++n) {
      const Clip* c = clips->come[n];
      auto k = key(*c);
      if (!k) return std::nullopt;
      size_t lo = 0, hi = t.clips.size();
      while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        auto there = key(t.clips[mid]);
        if (!there) return std::nullopt;
        if (*there < *k)
          lo = mid + 1;
        else
          hi = mid;
      }
      // Laying again would find what overlaps it.
      if (lo > 0 && t.clips[lo - 1].track == c->track && End(t.clips[lo - 1]) > c->at)
        return std::nullopt;
      if (lo < t.clips.size() && t.clips[lo].track == c->track && t.clips[lo].at < End(*c))
        return std::nullopt;
      // The live clip itself, so that the next change finds it as its own.
      t.clips.insert(lo, live.clips, clips->comeAt[n]);
    }
  }
  if (!markers->empty()) {
    auto byAt = [](const Marker& a, const Marker& b) { return a.at < b.at; };
    if (!std::is_sorted(t.markers.begin(), t.markers.end(), byAt)) return std::nullopt;
    std::set<int64_t> frames;
    for (const auto* side : {&markers->gone, &markers->come})
      for (const Marker* m : *side) frames.insert(m->at);
    // The markers at each frame the change reached are the live ones there,
    // in their order, then those the laying added there, in theirs.
    // Both go back in as the markers they are, shared, not copies.
    const jsonform::SharedList<Marker> laidMarkers = t.markers;
    std::vector<size_t> added;
    for (size_t i = 0; i < laidMarkers.size(); ++i)
      if (frames.contains(laidMarkers[i].at) && r.ids.contains(laidMarkers[i].id))
        added.push_back(i);
    t.markers.eraseIf([&](const Marker& m) { return frames.contains(m.at); });
    for (int64_t f : frames) {
      size_t place =
          static_cast<size_t>(std::partition_point(t.markers.begin(), t.markers.end(),
                                                   [&](const Marker& m) { return m.at < f; }) -
                              t.markers.begin());
      for (size_t i = 0; i < live.markers.size(); ++i)
        if (live.markers[i].at == f) t.markers.insert(place++, live.markers, i);
      for (size_t i : added)
        if (laidMarkers[i].at == f) t.markers.insert(place++, laidMarkers, i);
    }
  }
  t.updated = live.updated;
  t.next = next;
  return t;
}

}  // namespace tulvo::engine
