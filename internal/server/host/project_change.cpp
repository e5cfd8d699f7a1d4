/*
 * Checks a settings change as a whole and then hands it to the engine setter by setter, so that a
 * bad value in the last field can't leave the first ones applied. Settings that reach beyond the
 * engine follow their setter: the agent's level is remembered for new projects, proxies are
 * remade, and a new name goes to the recent list.
 */
#include "internal/server/host/project_change.h"

#include <initializer_list>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/logtail/log.h"
#include "internal/server/host/app_settings.h"
#include "internal/server/host/recent.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {
namespace {

bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (v == a) return true;
  return false;
}

// An empty text leaves the setting, so it always passes.
bool emptyOr(const std::string& v, std::initializer_list<const char*> allowed) {
  return v.empty() || oneOf(v, allowed);
}

// Zero passes, since it means no change: 0, 1080 and 16384 are accepted, 1081 and -2 are not.
bool frameSide(int64_t v) { return v >= 0 && v <= 16384 && v % 2 == 0; }

errs::Status validate(const ProjectChange& c) {
  if (!emptyOr(c.agent_access, {"ask", "allow"}))
    return errs::Error(errs::Kind::invalid, "agent_access is ask or allow");
  if (!emptyOr(c.autonomy, {"plan", "edit", "all"}))
    return errs::Error(errs::Kind::invalid, "autonomy is plan, edit or all");
  if (!emptyOr(c.ask_me, {"never", "start", "unsure"}) ||
      !emptyOr(c.colour_space, {"rec709", "rec2100_pq", "rec2100_hlg"}) ||
      !emptyOr(c.working, {"rec709", "acescct"}) || !emptyOr(c.engine, {"gpu", "cpu"}))
    return errs::Error(
        errs::Kind::invalid,
        "ask_me is never, start or unsure; colour_space is rec709, rec2100_pq or rec2100_hlg; "
        "working is rec709 or acescct; engine is gpu or cpu");
  if (c.proxy != 0 && (c.proxy < 320 || c.proxy > 16384))
    return errs::Error(errs::Kind::invalid, "a proxy is 320 to 16384 pixels on its long side");
  // The frame rate is tested as a negated range so that NaN is refused too: its comparisons are
  // false, which makes the negation true.
  if (!frameSide(c.w) || !frameSide(c.h) || !(c.fps >= 0 && c.fps <= 240))
    return errs::Error(
        errs::Kind::invalid,
        "a frame is up to 16384 pixels each way, in even numbers, at up to 240 frames a second");
  return {};
}

}  // namespace

errs::Result<std::shared_ptr<const engine::Project>> ChangeProject(const Server& s,
                                                                   const ProjectChange& change) {
  auto e = s.Engine();
  if (!e) return errs::Error(errs::Kind::conflict, "no project is open");
  if (errs::Status st = validate(change); !st) return st.error();

  const std::string name = textfmt::TrimSpace(change.name);
  // A name of spaces alone is trimmed to empty, so it counts as no change here and at Remember
  // below.
  e->SetProject(name, change.w, change.h, change.fps);
  if (!change.agent_access.empty()) e->SetAgent(change.agent_access);
  if (!change.autonomy.empty()) e->SetAutonomy(change.autonomy);
  if (!change.agent_access.empty() || !change.autonomy.empty()) {
    // The level is read back from the engine, so this must follow both setters. A failure is only
    // logged, and the project's own change stands.
    if (errs::Status st = RememberLevel(s.host->App, engine::Level(*e->Project())); !st)
      logtail::Logf("the agent's level for new projects was not kept: {}", st.error().message());
  }
  if (!change.ask_me.empty() || !change.colour_space.empty())
    e->SetHarness(change.ask_me, change.colour_space);
  if (!change.working.empty()) e->SetWorking(change.working);
  if (!change.engine.empty()) e->SetEngine(change.engine);
  // Asking for the size already set does nothing, which spares remaking the proxies.
  if (change.proxy != 0 && change.proxy != e->Project()->proxy) {
    e->SetProxy(change.proxy);
    if (s.proj->Services) s.proj->Services->RemakeProxies(e);
  }
  // The name is taken from the engine's record after the change.
  if (!name.empty()) Remember(s, s.proj->Where, e->Project()->name);
  return e->Project();
}

}  // namespace tulvo::server
