/*
 * Sweeps the canvas in bands between the rectangles' top and bottom edges. Within a band,
 * neighbouring cells with the same layers join into spans, and a span then lengthens an alike box
 * ending at the band's top. Boxes that may still grow wait in `open`; finished ones go to `done`.
 */
#include "gpu/src/engine/run_regions.h"

#include <algorithm>
#include <iterator>

namespace tulvo::gpu {

std::vector<RunRegion> RunRegions(std::span<const PixelBox> rects, std::uint32_t w, std::uint32_t h,
                                  bool empty) {
  // Each rectangle widened to whole quads, and where the boxes may change.
  std::vector<PixelBox> reach;
  std::vector<std::uint32_t> xs, ys;
  for (std::size_t k = 0; k < rects.size(); ++k) {
    PixelBox r = empty && k == 0 ? PixelBox{0, 0, w, h} : OnCanvas(rects[k], w, h);
    // An emptied rectangle is still pushed, so that reach[k] stays layer k. Emptying comes before
    // the widening, which would turn x 5..5 into 4..8.
    if (r[0] >= r[2] || r[1] >= r[3]) r = {};
    r[0] = r[0] / 4 * 4;
    r[2] = std::min(w, (r[2] + 3) / 4 * 4);
    reach.push_back(r);
    if (r[0] >= r[2]) continue;
    xs.insert(xs.end(), {r[0], r[2]});
    ys.insert(ys.end(), {r[1], r[3]});
  }
  for (auto* cuts : {&xs, &ys}) {
    std::ranges::sort(*cuts);
    cuts->erase(std::unique(cuts->begin(), cuts->end()), cuts->end());
  }
  std::vector<RunRegion> done, open;
  for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
    const std::uint32_t y0 = ys[j], y1 = ys[j + 1];
    // The band's spans: cells reached by the same layers, joined across.
    std::vector<RunRegion> spans;
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
      std::vector<std::uint32_t> in;
      for (std::uint32_t k = 0; k < reach.size(); ++k) {
        const PixelBox& r = reach[k];
        // Every edge is a cut, so a layer covers a cell wholly or not at all.
        if (r[0] <= xs[i] && xs[i + 1] <= r[2] && r[1] <= y0 && y1 <= r[3]) in.push_back(k);
      }
      if (in.empty()) continue;
      // The edge test keeps spans from joining across a skipped cell.
      if (!spans.empty() && spans.back().box[2] == xs[i] && spans.back().layers == in)
        spans.back().box[2] = xs[i + 1];
      else
        spans.push_back({{xs[i], y0, xs[i + 1], y1}, std::move(in)});
    }
    // A span under one of the band above, alike, lengthens it.
    std::vector<RunRegion> next;
    for (RunRegion& s : spans) {
      auto above = std::ranges::find_if(open, [&](const RunRegion& o) {
        return o.box[0] == s.box[0] && o.box[2] == s.box[2] && o.box[3] == y0 &&
               o.layers == s.layers;
      });
      if (above != open.end()) {
        above->box[3] = y1;
        next.push_back(std::move(*above));
        open.erase(above);
      } else {
        next.push_back(std::move(s));
      }
    }
    // Whatever no span of this band took over can't grow any further.
    std::ranges::move(open, std::back_inserter(done));
    open = std::move(next);
  }
  std::ranges::move(open, std::back_inserter(done));
  return done;
}

}  // namespace tulvo::gpu
