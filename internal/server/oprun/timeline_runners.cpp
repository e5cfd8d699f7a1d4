/*
 * Answers the ops that make a timeline or step it back and forward, by calling the engine
 * directly. Undo and redo look for an open engine, pass it the op's timeline and the caller's
 * name, and hand the answer to one shared function that turns it into an op result. Making a
 * timeline settles the frame size first, then notes what was made.
 */
#include "internal/server/oprun/timeline_runners.h"

#include <nlohmann/json.hpp>

#include "internal/engine/model/vocab.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/projects/made.h"

namespace tulvo::oprun {

using nlohmann::json;
using server::OpCall;
using server::OpOut;

namespace {

errs::Result<OpOut> runTimelineNew(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  // Zero stands for a side not given, so the aspect fills only those: 9:16 gives 1080 by 1920, and
  // with width 1000 it gives 1000 by 1920.
  int64_t width = c.Int("width", 0), height = c.Int("height", 0);
  if (const std::string aspect = c.Str("aspect"); !aspect.empty()) {
    auto frame = engine::FrameOf(aspect, c.Str("size"));
    if (!frame) return frame.error();
    if (width == 0) width = frame->width;
    if (height == 0) height = frame->height;
  }
  const std::string from = c.Str("from");
  auto t = server::MakeTimeline(c.Srv, c.Str("name"), from, width, height, c.Num("fps", 0));
  if (!t) return t.error();
  // Reached only once the timeline exists, so a refused request leaves no note behind.
  projects::NoteMade(c.Srv, projects::AgentRunOf(c.Ctx), "timeline", (*t)->id, (*t)->name);
  OpOut out;
  out.Result = json::parse(jsonform::toJSON(**t));
  return out;
}

// The engine answers a step it could not take as a result that failed;
// the caller sees that as the op's error.
errs::Result<OpOut> travelled(errs::Result<engine::Result> r) {
  if (!r) return r.error();
  if (r->status != engine::Outcome::ok)
    return errs::Error(errs::Kind::refused, r->error.empty() ? "the step was not taken" : r->error);
  OpOut out;
  out.Result = json::parse(engine::toJSON(*r));
  return out;
}

// An empty name is recorded as "script", so a step in the history still says whose it was.
std::string whoOf(const OpCall& c) { return c.Ctx.By.empty() ? "script" : c.Ctx.By; }

errs::Result<OpOut> runUndo(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  return travelled(e->Undo(c.Tl, whoOf(c)));
}

errs::Result<OpOut> runRedo(OpCall& c) {
  auto e = c.Srv.Engine();
  if (!e) return errs::Error(errs::Kind::refused, "no project is open");
  return travelled(e->Redo(c.Tl, whoOf(c)));
}

}  // namespace

std::map<std::string, server::OpRunner, std::less<>> timelineRunners() {
  return {{"timeline.new", runTimelineNew}, {"timeline.undo", runUndo}, {"timeline.redo", runRedo}};
}

}  // namespace tulvo::oprun
