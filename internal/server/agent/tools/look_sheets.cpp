/*
 * Makes contact sheets of the cut, of one source or of several sources, each with a caption naming
 * the frames shown. lookFrames turns the call's arguments into a frame list and hands it to the
 * cut's or the source's sheet maker; a list of source ids goes to lookSheets instead. A source's
 * kept sheet is used where it fits the request, which spares drawing a new one. Steps are recorded
 * once a sheet is ready, so a failed look leaves none.
 */
#include <fmt/format.h>

#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/script/spread.h"
#include "internal/server/agent/tools/call_context.h"
#include "internal/server/agent/tools/look.h"
#include "internal/server/agent/tools/timeline_reader.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::tools {

namespace {

using Answer = errs::Result<server::OpOut>;

constexpr int64_t kStripMost = 12, kSheetMost = 24;
constexpr int64_t kSheetWidth = 1200;
constexpr size_t kSourcesMost = 8;

// The mode's own name goes into the message, as in "at most 12 frames in a strip".
errs::Error tooMany(int64_t cap, const std::string& what) {
  return errs::Error(fmt::format("at most {} frames in a {}", cap, what));
}

int64_t sheetWidth(const server::OpCall& op) { return op.Int("width", kSheetWidth); }

Answer sheetOfTheCut(const server::Server& s, const Look& look, std::vector<int64_t> frames) {
  const engine::Timeline& t = *look.view.timeline;
  auto sheet =
      readback::ContactSheet(s, look.view.timeline, std::move(frames), sheetWidth(look.op));
  if (!sheet) return sheet.error();
  std::string cells;
  // The caption follows the frames the sheet reports rather than those asked for, so text and
  // cells agree. The timecode adds the timeline's start; the bare frame number does not.
  for (int64_t f : sheet->frames)
    cells += fmt::format("{}{} ({})", cells.empty() ? "" : ", ", f, TimecodeOf(t, f + t.start));
  // The picture is stored under a run, so outside one the step gets an empty link.
  const std::string link =
      look.call.Ctx.Run.empty() ? "" : keepSeen(s, look.call.Ctx.Run, sheet->jpeg);
  CallStepAs(look.call, "look",
             fmt::format("Looked over the cut · {} frames", sheet->frames.size()), link);
  return Pictured("In order, left to right then down: " + cells, std::move(sheet->jpeg));
}

Answer sheetOfTheSource(const server::Server& s, const Look& look, const engine::Source& src,
                        std::vector<int64_t> frames) {
  auto sheet = readback::SourceSheet(s, src, std::move(frames), sheetWidth(look.op));
  if (!sheet) return sheet.error();
  CallStepAs(look.call, "look",
             fmt::format("Looked through {} · {} frames", src.id, sheet->read.size()), "");
  return Pictured(sheetCaption(src.id, sheet->read, sheet->missed), std::move(sheet->jpeg));
}

}  // namespace

Answer lookFrames(const server::Server& s, const Look& look) {
  const server::OpCall& op = look.op;
  const std::string what = op.Str("what");
  const bool strip = what == "strip";
  // Several sources take precedence over the other frame arguments; a strip ignores srcs and
  // carries on below.
  if (std::vector<std::string> ids = op.Strs("srcs"); !strip && !ids.empty())
    return lookSheets(s, look.call, ids);
  const int64_t cap = strip ? kStripMost : kSheetMost;
  std::vector<int64_t> frames = op.Ints("frames");
  const bool ofSource = !op.Str("src").empty();
  // Without a src, listed frames belong to the cut and are passed on as given.
  if (!frames.empty() && !ofSource) {
    if (int64_t(frames.size()) > cap) return tooMany(cap, what);
    return sheetOfTheCut(s, look, std::move(frames));
  }
  if (!frames.empty()) {
    auto src = op.Source(true);
    if (!src) return src.error();
    if (int64_t(frames.size()) > cap) return tooMany(cap, what);
    // Source frames are pulled into range: for a source of 100 frames, 250 becomes 99 and -5
    // becomes 0. The outer max keeps the upper bound from going below the lower one when the
    // source has no frames.
    const int64_t last = std::max<int64_t>((*src)->frames - 1, 0);
    for (int64_t& f : frames) f = std::clamp<int64_t>(f, 0, last);
    return sheetOfTheSource(s, look, **src, std::move(frames));
  }
  // A count outside the range is clamped rather than refused, unlike a frames list that is too
  // long.
  const int64_t n = std::clamp<int64_t>(op.Int("count", strip ? 8 : 12), 1, cap);
  // Takes n neighbouring frames around at: 8 around 100 gives 96 to 103, and 5 gives 98 to 102. A
  // from in the call turns this off and the range below applies.
  if (strip && op.Has("at") && !op.Has("from")) {
    const int64_t at = op.Int("at", 0);
    for (int64_t f = at - n / 2; f <= at + (n - 1) / 2; ++f) frames.push_back(f);
    return sheetOfTheCut(s, look, std::move(frames));
  }
  const int64_t from = op.Int("from", 0), to = op.Int("to", -1);
  std::shared_ptr<const engine::Source> src;
  int64_t last = engine::Length(*look.view.timeline) - 1;
  if (ofSource) {
    auto found = op.Source(true);
    if (!found) return found.error();
    src = *found;
    last = src->frames - 1;
  }
  // The end is inclusive. A negative to, or one past the last frame, means the last: with 100
  // frames, both -1 and 500 give 99.
  const int64_t end = to < 0 || to > last ? last : to;
  frames = script::Spread(from, end, n, end + 1);
  if (!src) return sheetOfTheCut(s, look, std::move(frames));
  // Tried after the source is known but before drawing, as it replaces the frames just spread.
  if (auto kept = keptSheetAsked(s, op, *src)) {
    CallStepAs(look.call, "look",
               fmt::format("Looked through {} · {} frames", src->id, kept->frames.size()), "");
    return Pictured(sheetCaption(src->id, kept->frames, {}), std::move(kept->jpeg));
  }
  return sheetOfTheSource(s, look, *src, std::move(frames));
}

