#include "internal/engine/checks/checked.h"

#include <algorithm>
#include <compare>
#include <numeric>
#include <set>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "internal/engine/checks/check_steps.h"

namespace tulvo::engine {

namespace {

using Unit = Checked::Unit;
using Order = Checked::Order;
using Entry = Checked::Entry;

const std::vector<Finding> kNone;

// Where a finding falls in Check's order: its frame, then the pass, the
// place where the pass met its clip, and its place among that clip's own.
// The repeat pass goes source by source, the placed pass track by track.
struct Place {
  int64_t at = 0;
  int pass = 0;
  std::string_view src;
  int64_t a = 0;
  int64_t b = 0;
  size_t k = 0;
  auto operator<=>(const Place&) const = default;
};

int trackIndex(const Timeline& t, std::string_view id) {
  for (size_t i = 0; i < t.tracks.size(); ++i)
    if (t.tracks[i].id == id) return static_cast<int>(i);
  return -1;
}

size_t rank(const Order& o, const Clip& c, int index) {
  return static_cast<size_t>(std::lower_bound(o.begin(), o.end(), Entry{c.at, index}) - o.begin());
}

// The entries of an order still there, at their new indices, with the new
// clips' entries merged in.
Order carried(const Order& old, const std::vector<int>& toNew, const Order& added) {
  Order out;
  out.reserve(old.size() + added.size());
  auto next = added.begin();
  for (const Entry& e : old) {
    if (toNew[e.index] < 0) continue;
    const Entry kept{e.at, toNew[e.index]};
    while (next != added.end() && *next < kept) out.push_back(*next++);
    out.push_back(kept);
  }
  out.insert(out.end(), next, added.end());
  return out;
}

// The same for a list whose clips all kept their places: the runs between
// the entries gone and those added are copied whole.
Order carriedInPlace(std::span<const Entry> old, const Order& gone, const Order& added) {
  Order out;
  out.reserve(old.size() + added.size());
  auto from = old.begin();
  auto g = gone.begin(), n = added.begin();
  while (g != gone.end() || n != added.end()) {
    const auto atGone = g != gone.end() ? std::lower_bound(from, old.end(), *g) : old.end();
    const auto atNew = n != added.end() ? std::lower_bound(from, old.end(), *n) : old.end();
    if (g != gone.end() && atGone <= atNew) {
      out.insert(out.end(), from, atGone);
      from = atGone != old.end() && *atGone == *g ? atGone + 1 : atGone;
      ++g;
    } else {
      out.insert(out.end(), from, atNew);
      from = atNew;
      out.push_back(*n++);
    }
  }
  out.insert(out.end(), from, old.end());
  return out;
}

void count(std::unordered_map<std::string, int>& ids, const std::vector<Finding>& found, int by) {
  for (const Finding& f : found) {
    auto it = ids.try_emplace(f.id, 0).first;
    if ((it->second += by) == 0) ids.erase(it);
  }
}

Place placeOf(const Unit& u, Checked::Pass pass, int index, size_t rankOnTrack, const Finding& f,
              size_t k) {
  switch (pass) {
    case Checked::kPlaced:
      return {f.at, pass, {}, u.track, static_cast<int64_t>(rankOnTrack), k};
    case Checked::kRepeat:
      return {f.at, pass, u.clip->src, u.clip->at, index, k};
    default:
      return {f.at, pass, {}, index, 0, k};
  }
}

// The first of a source's plays from k on after the last one that shares
// enough frames with a changed play to find them shown again; k when none
// does.
size_t firstUntouched(const Timeline& t, const std::vector<Played>& plays, size_t k,
                      const std::vector<Played>& changed) {
  if (changed.empty()) return k;
  const int64_t least = repeatLeast(t);
  // Looked at through the frames the changed plays show between them,
  // one by one only when there are few.
  Played all = changed.front();
  for (const Played& c : changed) {
    all.lo = std::min(all.lo, c.lo);
    all.hi = std::max(all.hi, c.hi);
  }
  constexpr size_t kFew = 16;
  size_t first = k;
  for (size_t m = k; m < plays.size(); ++m) {
    if (sharedFrames(all, plays[m]) < least) continue;
    if (changed.size() > kFew || std::any_of(changed.begin(), changed.end(), [&](const Played& c) {
          return sharedFrames(c, plays[m]) >= least;
        }))
      first = m + 1;
  }
  return first;
}

}  // namespace

Checked::Checked(const Sources& sources, Record t)
    : given_(sources), at_(At(sources, t->fps)), of_(std::move(t)) {
  const Timeline& tl = *of_;
  std::unordered_map<std::string_view, int> place;
  for (size_t i = 0; i < tl.tracks.size(); ++i)
    if (!place.emplace(tl.tracks[i].id, static_cast<int>(i)).second) {
      whole_ = Check(sources, tl);
      return;
    }

  units_.resize(tl.clips.size());
  tracks_.resize(tl.tracks.size());
  dissolving_.resize(tl.tracks.size());
  std::unordered_map<std::string_view, const Clip*> firstOfLink;
  for (size_t j = 0; j < tl.clips.size(); ++j) {
    const Clip& c = tl.clips[j];
    const int index = static_cast<int>(j);
    Unit& u = units_[j];
    u.clip = &c;
    auto it = place.find(c.track);
    u.track = it == place.end() ? -1 : it->second;
    u.picture = picture(at_, tl, c) != nullptr;
    u.dissolves = c.dissolve > 0;
    filterCheck(at_, c, u.found[kOwn]);
    fontCheck(c, u.found[kOwn]);
    if (!c.link.empty())
      syncCheck(at_, *firstOfLink.try_emplace(c.link, &c).first->second, c, u.found[kSync]);
    faceCheck(at_, tl, c, u.found[kFace]);
    if (u.track >= 0) {
      tracks_[u.track].push_back({c.at, index});
      dissolving_[u.track] += u.dissolves;
    }
    if (u.picture) plays_[c.src].order.push_back({c.at, index});
  }
  // Entries were added in list order, so sorting keeps ties in it.
  for (Order& o : tracks_) std::sort(o.begin(), o.end());
  for (auto& [src, p] : plays_) {
    std::sort(p.order.begin(), p.order.end());
    for (const Entry& e : p.order) p.played.push_back(playOf(*units_[e.index].clip));
  }

  for (size_t ti = 0; ti < tracks_.size(); ++ti) {
    const Order& o = tracks_[ti];
    for (size_t r = 0; r < o.size(); ++r)
      placedChecks({at_, tl, tl.tracks[ti], *units_[o[r].index].clip,
                    r > 0 ? units_[o[r - 1].index].clip : nullptr,
                    r + 1 < o.size() ? units_[o[r + 1].index].clip : nullptr,
                    units_[o[r].index].found[kPlaced]});
  }
  for (auto& [src, p] : plays_) {
    RepeatHull seen;
    p.seen.reserve(p.order.size());
    for (size_t j = 0; j < p.order.size(); ++j) {
      repeatCheck(at_, tl, p.played, {}, j, seen, units_[p.order[j].index].found[kRepeat]);
      p.seen.push_back(seen);
    }
  }
  for (const Unit& u : units_)
    for (const std::vector<Finding>& found : u.found) count(ids_, found, 1);
}

std::vector<Finding> Checked::list() const {
  if (whole_) return *whole_;
  std::vector<Finding> out;
  auto append = [&](const std::vector<Finding>& found) {
    out.insert(out.end(), found.begin(), found.end());
  };
  for (const Unit& u : units_) append(u.found[kOwn]);
  for (const Order& o : tracks_)
    for (const Entry& e : o) append(units_[e.index].found[kPlaced]);
  for (const Unit& u : units_) append(u.found[kSync]);
  for (const auto& [src, p] : plays_)
    for (const Entry& e : p.order) append(units_[e.index].found[kRepeat]);
  for (const Unit& u : units_) append(u.found[kFace]);
  std::stable_sort(out.begin(), out.end(),
                   [](const Finding& a, const Finding& b) { return a.at < b.at; });
  return out;
}

const Unit& Checked::unitOf(const Delta& d, int index) const {
  const int old = d.toOld[index];
  return old >= 0 ? units_[old] : d.fresh.at(index);
}

void Checked::placedAgain(Delta& d, int track, const Order& order) const {
  const Timeline& t = *d.next;
  // A clip is checked again when it is new, when a neighbour came or went,
  // or when it has a dissolve: the clip it dissolves from is found by
  // where clips end, not by order.
  std::set<int> again;
  auto neighbours = [&](const Order& o, size_t r, auto&& now) {
    for (size_t n : {r - 1, r + 1})
      if (n < o.size() && now(o[n].index) >= 0) again.insert(now(o[n].index));
  };
  for (int g : d.gone)
    if (units_[g].track == track)
      neighbours(tracks_[track], rank(tracks_[track], *units_[g].clip, g),
                 [&](int old) { return d.toNew[old]; });
  for (const auto& [index, u] : d.fresh)
    if (u.track == track) {
      again.insert(index);
      neighbours(order, rank(order, *u.clip, index), [](int index) { return index; });
    }
  bool dissolves = dissolving_[track] > 0;
  for (const auto& [index, u] : d.fresh) dissolves |= u.track == track && u.dissolves;
  if (dissolves)
    for (const Entry& e : order)
      if (unitOf(d, e.index).dissolves) again.insert(e.index);

  for (int index : again) {
    const size_t r = rank(order, t.clips[index], index);
    Delta::Redo redo{index, kPlaced, {}};
    placedChecks({at_, t, t.tracks[track], t.clips[index],
                  r > 0 ? &t.clips[order[r - 1].index] : nullptr,
                  r + 1 < order.size() ? &t.clips[order[r + 1].index] : nullptr, redo.found});
    d.redo.push_back(std::move(redo));
  }
}

void Checked::repeatAgain(Delta& d, const std::string& src, size_t from, Order tail) const {
  const Timeline& t = *d.next;
  static const Plays none;
  auto old = plays_.find(src);
  const Plays& was = old == plays_.end() ? none : old->second;
  // The plays from the first one that differs, at from, are checked again,
  // each against all before it; the ones before are the same clips in the
  // same order, and only widen the frames seen. What each clip plays is
  // carried over for the clips still there: they keep their order among
  // themselves.
  //
  // Past the last play that changed, once the frames seen are what they
  // were, a play that shares too few frames with each changed play, old or
  // new, finds what it found: from the first play after the last one that
  // may not, the old plays are kept as they are.
  size_t newLeft = 0, goneLeft = 0;
  for (const auto& [index, u] : d.fresh) newLeft += u.picture && u.clip->src == src;
  for (int g : d.gone) goneLeft += units_[g].picture && units_[g].clip->src == src;
  std::vector<Played> changed;
  size_t kept = was.order.size();  // the first old play kept, once looked for
  bool looked = false;
  PlaysFrom now{from, {std::move(tail), {}, {}}, 0};
  Plays& p = now.tail;
  p.played.reserve(p.order.size());
  p.seen.reserve(p.order.size());
  const std::span<const Played> head(was.played.data(), from);
  RepeatHull seen = from > 0 ? was.seen[from - 1] : RepeatHull{};
  size_t j = 0, k = from;
  for (; j < p.order.size(); ++j) {
    const int index = p.order[j].index;
    if (d.toOld[index] < 0) {
      changed.push_back(playOf(t.clips[index]));
      p.played.push_back(changed.back());
      --newLeft;
    } else {
      while (d.toNew[was.order[k].index] < 0) {
        changed.push_back(was.played[k++]);
        --goneLeft;
      }
      if (!looked && newLeft == 0 && goneLeft == 0 && from + j > 0 && k > 0 &&
          seen == was.seen[k - 1]) {
        looked = true;
        kept = firstUntouched(t, was.played, k, changed);
      }
      if (k == kept) break;
      p.played.push_back(was.played[k++]);
    }
    Delta::Redo redo{index, kRepeat, {}};
    repeatCheck(at_, t, head, p.played, from + j, seen, redo.found);
    p.seen.push_back(seen);
    // A clip still there that finds what it found before changes nothing,
    // and is left out of what the comparison and the take go over.
    if (const int prior = d.toOld[redo.index];
        prior < 0 || units_[prior].found[kRepeat] != redo.found)
      d.redo.push_back(std::move(redo));
  }
  p.order.resize(j);
  now.replaced = kept - from;
  d.plays.emplace(src, std::move(now));
}

Checked::Delta Checked::to(const Sources& sources, Record next) const {
  Delta d;
  d.next = std::move(next);
  const Timeline& a = *of_;
  const Timeline& b = *d.next;
  if (whole_ || !given_.same(sources) || a.fps != b.fps || a.w != b.w || a.h != b.h ||
      a.tracks != b.tracks) {
    d.whole = std::make_unique<Checked>(sources, d.next);
    return d;
  }

  // Clips are matched by their shared records: the same record at the same
  // place, before and after the part that changed. The units hold the
  // record's clips in its order; the lists' slots lie closer together.
  const size_t n1 = units_.size(), n2 = b.clips.size();
  const size_t head = SameHead(a.clips, b.clips);
  const size_t tail = SameTail(a.clips, b.clips, std::min(n1, n2) - head);
  // The same head and tail match place for place, most of a long list.
  auto matchEnds = [&](std::vector<int>& to, size_t n, size_t other) {
    to.assign(n, -1);
    std::iota(to.begin(), to.begin() + static_cast<std::ptrdiff_t>(head), 0);
    std::iota(to.end() - static_cast<std::ptrdiff_t>(tail), to.end(),
              static_cast<int>(other - tail));
  };
  matchEnds(d.toNew, n1, n2);
  matchEnds(d.toOld, n2, n1);
  auto match = [&](size_t i, size_t j) {
    d.toNew[i] = static_cast<int>(j);
    d.toOld[j] = static_cast<int>(i);
  };
  if (n1 == n2)
    for (size_t i = head; i + tail < n1; ++i)
      if (&a.clips[i] == &b.clips[i]) match(i, i);
  // The clips an edit moved one past shift by a place: they are matched by
  // their records wherever they went, so that only what changed is checked
  // again. Only while they keep their order among the clips matched; those
  // out of it are checked again as changed.
  std::unordered_map<const Clip*, int> unmatched;
  for (size_t i = head; i + tail < n1; ++i)
    if (d.toNew[i] < 0) unmatched.emplace(&a.clips[i], static_cast<int>(i));
  int last = static_cast<int>(head) - 1;
  for (size_t j = head; !unmatched.empty() && j + tail < n2; ++j) {
    if (d.toOld[j] >= 0) {
      last = std::max(last, d.toOld[j]);
      continue;
    }
    auto it = unmatched.find(&b.clips[j]);
    if (it == unmatched.end() || it->second <= last) continue;
    last = it->second;
    unmatched.erase(it);
    match(static_cast<size_t>(last), j);
    d.moved |= last != static_cast<int>(j);
  }

  for (size_t i = head; i + tail < n1; ++i)
    if (d.toNew[i] < 0) d.gone.push_back(static_cast<int>(i));
  std::set<int> touched;
  std::set<std::string> shown;  // the sources of picture clips gone or new
  std::unordered_set<std::string_view> links;
  for (int g : d.gone) {
    const Unit& u = units_[g];
    if (u.track >= 0) touched.insert(u.track);
    if (u.picture) shown.insert(u.clip->src);
    if (!u.clip->link.empty()) links.insert(u.clip->link);
  }
  std::map<int, Order> freshOnTrack;
  std::map<std::string, Order> freshPlays;
  for (size_t j = head; j + tail < n2; ++j) {
    if (d.toOld[j] >= 0) continue;
    const int index = static_cast<int>(j);
    const Clip& c = b.clips[j];
    Unit u;
    u.clip = &c;
    u.track = trackIndex(b, c.track);
    u.picture = picture(at_, b, c) != nullptr;
    u.dissolves = c.dissolve > 0;
    Delta::Redo own{index, kOwn, {}}, face{index, kFace, {}};
    filterCheck(at_, c, own.found);
    fontCheck(c, own.found);
    faceCheck(at_, b, c, face.found);
    d.redo.push_back(std::move(own));
    d.redo.push_back(std::move(face));
    if (u.track >= 0) {
      touched.insert(u.track);
      freshOnTrack[u.track].push_back({c.at, index});
    }
    if (u.picture) {
      shown.insert(c.src);
      freshPlays[c.src].push_back({c.at, index});
    }
    if (!c.link.empty()) links.insert(c.link);
    d.fresh.emplace(index, std::move(u));
  }
  if (d.gone.empty() && d.fresh.empty()) return d;

  for (auto& [track, added] : freshOnTrack) std::sort(added.begin(), added.end());
  for (auto& [src, added] : freshPlays) std::sort(added.begin(), added.end());
  // With as many clips and none moved, every clip still there kept its place.
  const bool inPlace = n1 == n2 && !d.moved;
  std::map<int, Order> goneOnTrack;
  std::map<std::string_view, Order> gonePlays;
  if (inPlace) {
    for (int g : d.gone) {
      const Unit& u = units_[g];
      if (u.track >= 0) goneOnTrack[u.track].push_back({u.clip->at, g});
      if (u.picture) gonePlays[u.clip->src].push_back({u.clip->at, g});
    }
    for (auto& [track, gone] : goneOnTrack) std::sort(gone.begin(), gone.end());
    for (auto& [src, gone] : gonePlays) std::sort(gone.begin(), gone.end());
  }
  auto carry = [&](const Order& old, const Order& gone, const Order& added) {
    return inPlace ? carriedInPlace(old, gone, added) : carried(old, d.toNew, added);
  };
  for (int track : touched) {
    Order order = carry(tracks_[track], goneOnTrack[track], freshOnTrack[track]);
    placedAgain(d, track, order);
    d.tracks.emplace(track, std::move(order));
  }
  for (const std::string& src : shown) {
    static const Order none;
    auto old = plays_.find(src);
    const Order& was = old == plays_.end() ? none : old->second.order;
    const Order &gone = gonePlays[src], &added = freshPlays[src];
    // The first place where the order differs; before it the same clips,
    // at the same indices when every clip kept its place.
    size_t from = 0;
    Order tail;
    if (inPlace) {
      from = was.size();
      for (const Order* changed : {&gone, &added})
        if (!changed->empty())
          from = std::min(
              from, static_cast<size_t>(std::lower_bound(was.begin(), was.end(), changed->front()) -
                                        was.begin()));
      tail = carriedInPlace(std::span(was).subspan(from), gone, added);
    } else {
      Order all = carried(was, d.toNew, added);
      while (from < was.size() && from < all.size() && d.toNew[was[from].index] == all[from].index)
        ++from;
      tail.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    }
    repeatAgain(d, src, from, std::move(tail));
  }
  if (!links.empty()) {
    std::unordered_map<std::string_view, const Clip*> firstOfLink;
    for (size_t j = 0; j < n2; ++j) {
      const Clip& x = b.clips[j];
      if (x.link.empty() || !links.contains(x.link)) continue;
      Delta::Redo redo{static_cast<int>(j), kSync, {}};
      syncCheck(at_, *firstOfLink.try_emplace(x.link, &x).first->second, x, redo.found);
      d.redo.push_back(std::move(redo));
    }
  }
  return d;
}

Checks Checked::compare(const Delta& d) const {
  if (d.whole) return engine::compare(list(), d.whole->list());
  auto before = [&](const Delta::Redo& r) -> const std::vector<Finding>& {
    const int old = d.toOld[r.index];
    return old >= 0 ? units_[old].found[r.pass] : kNone;
  };
  std::unordered_map<std::string_view, int> change;
  for (const Delta::Redo& r : d.redo) {
    for (const Finding& f : before(r)) --change[f.id];
    for (const Finding& f : r.found) ++change[f.id];
  }
  for (int g : d.gone)
    for (const std::vector<Finding>& found : units_[g].found)
      for (const Finding& f : found) --change[f.id];
  auto had = [&](std::string_view id) {
    auto it = ids_.find(std::string(id));
    return it == ids_.end() ? 0 : it->second;
  };
  auto has = [&](std::string_view id) {
    auto it = change.find(id);
    return had(id) + (it == change.end() ? 0 : it->second);
  };

  // Each side in its own order, as compare gives them.
  std::vector<std::pair<Place, const Finding*>> added, resolved;
  auto placedRank = [](const Order* o, const Unit& u, int index) {
    return o ? rank(*o, *u.clip, index) : 0;
  };
  for (const Delta::Redo& r : d.redo) {
    const Unit& now = unitOf(d, r.index);
    const Order* onTrack =
        now.track >= 0 && d.tracks.contains(now.track) ? &d.tracks.at(now.track) : nullptr;
    for (size_t k = 0; k < r.found.size(); ++k)
      if (had(r.found[k].id) == 0)
        added.push_back(
            {placeOf(now, r.pass, r.index, placedRank(onTrack, now, r.index), r.found[k], k),
             &r.found[k]});
    const int old = d.toOld[r.index];
    if (old < 0) continue;
    const Unit& was = units_[old];
    const std::vector<Finding>& found = was.found[r.pass];
    for (size_t k = 0; k < found.size(); ++k)
      if (has(found[k].id) == 0)
        resolved.push_back(
            {placeOf(was, r.pass, old,
                     placedRank(was.track >= 0 ? &tracks_[was.track] : nullptr, was, old), found[k],
                     k),
             &found[k]});
  }
  for (int g : d.gone) {
    const Unit& was = units_[g];
    for (int pass = 0; pass < kPasses; ++pass) {
      const std::vector<Finding>& found = was.found[pass];
      for (size_t k = 0; k < found.size(); ++k)
        if (has(found[k].id) == 0)
          resolved.push_back(
              {placeOf(was, static_cast<Pass>(pass), g,
                       placedRank(was.track >= 0 ? &tracks_[was.track] : nullptr, was, g), found[k],
                       k),
               &found[k]});
    }
  }
  auto byPlace = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::sort(added.begin(), added.end(), byPlace);
  std::sort(resolved.begin(), resolved.end(), byPlace);
  std::vector<Finding> brought;
  for (const auto& [key, f] : added) brought.push_back(*f);
  std::vector<std::string> cleared;
  for (const auto& [key, f] : resolved) cleared.push_back(f->id);
  return changed(std::move(brought), std::move(cleared));
}

void Checked::take(Delta d) {
  if (d.whole) {
    *this = std::move(*d.whole);
    return;
  }
  if (d.gone.empty() && d.fresh.empty()) {
    of_ = std::move(d.next);
    return;
  }
  for (int g : d.gone) {
    for (const std::vector<Finding>& found : units_[g].found) count(ids_, found, -1);
    if (units_[g].track >= 0) dissolving_[units_[g].track] -= units_[g].dissolves;
  }
  for (const auto& [index, u] : d.fresh)
    if (u.track >= 0) dissolving_[u.track] += u.dissolves;
  for (const Delta::Redo& r : d.redo) {
    if (d.toOld[r.index] >= 0) count(ids_, units_[d.toOld[r.index]].found[r.pass], -1);
    count(ids_, r.found, 1);
  }

  const size_t n2 = d.toOld.size();
  if (units_.size() == n2 && !d.moved) {
    for (auto& [index, u] : d.fresh) units_[index] = std::move(u);
  } else {
    std::vector<Unit> units(n2);
    for (size_t j = 0; j < n2; ++j)
      units[j] = d.toOld[j] >= 0 ? std::move(units_[d.toOld[j]]) : std::move(d.fresh.at(j));
    units_ = std::move(units);
    auto renumber = [&](Order& o) {
      for (Entry& e : o) e.index = d.toNew[e.index];
    };
    for (size_t t = 0; t < tracks_.size(); ++t)
      if (!d.tracks.contains(static_cast<int>(t))) renumber(tracks_[t]);
    // A source's plays other than those checked again are kept,
    // renumbered; those give way to the delta's below.
    for (auto& [src, p] : plays_) renumber(p.order);
  }
  for (Delta::Redo& r : d.redo) units_[r.index].found[r.pass] = std::move(r.found);
  for (auto& [t, o] : d.tracks) tracks_[t] = std::move(o);
  for (auto& [src, changed] : d.plays) {
    Plays& p = plays_[src];
    // The delta's plays take the place of those it checked again.
    auto splice = [&](auto& v, const auto& tail) {
      const auto at = v.begin() + static_cast<std::ptrdiff_t>(changed.from);
      const size_t common = std::min(changed.replaced, tail.size());
      std::copy_n(tail.begin(), common, at);
      const auto past = at + static_cast<std::ptrdiff_t>(common);
      if (tail.size() > common)
        v.insert(past, tail.begin() + static_cast<std::ptrdiff_t>(common), tail.end());
      else
        v.erase(past, at + static_cast<std::ptrdiff_t>(changed.replaced));
    };
    splice(p.order, changed.tail.order);
    splice(p.played, changed.tail.played);
    splice(p.seen, changed.tail.seen);
    if (p.order.empty()) plays_.erase(src);
  }
  of_ = std::move(d.next);
}

}  // namespace tulvo::engine
