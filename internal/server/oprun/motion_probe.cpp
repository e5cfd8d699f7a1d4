/*
 * Readies motion compositions for drawing and turns what the renderer says into words for the
 * caller. A probe goes from a timeline and a motion record, through a spec stripped of its inputs,
 * to the renderer, and its result can then be read as warnings. Ops on a clip already placed find
 * it by their clip argument and get a spec that keeps its inputs.
 */
#include "internal/server/oprun/motion_probe.h"

#include <fmt/format.h>

#include "internal/server/host/mode.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/motiondraw/motion_spec.h"
#include "internal/server/oprun/templates.h"

namespace tulvo::oprun {

using nlohmann::json;

errs::Result<motionrender::Spec> bareSpec(const server::Server& s, const engine::Timeline& tl,
                                          const engine::Motion& m, const std::string& clip,
                                          int64_t frames) {
  auto spec = motiondraw::MotionSpec(s, tl, m, clip, frames, "");
  if (!spec) return spec.error();
  // Cleared before renderSpec gets the spec, so the page is drawn without whatever the record's
  // inputs name.
  spec->Inputs.clear();
  return motiondraw::renderSpec(s, *spec);
}

errs::Result<motionrender::MotionResult> probeMotion(const server::Server& s, std::stop_token stop,
                                                     const engine::Timeline& tl,
                                                     const engine::Motion& m, int64_t frames) {
  auto spec = bareSpec(s, tl, m, "", frames);
  if (!spec) return spec.error();
  return motionrender::runMotion(motiondraw::rendererOf(*s.host), stop, *spec, "probe",
                                 json::object());
}

// Errors come first, then missing files, refused requests and notes. A list that is not an array
// is passed over, and so is a note that is not an object, so a partly filled result still gives
// its other warnings.
std::vector<std::string> motionWarnings(const motionrender::MotionResult& r) {
  std::vector<std::string> out;
  auto each = [&](const json& list, const std::string& lead) {
    if (!list.is_array()) return;
    for (const json& v : list) out.push_back(lead + plainValue(v));
  };
  each(r.errors, "the page: ");
  each(r.missing, "not in its folder: ");
  each(r.blocked, "refused (no network while drawing): ");
  if (r.notes.is_array())
    for (const json& n : r.notes)
      if (n.is_object())
        out.push_back(plainValue(n.value("kind", json(""))) + ": " +
                      plainValue(n.value("what", json(""))));
  return out;
}

std::optional<errs::Error> pro4k(const server::OpCall& c) {
  if (c.Str("size") != "4k" || server::Mode(c.Srv) != "lite") return std::nullopt;
  return errs::Error(errs::Kind::refused,
                     "4K motion clips are part of Pro (Settings → Mode): Lite draws them at 1080p");
}

errs::Result<std::pair<server::TimelineView, engine::Clip>> motionClip(const server::OpCall& c) {
  auto view = c.View();
  if (!view) return view.error();
  const std::string id = c.Str("clip");
  for (const engine::Clip& cl : view->timeline->clips) {
    if (cl.id != id) continue;
    if (!cl.motion)
      return errs::Error(errs::Kind::invalid,
                         fmt::format("{} ({}) is not a motion clip", cl.src, cl.id));
    return std::pair{*view, cl};
  }
  return errs::Hinted(errs::Error(errs::Kind::notFound, "no clip " + id),
                      "inspect what=timeline lists the clips");
}

errs::Result<MotionClipSpec> motionClipSpec(const server::OpCall& c, const std::string& size) {
  auto found = motionClip(c);
  if (!found) return found.error();
  // The names refer into found, so the moves below empty found itself; MotionSpec reads both parts
  // and has to run before them.
  auto& [view, clip] = *found;
  auto spec = motiondraw::MotionSpec(c.Srv, *view.timeline, *clip.motion, clip.id, clip.len, size);
  if (!spec) return spec.error();
  return MotionClipSpec{std::move(view), std::move(clip), std::move(*spec)};
}

}  // namespace tulvo::oprun