// The kept sheet stands for a look with default settings, so a range, a count, a frames list or
// another width rules it out. Nothing returned means the caller has to draw.
std::optional<readback::Kept> keptSheetAsked(const server::Server& s, const server::OpCall& op,
                                             const engine::Source& src) {
  for (const char* key : {"from", "to", "count", "frames"})
    if (op.Has(key)) return std::nullopt;
  if (sheetWidth(op) != kSheetWidth) return std::nullopt;
  readback::Kept kept = readback::KeptSheet(s, src);
  if (!kept.found) return std::nullopt;
  return kept;
}

std::string sheetCaption(const std::string& id, const std::vector<int64_t>& read,
                         const std::vector<int64_t>& missed) {
  std::string caption =
      fmt::format("{}, its own frames in order: {}", id, textfmt::NumberList(read));
  if (!missed.empty())
    caption +=
        fmt::format("; frames {} could not be read and are left out", textfmt::NumberList(missed));
  return caption;
}

Answer lookSheets(const server::Server& s, const ToolCall& call,
                  const std::vector<std::string>& ids) {
  if (ids.size() > kSourcesMost)
    return errs::Error(
        fmt::format("at most {} sources in one look, so each sheet stays readable", kSourcesMost));
  // Held for the whole loop, because the src pointers found below point into it.
  const engine::Sources sources = s.Engine()->Src();
  std::vector<std::string> captions;
  server::OpOut out;
  for (const std::string& id : ids) {
    const engine::Source* src = sources.find(id);
    // An unknown id fails the whole look, whereas a source without a picture or one that can't be
    // read is noted in the captions and the rest go on.
    if (!src)
      return errs::Hinted(errs::Error("no source " + id), "inspect what=sources lists them");
    if (src->media.empty()) {
      captions.push_back(id + " has no picture (left out)");
      continue;
    }
    if (readback::Kept kept = readback::KeptSheet(s, *src); kept.found) {
      captions.push_back(sheetCaption(id, kept.frames, {}));
      out.Images.push_back(std::move(kept.jpeg));
      continue;
    }
    // Drawn with the kept sheet's frame choice and the default width.
    auto sheet = readback::SourceSheet(s, *src, readback::KeptFrames(src->frames), kSheetWidth);
    if (!sheet) {
      captions.push_back(fmt::format("{} could not be read: {}", id, sheet.error().message()));
      continue;
    }
    captions.push_back(sheetCaption(id, sheet->read, sheet->missed));
    out.Images.push_back(std::move(sheet->jpeg));
  }
  std::string joined;
  for (const std::string& c : captions) joined += (joined.empty() ? "" : "; ") + c;
  // Captions also cover the sources left out, so when no picture was made the error can say why
  // for each of them.
  if (out.Images.empty()) return errs::Error("none of them has a picture to show: " + joined);
  CallStepAs(call, "look", fmt::format("Looked through {} sources", out.Images.size()), "");
  out.Result = "One picture a source, in this order: " + joined;
  return out;
}

}  // namespace tulvo::tools
