#include "internal/server/oprun/motion_probe.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "internal/motion/compositions.h"
#include "internal/motion/hash.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/oprun/templates.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

Deadline::Deadline(std::chrono::nanoseconds limit)
    : timer_([this, limit](std::stop_token released) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        cv.wait_for(lock, released, limit, [] { return false; });
        if (!released.stop_requested()) source_.request_stop();
      }) {}

errs::Result<motionrender::Spec> probeSpec(const server::Server& s, const engine::Timeline& tl,
                                           const engine::Motion& m, int64_t frames) {
  const std::string project = s.Dir();
  const std::string dir = motion::CompositionDir(project, m.name);
  std::ifstream in(fs::path(dir) / "index.html", std::ios::binary);
  if (!in)
    return errs::Error(errs::Kind::notFound,
                       fmt::format("the composition {} is not in the project's Motion folder (it "
                                   "needs an index.html)",
                                   m.name));
  std::stringstream page;
  page << in.rdbuf();

  motionrender::Spec spec;
  spec.name = m.name;
  spec.dir = dir;
  // 1080 on the short side, the long one in the timeline's shape, even.
  const double w = tl.w > 0 ? double(tl.w) : 1920, h = tl.h > 0 ? double(tl.h) : 1080;
  if (w >= h) {
    spec.h = 1080;
    spec.w = 2 * textfmt::Round(1080 * w / h / 2);
  } else {
    spec.w = 1080;
    spec.h = 2 * textfmt::Round(1080 * h / w / 2);
  }
  spec.scale = m.size == "4k" ? 2 : 1;
  spec.fps = tl.fps > 0 ? tl.fps : 24;
  spec.frames = std::max<int64_t>(frames, 1);
  spec.seed = m.seed;
  auto schema = motion::Schema(page.str());
  if (schema && *schema && schema->value().is_object())
    for (const auto& [name, decl] : schema->value().items())
      if (decl.is_object() && decl.contains("default")) spec.params[name] = decl["default"];
  for (const auto& [name, value] : m.params) spec.params[name] = value;
  auto sum = motion::Hash(dir);
  if (!sum) return sum.error();
  spec.cache = (fs::path(project) / "cache" / "motion" /
                motion::Key(json::array({m.name, *sum, spec.params, spec.seed, spec.w, spec.h,
                                         spec.scale, spec.fps, spec.frames})))
                   .string();
  spec.work = (fs::path(project) / "cache" / "motion" / "work").string();
  return spec;
}

errs::Result<motionrender::MotionResult> probeMotion(const server::Server& s, std::stop_token stop,
                                                     const engine::Timeline& tl,
                                                     const engine::Motion& m, int64_t frames) {
  auto spec = probeSpec(s, tl, m, frames);
  if (!spec) return spec.error();
  return motionrender::runMotion(motiondraw::rendererOf(*s.host), stop, *spec, "probe",
                                 json::object());
}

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

}  // namespace tulvo::oprun
