/*
 * Gathers what an agent needs to score a cut: a contact sheet, measured numbers, check findings,
 * the brief and a fixed rubric, all in one JSON answer. The cut is the look's view unless a
 * variant is named, and that choice also settles the label and the proposal the brief comes from.
 * The range is resolved on the chosen timeline, and the later measures use that same range. A
 * failed sheet ends the call, while a failed watch or mix just leaves its numbers out.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/checks/brief.h"
#include "internal/engine/model/clips.h"
#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/look_listen.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/server/audiofx/mix.h"
#include "internal/server/oprun/check_runners.h"
#include "internal/server/picture/watch_cut.h"
#include "internal/textfmt/textfmt.h"
#include "internal/server/picture/readback/contact_sheet.h"

namespace tulvo::tools {

namespace {

using nlohmann::json;

// Serves both as the cap on frames picked and as the size of one sheet, so a review fills a single
// sheet.
constexpr int64_t kSheetFrames = 24;

// The rubric refers to cuts_per_minute and longest_still by name, so those keys must stay the same
// in the numbers object.
constexpr const char* kRubric =
    "Judge this cut alone, as an editor would on a first viewing, for the audience and purpose "
    "the artist gave. Score it 1 to 10 overall and on each of story and assembly (does it "
    "build, is the order right, is every shot earning its place), pacing (does it breathe "
    "where it should and move where it should; cuts_per_minute and longest_still help), "
    "picture (framing, continuity, faces kept in frame), sound (dialogue clear, music under "
    "it, no dead air, both channels), and graphics (titles readable and on for long enough). "
    "Then name the two changes that would most improve it, each with its timecode. Craft, not "
    "rules: a cut that meets every check can still lose to an editor's on pacing, story and "
    "shot choice.";

double tenth(double v) { return std::round(v * 10) / 10; }
double hundredth(double v) { return std::round(v * 100) / 100; }

// The longest still stretch in seconds, from the watch's [first, end] pairs.
double longestStill(const json& still, double rate) {
  // Each pair counts end minus first, so [10, 60] at 25 fps gives 2.0 seconds. Anything but an
  // array of pairs leaves the result at 0.
  int64_t longest = 0;
  if (still.is_array())
    for (const json& p : still)
      if (p.is_array() && p.size() == 2) longest = std::max(longest, p[1].get<int64_t>() - p[0].get<int64_t>());
  return tenth(double(longest) / rate);
}

// The share of the span the mix's quiet stretches cover.
double quietShare(const json& quiet, int64_t from, int64_t to) {
  // Quiet stretches totalling 30 frames in a span of 120 give 0.25. The max keeps an empty span
  // from dividing by zero.
  int64_t frames = 0;
  if (quiet.is_array())
    for (const json& p : quiet)
      if (p.is_array() && p.size() == 2) frames += p[1].get<int64_t>() - p[0].get<int64_t>();
  return hundredth(double(frames) / double(std::max<int64_t>(to - from, 1)));
}

}  // namespace

errs::Result<server::OpOut> lookReview(const server::Server& s, const Look& look) {
  const ToolCall& call = look.call;
  const server::OpCall& c = look.op;
  const server::TimelineView& view = look.view;
  auto e = s.Engine();
  std::shared_ptr<const engine::Timeline> t = view.timeline;
  std::string label = "your proposal";
  std::string proposal = Proposal(s, call.Ctx);
  if (const std::string name = c.Str("variant"); !name.empty()) {
    const std::string id =
        call.Ctx.Run.empty() ? "" : runs::AgentsOf(s).Variant(call.Ctx.Run, name);
    if (id.empty())
      return errs::Hinted(errs::Error("no variant " + name), "inspect what=proposals lists yours");
    // A missing engine and an unknown id both end in the "isn't open" error below.
    auto p = e ? e->Proposal(id) : std::nullopt;
    if (!p || !p->after) return errs::Error(fmt::format("variant {} isn't open", name));
    t = std::make_shared<const engine::Timeline>(std::move(*p->after));
    label = "variant " + name;
    // The brief is read from this id, so it has to follow the variant along with the timeline and
    // the label.
    proposal = id;
  }
  // Resolved after the variant is chosen, because the range has to fit the timeline that is
  // reviewed.
  auto span = c.Span(*t);
  if (!span) return span.error();
  const auto [from, to] = *span;
  // Kept at 1 or more, since it divides frame counts below.
  const double rate = std::max(t->fps, 1.0);
  Report(call.Ctx, 0, 0, "Reviewing the cut");
  const double seconds = double(to - from) / rate;

  // One frame for each started second, at least 4 and at most 24, but never more than the span
  // holds: 250 frames at 25 fps give 10.
  const int64_t n = std::min({std::max<int64_t>(int64_t(std::ceil(seconds)), 4), kSheetFrames, to - from});
  std::vector<int64_t> frames;
  // Takes the middle of each of n equal slices: 250 frames with n at 10 give 12, 37, 62 and so on
  // to 237 from the start. As n never exceeds the span, no frame comes twice.
  for (int64_t j = 0; j < n; ++j)
    frames.push_back(from + int64_t(std::floor((double(j) + 0.5) * double(to - from) / double(n))));
  server::OpOut out;
  for (size_t i = 0; i < frames.size(); i += kSheetFrames) {
    std::vector<int64_t> group(frames.begin() + ptrdiff_t(i),
                               frames.begin() + ptrdiff_t(std::min(frames.size(), i + kSheetFrames)));
    auto sheet = readback::ContactSheet(s, t, group, 1200);
    if (!sheet) return sheet.error();
    out.Images.push_back(std::move(sheet->jpeg));
  }

  const int64_t cuts = int64_t(picture::PictureCuts(*t, from, to).size());
  // Spans under a second count as one second for the rate, so one cut in half a second reads as 60
  // a minute, not 120.
  json numbers = {{"seconds", tenth(seconds)},
                  {"cuts", cuts},
                  {"cuts_per_minute", tenth(double(cuts) / std::max(seconds, 1.0) * 60)}};
  // Either measure failing only leaves its numbers out.
  if (auto watched = picture::WatchCut(s, e, t, from, to, call.Ctx.Progress))
    numbers["longest_still"] = longestStill((*watched)["still"], rate);
  if (auto mix = audiofx::MixGet(s, e, t, from, to)) {
    numbers["lufs"] = mix->value("lufs", json());
    numbers["silent_share"] = quietShare(mix->value("quiet", json()), from, to);
  }

  json checks = json::array();
  // A finding at frame 0 stays whatever the range is. With a range of 50 to 100, findings at 0 and
  // 50 are listed and one at 100 is not.
  for (const engine::Finding& f : oprun::ChecksOf(s, t, true, 0))
    if ((from <= f.at && f.at < to) || f.at == 0)
      checks.push_back({{"check", f.check}, {"at", TimecodeOf(*t, t->start + f.at)}, {"msg", f.msg}});

  const size_t sheets = out.Images.size();
  // Positions add the timeline's start before they become timecodes; the length in the step text
  // below is a plain duration and does not.
  json review = {
      {"cut", label},
      {"from", TimecodeOf(*t, t->start + from)},
      {"to", TimecodeOf(*t, t->start + to)},
      {"numbers", std::move(numbers)},
      {"checks", std::move(checks)},
      {"pictures", fmt::format("{} frames, about one a second, left to right then down, in {} sheet{}",
                               frames.size(), sheets, sheets == 1 ? "" : "s")},
      {"frames", frames},
      {"review", kRubric}};
  // Without a proposal or an engine the review simply has no brief. The summary is serialised to
  // text and parsed again to become a JSON value inside the answer.
  if (auto p = proposal.empty() || !e ? std::nullopt : e->Proposal(proposal))
    if (auto summary = engine::BriefSummary(p->brief))
      review["brief"] = json::parse(jsonform::toJSON(*summary));

  CallStepAs(call, call.Name,
             fmt::format("Reviewed {} · {}", label,
                         textfmt::TrimSpace(TimecodeOf(*t, to - from))),
             "");
  out.Result = std::move(review);
  return out;
}

}  // namespace tulvo::tools
