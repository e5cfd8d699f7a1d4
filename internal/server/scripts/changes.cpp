/*
 * Turns the result of an edit into JSON blocks for the script's answer. One block reports what the
 * result itself says was done; the other fetches the stored proposal from the engine again and
 * holds it against that result. Neither changes the session.
 */
#include "internal/server/scripts/changes.h"

#include <set>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/script/otio_patch.h"
#include "internal/server/oprun/envelope.h"

namespace tulvo::scripts {

using nlohmann::json;

nlohmann::json changesOf(const server::Server& s, const engine::Result& r,
                         const engine::Timeline* before, bool patch) {
  json out = json::object();
  // Without effects the counts are left out altogether, but the summary below is still written
  // from the null pointer and the timelines.
  const engine::Effects* fx = r.effects ? &*r.effects : nullptr;
  if (fx) {
    out["frames_gained"] = fx->duration;
    out["added"] = fx->added;
    out["removed"] = fx->removed;
    out["changed"] = fx->changed;
    out["moved"] = fx->moved;
    out["first_frame_touched"] = fx->from;
    out["markers"] = fx->markers;
  }
  out["summary"] = oprun::SummarizeEffects(fx, before, r.timeline.get());
  if (r.checks) {
    out["checks"] = {{"new", json::parse(jsonform::toJSON(r.checks->added))},
                     {"resolved", r.checks->resolved}};
  }
  // The exporter is a hook that may be unset, so it is tested along with the two timelines it
  // would be called on.
  if (const auto& otio = s.host->Near.Exchange.OtioBytes; otio && patch && before && r.timeline) {
    script::OtioPatched p = script::OtioPatch(otio(s, *before), otio(s, *r.timeline));
    out["otio_patch"] = json::parse(jsonform::toJSON(p.ops));
    if (p.cut) out["otio_patch_cut"] = true;
  }
  return out;
}

nlohmann::json readBackResult(const server::Server& s, const std::string& proposal,
                              const engine::Result& r) {
  auto e = s.Engine();
  std::optional<engine::Proposal> p;
  if (e) p = e->Proposal(proposal);
  // No engine, an unknown proposal and one with no laid timeline all get the same answer.
  if (!p || !p->after) return {{"ok", false}, {"note", "the proposal could not be read back"}};
  std::set<std::string> ids;
  for (const engine::Clip& c : p->after->clips) ids.insert(c.id);
  std::vector<std::string> missing;
  if (r.effects) {
    // Moved and removed clips aren't looked for; only added and changed ids must be present.
    for (const auto* list : {&r.effects->added, &r.effects->changed})
      for (const std::string& id : *list)
        if (!ids.contains(id)) missing.push_back(id);
  }
  const int64_t length = engine::Length(*p->after);
  // A result without a timeline counts as length 0, so only an empty proposal would then match.
  const int64_t want = r.timeline ? engine::Length(*r.timeline) : 0;
  json out = {{"ok", missing.empty() && length == want},
              {"proposal", p->id},
              {"status", p->status},
              {"length", length},
              {"clips", p->after->clips.size()}};
  if (!missing.empty()) out["missing"] = missing;
  return out;
}

}  // namespace tulvo::scripts
