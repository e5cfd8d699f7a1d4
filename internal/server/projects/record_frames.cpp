/*
 * Draws one frame of a timeline as a JPEG and keeps it in the project's frame cache. RecordJPEG
 * builds a key from the request, the digest from SumOf and the signatures of compound clips, and
 * answers from the cache when it can. Otherwise it passes a drawing to the shared FrameDraws,
 * which composes at the size from RecordSize, scales, crops, encodes and stores under that same
 * key.
 */
#include "internal/server/projects/record_frames.h"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "internal/jsonform/record.h"
#include "internal/osproc/run.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/compounds.h"
#include "internal/server/picture/picture_cache.h"
#include "internal/server/projects/frame_draws.h"
#include "internal/server/projects/frame_encode.h"
#include "internal/server/projects/source_frames.h"
#include "internal/textfmt/sha1.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::projects {

namespace {

constexpr double kLongSide = 1280;
constexpr int kQuality = 88;

const char* const frameHint =
    "motion clips draw slowly the first time and what was drawn is kept: ask "
    "again; for a new "
    "world, motion.render it in run (background) first";

// The drawings of every project, shared by the requests for one key; the
// keys name the project folder.
FrameDraws& draws() {
  // Never destroyed, so a drawing still running while the process exits does not meet a dead
  // object.
  static FrameDraws* all = new FrameDraws();
  return *all;
}

}  // namespace

DrawSize RecordSize(int64_t w, int64_t h, int64_t width) {
  // The floor of 1 here and for the width keeps the divisions below defined for an empty timeline.
  const double longest = double(std::max<int64_t>({w, h, 1}));
  const double wide = double(std::max<int64_t>(w, 1));
  // The scale follows the asked width between two bounds: at least 1280 on the long side, at most
  // the timeline's own size or 1280, whichever is larger. For 3840×2160 at 1920 it is max(0.333,
  // 0.5) = 0.5, so 1920×1080.
  const double scale = std::min(std::max(1.0, kLongSide / longest),
                                std::max(kLongSide / longest, double(width) / wide));
  auto even = [&](int64_t side) {
    // Rounding half the side and doubling it gives an even number: 1000 at a scale of 2/3 is 333.3
    // halved, so 666.
    return int(std::max<int64_t>(2 * textfmt::Round(double(side) * scale / 2), 2));
  };
  return {even(w), even(h)};
}

std::string SumOf(const server::Server& s, engine::Engine& e,
                  const std::shared_ptr<const engine::Timeline>& t) {
  auto live = e.Get(t->id);
  const bool current = live && live->timeline == t;
  const std::string key = e.Dir() + "|" + t->id;
  if (current)
    if (auto kept = s.proj->Sums.Get(key); kept && kept->of == t) return kept->sum;
  std::string sum = textfmt::Sha1Hex(jsonform::toJSON(*t));
  // A proposal has the same folder and id as the current timeline, so storing its digest would
  // push out the current one.
  if (current) s.proj->Sums.Put(key, {t, sum});
  return sum;
}

errs::Result<std::string> RecordJPEG(const server::Server& s, std::shared_ptr<engine::Engine> e,
                                     std::shared_ptr<const engine::Timeline> t, int64_t frame,
                                     int64_t width, const std::optional<server::Crop>& crop,
                                     std::stop_token waiter) {
  // Clamped before the key is built, so widths beyond a limit share one cache entry.
  width = std::clamp(width, kNarrowestFrame, kWidestFrame);
  const DrawSize size = RecordSize(t->w, t->h, width);
  std::string key = fmt::format("tl|{}|{}|{}|{}|{}|{}", e->Dir(), t->id, t->updated, frame, width,
                                SumOf(s, *e, t));
  if (crop) key += fmt::format("|{}|{}|{}|{}", crop->x, crop->y, crop->w, crop->h);
  // An edit inside a compound clip leaves this timeline's record as it was.
  std::set<std::string> seen{t->id};
  key += picture::CompoundSignatures(*e, *t, seen);
  cache::FrameCache& frames = picture::PictureCacheOf(*s.proj).Cache;
  if (cache::Bytes hit = frames.Load(key)) return *hit;

  // The drawing may outlive its requester: it holds the open project.
  std::shared_ptr<server::Proj> held = server::ByID(*s.host, s.proj->Id);
  // Another project object found under the id would not be the one s points to, so it is let go.
  if (held.get() != s.proj) held.reset();
  auto draw = [s, held, e, t, frame, width, crop, size,
               key](std::stop_token stop) -> errs::Result<std::string> {
    auto comp = picture::NewComp(
        s, e, t, {.W = size.w, .H = size.h, .FPS = t->fps, .Dir = e->Dir(), .Few = true});
    auto canvas = comp->Frame(stop, frame);
    if (!canvas) return canvas.error();
    auto scaled = ScaleTo(CanvasRGBA8(canvas->data(), size.w, size.h), int(width), crop);
    comp->Close();
    if (!scaled) return scaled.error();
    auto jpeg = EncodeJPEG(*scaled, kQuality);
    if (!jpeg) return jpeg.error();
    auto bytes = std::make_shared<const std::string>(std::move(*jpeg));
    // Stored by the drawing itself, so those who share it cause one store.
    picture::PictureCacheOf(*s.proj).Cache.Store(key, bytes);
    return *bytes;
  };
  auto late = [] {
    return errs::Hinted(
        errs::Error(errs::Kind::deadline, fmt::format("the frame took over {} to draw",
                                                      osproc::elapsedText(kFrameDrawLimit))),
        frameHint);
  };
  return draws().Await(key, waiter, kFrameDrawLimit, std::move(draw), late);
}

}  // namespace tulvo::projects
