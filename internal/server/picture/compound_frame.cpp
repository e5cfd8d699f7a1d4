/*
 * Draws one frame of a compound clip by running a nested Comp over the clip's own timeline and
 * interleaving its colour and alpha into one RGBA picture. The nested Comp is built on the clip's
 * first frame and kept in children_ by clip id, so later calls only map the frame number, draw and
 * copy.
 */
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "internal/engine/eval/speed.h"
#include "internal/server/picture/comp.h"
#include "internal/text/parallel.h"

namespace tulvo::picture {

namespace {

constexpr int deepest = 16;

// Halving before rounding keeps the result even: 405 gives 202.5, then 203, then 406. A side of 0
// becomes 2.
int even(double side) { return std::max(2, 2 * int(std::lround(side / 2))); }

}  // namespace

errs::Result<const text::Pic*> Comp::compoundFrame(std::stop_token stop, const Layer& l,
                                                   int64_t f) {
  // A compound that holds itself would nest without end.
  if (depth_ > deepest) return errs::Error("compound clips nest too deep, or hold each other");
  const engine::Clip& c = *l.C;
  const engine::Source& s = *l.Src;
  auto it = children_.find(c.id);
  if (it == children_.end()) {
    std::shared_ptr<engine::Engine> e = server_.Engine();
    if (!e) e = engine_;
    auto live = e->Get(s.compound);
    if (!live)
      return errs::Error(errs::Kind::notFound,
                         fmt::format("the timeline of {} is gone", s.name.empty() ? s.id : s.name));
    const engine::Timeline& t = *live->timeline;
    CompOpts o = O;
    // A 960 wide output of a 1920 wide timeline gives 0.5, so a nested 1280x720 is drawn at
    // 640x360. It is never enlarged here.
    const double scale = std::min(1.0, double(O.W) / double(std::max<int64_t>(1, timeline_->w)));
    o.W = even(double(t.w) * scale);
    o.H = even(double(t.h) * scale);
    o.FPS = t.fps;
    o.Alpha = true;
    // The nested timeline's frames are not the turns of this one.
    o.Only.reset();
    o.Shared.reset();
    auto child = NewComp(server_, e, live->timeline, std::move(o), spaces_);
    child->depth_ = depth_ + 1;
    it = children_.emplace(c.id, std::move(child)).first;
  }
  Comp& k = *it->second;
  const auto nf = int64_t(std::llround(engine::SrcFrame(c, double(f - c.at))));
  auto canvas = k.Frame(stop, nf);
  if (!canvas) return canvas.error();
  text::Pic& p = nested_[c.id];
  // The buffer is reused while the size holds, so the next call for this clip overwrites the
  // picture returned.
  if (p.W != k.O.W || p.H != k.O.H || p.P.size() != size_t(k.O.W) * size_t(k.O.H) * 4)
    p = text::NewPic(k.O.W, k.O.H);
  const float* rgb = canvas->data();
  const float* a = k.Alpha.data();
  float* dst = p.P.data();
  text::Parallel(k.O.W * k.O.H, [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      for (int ch = 0; ch < 3; ++ch)
        dst[size_t(i) * 4 + size_t(ch)] = rgb[size_t(i) * 3 + size_t(ch)];
      dst[size_t(i) * 4 + 3] = a[i];
    }
  });
  return &p;
}

}  // namespace tulvo::picture
