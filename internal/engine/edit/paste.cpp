#include "internal/engine/edit/paste.h"

#include <map>
#include <string>

#include "internal/engine/edit/apply.h"
#include "internal/engine/edit/primitives.h"
#include "internal/engine/eval/filters.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/model/frames.h"
#include "internal/engine/model/timeline.h"

namespace tulvo::engine {
namespace {

// Makes room for one item: its track (added when missing) must be
// writable, and its range on that track is emptied.
errs::Status makeRoom(const Sources& sources, Timeline& t, const Clip& item, int64_t at,
                      Relink& relink) {
  if (item.len <= 0) return fail("a pasted clip needs a length");
  if (!Made(item) && !sources.find(item.src)) return fail("no source {}", item.src);
  const int64_t from = plus(at, item.at);
  if (from < 0) return fail("a pasted clip would start before the timeline");
  // A track without an id could not be named again by any edit.
  if (item.track.empty()) return fail("a pasted clip needs a track");
  if (!track(t, item.track)) {
    Track added;
    added.id = item.track;
    added.kind = item.track.starts_with('A') ? "audio" : "video";
    t.tracks.push_back(std::move(added));
  }
  if (errs::Status s = writable(t, item.track); !s) return s;
  clear(t, item.track, from, plus(from, item.len), relink);
  return {};
}

}  // namespace

errs::Status paste(const Sources& sources, Timeline& t, const std::vector<Clip>& items,
                   int64_t at) {
  // Every range is emptied before any copy lands, so items never cut each
  // other.
  Relink relink;
  for (const Clip& item : items)
    if (errs::Status s = makeRoom(sources, t, item, at, relink); !s) return s;

  std::map<std::string, std::string> newIDs, newLinks;
  const size_t first = t.clips.size();
  for (const Clip& item : items) {
    // A deep copy: its motion and keys are its own, and keep counting from
    // its first frame.
    Clip c = item;
    dropFilter(c);
    c.id = newID(t, "c");
    if (!item.id.empty()) newIDs[item.id] = c.id;
    c.at = plus(at, item.at);
    if (!item.link.empty()) {
      auto [it, fresh] = newLinks.try_emplace(item.link);
      if (fresh) it->second = newID(t, "l");
      c.link = it->second;
    }
    t.clips.push_back(std::move(c));
  }

  // A pasted composition draws from the pasted copies of its inputs.
  for (size_t i = first; i < t.clips.size(); ++i) {
    if (!t.clips[i].motion) continue;
    for (auto& [name, input] : t.clips.edit(i).motion->inputs)
      if (auto it = newIDs.find(input); it != newIDs.end()) input = it->second;
  }
  return {};
}

errs::Status cmdPaste(Ctx& x) { return paste(x.sources, x.t, x.op.items, x.op.at); }

}  // namespace tulvo::engine
