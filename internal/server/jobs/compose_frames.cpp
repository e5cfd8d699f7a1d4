#include "internal/server/jobs/compose_frames.h"

#include <vector>

#include "internal/server/picture/comp.h"

namespace tulvo::jobs {

errs::Status composeFrames(std::stop_token stop, const server::Server& s,
                           std::shared_ptr<engine::Engine> e,
                           std::shared_ptr<const engine::Timeline> t, const Plan& plan,
                           int64_t first, int64_t end, const picture::CompOpts& o,
                           const FrameSink& sink) {
  // Closed on every way out by its destructor.
  std::unique_ptr<picture::Comp> comp = picture::NewComp(s, std::move(e), std::move(t), o);
  comp->Pack = plan.gpuPack();
  std::vector<uint8_t> buf(size_t(o.W) * size_t(o.H) * plan.PixelBytes());
  for (int64_t f = first; f < end; ++f) {
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    auto canvas = comp->Frame(stop, f);
    if (!canvas) return canvas.error();
    plan.frameOut(*comp, f, *canvas, buf);
    if (errs::Status st = sink(f, buf); !st) return st;
  }
  return {};
}

}  // namespace tulvo::jobs
