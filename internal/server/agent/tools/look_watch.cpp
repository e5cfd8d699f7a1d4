/*
 * Answers the look tool's watch mode for a span of the cut. The span is measured by WatchCut,
 * joined with the flashes found by the engine's checks, and shown as one contact sheet of evenly
 * spread frames. The step is recorded only after the measuring and the sheet have succeeded, so an
 * error returned before that leaves none from here.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/checks/checks.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/look_listen.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/server/picture/watch_cut.h"
#include "internal/server/picture/readback/contact_sheet.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// Whether the eye jumps at the cut: the movement on one side runs against
// the other's.
bool jumps(const json& cut) { return cut.value("carries", "") == "the opposite way: it bumps"; }

}  // namespace

errs::Result<server::OpOut> lookWatch(const server::Server& s, const Look& look) {
  const ToolCall& call = look.call;
  const server::OpCall& c = look.op;
  const server::TimelineView& view = look.view;
  const engine::Timeline& t = *view.timeline;
  auto span = c.Span(t);
  if (!span) return span.error();
  const auto [from, to] = *span;
  auto e = s.Engine();
  auto watched = picture::WatchCut(s, e, view.timeline, from, to, call.Ctx.Progress);
  if (!watched) return watched.error();
  const json& w = *watched;

  json flash = json::array();
  // The check covers the whole timeline, so its findings are cut down to the span. The end is left
  // out: a flash at 10 belongs to 10–20 and not to 0–10.
  for (const engine::Finding& f : engine::Check(e->Src(), t))
    if (f.check == "flash" && from <= f.at && f.at < to)
      flash.push_back({{"at", f.at}, {"timecode", TimecodeOf(t, t.start + f.at)}, {"msg", f.msg}});
  json flags = {{"still", w["still"]}, {"black", w["black"]}, {"flash", std::move(flash)}};
  json jumped = json::array();
  // The cuts are passed on only as a list of objects, since reading a key with value() throws on
  // anything else. Otherwise "cuts" is absent and "jumps" stays empty.
  if (const json& cuts = w["cuts"];
      cuts.is_array() && std::all_of(cuts.begin(), cuts.end(), [](const json& x) {
        return x.is_object();
      })) {
    flags["cuts"] = cuts;
    for (const json& cut : cuts)
      if (jumps(cut)) jumped.push_back(cut);
  }
  flags["jumps"] = std::move(jumped);

  // About one frame a second, held between 4 and 24; the lower bound on the rate avoids dividing
  // by zero.
  const int64_t secs = (to - from) / std::max<int64_t>(1, int64_t(t.fps));
  const int64_t n = std::clamp<int64_t>(secs, 4, 24);
  const int64_t u = std::min(engine::Length(t), to) - from;
  // No more frames than the span has inside the cut, so a span of two gives two and not four.
  const int64_t k = std::min(std::max<int64_t>(u, 1), n);
  std::vector<int64_t> frames;
  // Takes the middle of each equal share: for 10 to 20 with four frames, 11, 13, 16 and 18.
  for (int64_t j = 0; j < k; ++j) frames.push_back(from + int64_t((double(j) + 0.5) * double(u) / double(k)));
  auto sheet = readback::ContactSheet(s, view.timeline, frames, 1200);
  if (!sheet) return sheet.error();

  CallStepAs(call, call.Name,
             fmt::format("Watched the cut {}–{}", TimecodeOf(t, t.start + from),
                         TimecodeOf(t, t.start + to)),
             "");
  server::OpOut out;
  out.Result = {{"from", from},
                {"to", to},
                {"flags", std::move(flags)},
                {"still_share", w["still_share"]},
                {"motion", w["motion"]},
                {"burnt_in", w["burnt_in"]},
                {"picture", fmt::format("{} frames spread evenly over the range", k)}};
  out.Images.push_back(std::move(sheet->jpeg));
  return out;
}

}  // namespace tulvo::tools
