// Taking sources out of the project and putting them back. What is taken
// out is kept in memory until the project closes, with the bins that
// listed it, so that an undo bringing its clips back can bring it back too.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"

namespace tulvo::engine {

// Moves sources between the project and removed_, the engine's memory of what was taken out, with
// the bins that listed each. The public methods take mu_; removeSources, restoreSources and
// clipsUsing do not, so their caller must hold it. Removal first asks clipsUsing and refuses if a
// clip still uses one of the sources. Both directions edit a copy of the project and hand it over
// whole through record_.setSources. ReturnSources fills removed_ for sources it does not hold and
// then takes the same way back as a restore.
std::vector<Engine::clipsOf> Engine::clipsUsing(const std::vector<std::string>& ids) {
  const std::unordered_set<std::string> want(ids.begin(), ids.end());
  std::vector<clipsOf> out;
  for (const auto& record : timelines_.all()) {
    clipsOf found{.timeline = record->id, .record = record};
    for (const Clip& c : record->clips)
      if (want.contains(c.src)) found.clips.push_back(&c);
    // Timelines without a match are left out, so each entry has at least one clip; removeSources
    // reads clips[0] on the strength of that.
    if (!found.clips.empty()) out.push_back(std::move(found));
  }
  return out;
}

errs::Status Engine::RemoveSources(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  auto taken = removeSources(ids);
  if (!taken) return taken.error();
  return {};
}

errs::Result<std::vector<std::string>> Engine::removeSources(const std::vector<std::string>& ids) {
  // One used source refuses the whole request before anything is changed. The message names just
  // the first clip found.
  if (const std::vector<clipsOf> used = clipsUsing(ids); !used.empty())
    return errs::Error(errs::Kind::conflict, fmt::format("{} is used in {}", used[0].clips[0]->src,
                                                         used[0].record->name));
  const std::unordered_set<std::string> gone(ids.begin(), ids.end());
  auto next = std::make_shared<engine::Project>(*record_.project());
  std::vector<std::string> taken;
  // Walking the project's own list skips unknown ids, takes a repeated id once, and returns the
  // ids in project order, not in the order asked.
  for (const Source& s : next->sources) {
    if (!gone.contains(s.id)) continue;
    // The bins must be noted before the ids are erased from them below, or a restore would not
    // know where to list the source.
    removedSource kept{.src = s};
    for (const Bin& b : next->bins)
      if (std::find(b.sources.begin(), b.sources.end(), s.id) != b.sources.end())
        kept.bins.push_back(b.id);
    // An entry kept earlier under the same id is replaced, so the latest state is what comes back.
    removed_.insert_or_assign(s.id, std::move(kept));
    taken.push_back(s.id);
  }
  std::erase_if(next->sources, [&](const Source& s) { return gone.contains(s.id); });
  for (Bin& b : next->bins)
    std::erase_if(b.sources, [&](const std::string& id) { return gone.contains(id); });
  // Saved and announced even when nothing went, as every call of it is.
  record_.setSources(std::move(next));
  return taken;
}

errs::Status Engine::RestoreSources(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  return restoreSources(ids);
}

// Ids that are present or unknown are passed over. The call fails only when no id came back and
// none was there already, so an empty list fails too.
errs::Status Engine::restoreSources(const std::vector<std::string>& ids) {
  auto next = std::make_shared<engine::Project>(*record_.project());
  bool back = false;
  bool present = false;
  for (const std::string& id : ids) {
    const bool here = record_.sources().find(id) != nullptr;
    present = present || here;
    // A repeated id comes back once: the first pass erases its entry and the second finds none.
    auto it = removed_.find(id);
    if (here || it == removed_.end()) continue;
    // A source returns at the end, not to its old place: s1 taken from s1, s2, s3 gives s2, s3,
    // s1.
    next->sources.push_back(it->second.src);
    const std::vector<std::string>& listed = it->second.bins;
    // A bin deleted since is not made again; if all its bins are gone, the source returns
    // unlisted.
    for (Bin& b : next->bins)
      if (std::find(listed.begin(), listed.end(), b.id) != listed.end()) b.sources.push_back(id);
    // Erased last, because listed refers into this entry.
    removed_.erase(it);
    back = true;
  }
  if (back) {
    record_.setSources(std::move(next));
    return {};
  }
  if (present) return {};
  return errs::Error(errs::Kind::notFound, "there is nothing of those to put back");
}

errs::Status Engine::ReturnSources(const std::vector<Source>& sources,
                                   const std::map<std::string, std::vector<std::string>>& bins) {
  std::lock_guard lock(mu_);
  std::vector<std::string> putBack;
  for (const Source& s : sources) {
    if (record_.sources().find(s.id)) continue;
    // A source taken out while open comes back as it was taken out.
    if (!removed_.contains(s.id)) {
      // Goes through removed_ so that restoreSources can treat it like a source taken out in this
      // session.
      removedSource kept{.src = s};
      if (auto it = bins.find(s.id); it != bins.end()) kept.bins = it->second;
      removed_.emplace(s.id, std::move(kept));
    }
    putBack.push_back(s.id);
  }
  // Everything was there already, which is a success; restoreSources would answer an empty list
  // with an error.
  if (putBack.empty()) return {};
  return restoreSources(putBack);
}

// A source that no bin lists gets no key in the answer.
std::map<std::string, std::vector<std::string>> Engine::BinsOf(
    const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  const std::unordered_set<std::string> want(ids.begin(), ids.end());
  std::map<std::string, std::vector<std::string>> out;
  for (const Bin& b : record_.project()->bins)
    for (const std::string& id : b.sources) {
      if (!want.contains(id)) continue;
      // A bin that lists a source twice is named once.
      auto& in = out[id];
      // Bins are walked one after another, so a repeat can only match the last name: b1 listing s1
      // twice and b2 once gives b1, b2.
      if (in.empty() || in.back() != b.id) in.push_back(b.id);
    }
  return out;
}

}  // namespace tulvo::engine
