/*
 * Gathers in one Used what the clips of the timelines outside skip refer to, then adds the same
 * for the laid-over timelines of proposals. Compound timelines come last, because they are looked
 * up among the source ids gathered before.
 */
#include "internal/server/projects/usage.h"

namespace tulvo::projects {

namespace {

void mark(const engine::Timeline& t, Used& used) {
  for (const engine::Clip& c : t.clips) {
    used.sources.insert(c.src);
    for (const engine::Angle& a : c.angles) used.sources.insert(a.src);
    if (!c.motion.has_value()) continue;
    used.motions.insert(c.motion->name);
    // An input of "media:s7" adds the source s7; the prefix is six characters long.
    for (const auto& [key, value] : c.motion->inputs)
      if (value.starts_with("media:")) used.sources.insert(value.substr(6));
  }
}

}  // namespace

Used Usage(engine::Engine& e, const std::set<std::string>& skip,
           const std::string& callerProposal) {
  Used used;
  for (const auto& t : e.Timelines())
    if (t && !skip.contains(t->id)) mark(*t, used);
  // A proposal whose timeline is in skip, or that has none, adds nothing.
  const auto counts = [&](const engine::Proposal& p) {
    if (p.after && !skip.contains(p.after->id)) mark(*p.after, used);
  };
  for (const engine::Proposal& p : e.Proposals("", false)) counts(p);
  if (!callerProposal.empty())
    if (auto own = e.Proposal(callerProposal)) counts(*own);
  // A compound clip's timeline counts while the source standing for it does.
  for (const engine::Source& s : e.Project()->sources)
    if (!s.compound.empty() && used.sources.contains(s.id))
      used.sources.insert("timeline:" + s.compound);
  return used;
}

}  // namespace tulvo::projects
