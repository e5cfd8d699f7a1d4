/*
 * Draws the same frames of two timelines side by side and answers with one JPEG and a line of
 * text. Each side starts as a variant name or a fallback and becomes a timeline with a label. Each
 * frame is then read from both sides, the pairs become rows, and the rows are stacked into the
 * sheet. An error on either side ends the call before the step is recorded.
 */
#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/agent/runs/agents.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/look.h"
#include "internal/server/agent/tools/picture_sheets.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/server/projects/record_frames.h"
#include "internal/text/jpeg.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

constexpr size_t kFramesMost = 4;
constexpr int64_t kWidestSide = 960;
constexpr int kQuality = 85;

struct Side {
  std::shared_ptr<const engine::Timeline> timeline;
  std::string label;
};

// The side a variant name gives; an empty name, the fallback.
errs::Result<Side> sideOf(const server::Server& s, const Look& look, const std::string& name,
                          Side fallback) {
  if (name.empty()) return fallback;
  const std::string run = look.call.Ctx.Run;
  // Variant names are looked up within a run, so a call outside one gets the same "no variant"
  // error as an unknown name.
  const std::string id = run.empty() ? "" : runs::AgentsOf(s).Variant(run, name);
  if (id.empty())
    return errs::Hinted(errs::Error("no variant " + name), "inspect what=proposals lists yours");
  auto p = s.Engine()->Proposal(id);
  if (!p || !p->after) return errs::Error(fmt::format("variant {} isn't open", name));
  // The timeline is moved into a shared pointer that the Side owns, so it outlives the proposal
  // read here.
  return Side{std::make_shared<const engine::Timeline>(std::move(*p->after)), "variant " + name};
}

errs::Result<readback::Picture> pictureOf(const server::Server& s, const Side& side, int64_t f,
                                          int64_t width) {
  const engine::Timeline& t = *side.timeline;
  // Frames past a side's end come out black, so timelines of unequal length still pair up: at
  // frame 90, a side of 100 frames shows its picture beside black from a side of 80.
  if (f < engine::Length(t)) {
    auto jpeg = projects::RecordJPEG(s, s.Engine(), side.timeline, f, width, std::nullopt);
    if (!jpeg) return jpeg.error();
    return readback::DecodeJPEG(*jpeg);
  }
  // Keeps the timeline's shape: 960 wide for 1920 by 1080 gives 540. The max guards against
  // dividing by a zero width.
  const int h = int(width * t.h / std::max<int64_t>(t.w, 1));
  return readback::Black(int(width), h);
}

}  // namespace

errs::Result<server::OpOut> lookCompare(const server::Server& s, const Look& look) {
  auto kept = s.Engine()->Get(look.op.Tl);
  if (!kept) return errs::Error("no timeline " + textfmt::Quote(look.op.Tl));
  auto left = sideOf(s, look, look.op.Str("a"), {kept->timeline, "kept"});
  if (!left) return left.error();
  auto right = sideOf(s, look, look.op.Str("b"), {look.view.timeline, "proposed"});
  if (!right) return right.error();
  std::vector<int64_t> frames = look.op.Ints("frames");
  // A frames list wins over at; with neither, frame 0 is compared.
  if (frames.empty()) frames.push_back(look.op.Int("at", 0));
  if (frames.size() > kFramesMost) return errs::Error("compare takes up to 4 frames");
  // This is the width of one side, not of the pair.
  const int64_t half = std::min(look.width, kWidestSide);
  std::vector<readback::Picture> rows;
  for (int64_t f : frames) {
    auto l = pictureOf(s, *left, f, half);
    if (!l) return l.error();
    auto r = pictureOf(s, *right, f, half);
    if (!r) return r.error();
    rows.push_back(Beside(*l, *r));
  }
  const readback::Picture sheet = Stack(rows);
  auto jpeg = text::RGBA8JPEG(sheet.P.data(), sheet.W, sheet.H, kQuality);
  if (!jpeg) return jpeg.error();
  CallStepAs(look.call, "look", fmt::format("Compared {} with {}", left->label, right->label), "");
  const engine::Timeline &lt = *left->timeline, &rt = *right->timeline;
  server::OpOut out;
  out.Result = fmt::format("Left {}, right {}, at frames {} ({} long against {})", left->label,
                           right->label, textfmt::NumberList(frames),
                           TimecodeOf(lt, engine::Length(lt)), TimecodeOf(rt, engine::Length(rt)));
  out.Images.push_back(std::move(*jpeg));
  return out;
}

}  // namespace tulvo::tools
