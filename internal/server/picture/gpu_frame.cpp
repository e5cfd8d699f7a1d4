// A frame drawn whole through the GPU helper: each prepared layer lowered
// to the GPU client's records, and the CPU taking any frame the helper
// can't draw.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string_view>

#include <fmt/format.h>

#include "internal/engine/eval/grade.h"
#include "internal/engine/eval/keys.h"
#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/logtail/log.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/drawn.h"
#include "internal/server/picture/gpu_effects.h"
#include "internal/server/picture/gpu_lowering.h"
#include "internal/server/picture/mask_plane.h"
#include "internal/server/picture/mixing.h"
#include "internal/server/picture/trails.h"
#include "internal/text/blur.h"
#include "internal/text/colours.h"

namespace tulvo::picture {

namespace {

// Read once, when the program starts; changing the variable later has no effect.
const bool gpuTrace = [] {
  const char* v = std::getenv("TULVO_GPU_TRACE");
  return v && std::string_view(v) == "1";
}();

std::atomic<bool> gpuFailed{false};

// The helper could not draw frame f: the first time in the process it is
// logged; the frame goes to the CPU.
void failed(int64_t f, const errs::Error& why) {
  // The exchange sets the flag and gives its former value in one step, so of several threads
  // failing at once just one logs. The trace line, when tracing is on, is written for every
  // failure.
  if (!gpuFailed.exchange(true))
    logtail::Logf("gpu: {}; this frame and others like it are drawn on the CPU", why.message());
  traceGPU(false, f, why.message());
}

}  // namespace

void traceGPU(bool on, int64_t f, std::string_view reason) {
  if (gpuTrace) logtail::Logf("gpu trace: frame {} on gpu {} {}", f, on, reason);
}

// The address sets this Comp's states in the helper apart from those of other Comps alive at the
// same time, which may hold clips with the same ids.
std::string Comp::statePrefix() const {
  return fmt::format("{:#x}/", reinterpret_cast<uintptr_t>(this));
}

// Lowers one prepared layer: ToGPU fills the placement and grade, then one source is chosen for
// the pixels, then fill, nodes, effects and states are added. It also updates trails_, so calling
// it counts as drawing the layer at f: a second call for the same f restarts a trail.
errs::Result<gpu::Layer> Comp::gpuLayer(const Layer& l, const Drawn& d, int64_t f) {
  const engine::Clip& c = *l.C;
  const int W = O.W, H = O.H;
  std::optional<std::vector<float>> mask;
  if (!c.masks.empty())
    mask = masks_[c.id].Plane(PlaceMasks(c.masks, c, d.here, true, d.o, d.ar), W, H);
  const uint32_t mode = c.layer ? uint32_t(BlendMode(c.layer->blend)) : 0;
  gpu::Layer g = ToGPU(*d.p, d.xs, d.grade.get(), d.ly.tile, std::move(mask), d.ly.radius, d.alpha,
                       d.crop, mode, W, H);
  // The order of these tests matters: an adjustment sends no picture whatever else it has, and
  // plug-in output must be caught before the decoder's bytes are considered.
  if (engine::IsAdjustment(c)) {
    g.Floats = {};
    g.Under = true;
  } else if (d.p == &title_ || d.p == &motion_) {
    // Drawn afresh for each such layer of the frame: the layer keeps a copy.
    g.Pic.assign(g.Floats.begin(), g.Floats.end());
    g.Floats = {};
  } else if (d.yuv) {
    g.Floats = {};
    g.YUV = d.yuv;
  } else if (!engine::OFXOn(c).empty()) {
    // The plug-ins' output, kept for the frame: the decoder's bytes are not it.
  } else if (auto raw = decodedRGBA(l, f); !raw) {
    return raw.error();
  } else if (*raw && (*raw)->w == d.p->W && (*raw)->h == d.p->H) {
    // The bytes replace the floats only when their size is that of the prepared picture; otherwise
    // the floats set by ToGPU stay.
    g.RGBA8 = (*raw)->bytes;
    g.Mark = (*raw)->mark;
    g.Floats = {};
  }
  if (const engine::Effect* e = engine::EffectOf(c, "fill_blur"); e && !engine::Made(c)) {
    if (const double a = engine::Amount(c, *e, d.o); a > 0) {
      const double sigma = 0.035 * a * H;
      // Covers the frame and a little more behind the picture.
      const double m = 1.08 * std::max(W / d.fw, H / d.fh);
      // The larger ratio is taken so that both sides are covered: a 480 × 540 picture on 1920 ×
      // 1080 has ratios 4 and 2, so m is 4.32 and the fill 2073.6 × 2332.8.
      g.Fill = gpu::LayerFill{.Xs = {.W = d.fw * m, .H = d.fh * m, .CX = W * 0.5, .CY = H * 0.5}};
      if (sigma >= 0.5) {
        const std::array<int, 3> b = text::BoxesFor(sigma);
        g.Fill->Boxes = {b[0], b[1], b[2]};
      }
    }
  }
  // A clip without nodes makes no entry of its own.
  std::vector<MaskCache>* kept = c.secondaries.empty() ? nullptr : &nodeMasks_[c.id];
  // kept is null only when there are no secondaries, and then the body, which dereferences it,
  // doesn't run. i counts nodes that are off as well, so nodePlane is given a node's place in the
  // clip, not its place in g.Nodes.
  for (size_t i = 0; i < c.secondaries.size(); ++i) {
    const engine::Secondary& s = c.secondaries[i];
    if (s.off) continue;
    auto prog = progOf(&s.grade, O.Dir);
    if (!prog) return prog.error();
    // An empty mode is 0, and a name other than the two listed becomes 3.
    gpu::Node n{.Grade = gradeOf(prog->get()),
                .Invert = s.invert,
                .Mode = s.mode.empty()         ? 0u
                        : s.mode == "parallel" ? 1u
                        : s.mode == "layer"    ? 2u
                                               : 3u,
                .Mix = float(engine::Strength(s))};
    if (const std::vector<float>* plane = nodePlane(*kept, c, i, d.here, d.o, d.ar, W, H))
      n.Plane = *plane;
    if (s.key) n.Key = KeyOf(*s.key);
    g.Nodes.push_back(std::move(n));
  }
  g.FX = FxOf(c, f, W, H, d.o);
  if (const engine::Effect* e = engine::EffectOf(c, "echo")) {
    if (const double a = engine::Amount(c, *e, d.o); a > 0) {
      Trail& kept = trails_[c.id];
      // The state is restarted as long as the clip's entry isn't marked as held by the GPU. The
      // fade stops growing at an amount of 1: 0.5 gives 0.705, and 1 or more gives 0.91.
      g.Echo = gpu::State{.key = statePrefix() + c.id,
                          .reset = !kept.gpu,
                          .fade = float(0.41 * std::min(a, 1.0) + 0.5)};
      kept.gpu = true;
      // The picture kept on the CPU side is dropped, since the echo now builds up in the helper.
      kept.pic = {};
      kept.frame = f;
    }
  }
  if (const engine::Effect* e = engine::EffectOf(c, "trail")) {
    if (const double a = engine::Amount(c, *e, d.o); a > 0) {
      const std::string key = trailKey(c);
      auto it = trails_.find(key);
      // The trail goes on only from the frame just before: after frame 10, frame 11 continues it,
      // while 12, or 10 again, starts it anew.
      const bool reset = it == trails_.end() || !it->second.gpu || f != it->second.frame + 1;
      if (reset) it = trails_.insert_or_assign(key, Trail{}).first;
      g.Trail = gpu::State{
          .key = statePrefix() + key, .reset = reset, .fade = float(0.35 * std::min(a, 1.0) + 0.5)};
      if (!e->color.empty() && e->color != "none")
        g.Trail->tint = text::RGBOf(e->color, {255, 255, 255, 255});
      it->second.gpu = true;
      it->second.frame = f;
    }
  }
  return g;
}

// Brings a layer's echo and trail up to frame f without drawing a picture, by sending the helper
// that layer alone.
errs::Result<Comp::OnGPU> Comp::gpuWarm(std::stop_token stop, const Layer& l, int64_t f) {
  auto drawn = prep(stop, l, f, true, true);
  if (!drawn) return drawn.error();
  // A layer with nothing to show at f has nothing to fold in, which counts as done.
  if (!*drawn) return OnGPU::drawn;
  auto g = gpuLayer(l, **drawn, f);
  if (!g) return g.error();
  gpu::Engine* e = gpu::Get();
  if (!e) return OnGPU::notDrawn;
  const std::vector<gpu::Layer> one = {std::move(*g)};
  // Neither a canvas nor a pack: the helper only folds the layer into its states.
  if (errs::Status st =
          e->frame(uint32_t(O.W), uint32_t(O.H), one, std::nullopt, std::nullopt, "", {}, false);
      !st) {
    failed(f, st.error());
    return OnGPU::notDrawn;
  }
  return OnGPU::drawn;
}

// Lowers the layers covering f in the order of layers_ and sends them in one call. A missing
// helper or a failed draw gives notDrawn, which leaves the frame to the CPU; a cancelled stop or a
// layer that can't be prepared or lowered is an error instead.
errs::Result<Comp::OnGPU> Comp::gpuFrame(std::stop_token stop, int64_t f) {
  if (O.CPU) return OnGPU::notDrawn;
  gpu::Engine* e = gpu::Get();
  if (!e) return OnGPU::notDrawn;
  std::vector<gpu::Layer> layers;
  std::vector<bool> used(layers_.size(), false);
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    const Layer& l = layers_[i];
    if (f >= l.B) ended(l);
    // A layer covers A up to but not including B. One already taken as another's matte is not
    // drawn by itself.
    if (f < l.A || f >= l.B || used[i]) continue;
    std::optional<gpu::Matte> matte;
    if (const engine::Layer* ly = l.C->layer.get(); ly && !ly->matte.empty()) {
      // The matte is the first layer ranked one above this one that covers f; the search ends
      // there.
      for (size_t j = 0; j < layers_.size(); ++j) {
        const Layer& m = layers_[j];
        if (m.Rank != l.Rank + 1 || f < m.A || f >= m.B) continue;
        const std::string& kind = ly->matte;
        matte = gpu::Matte{.Luma = kind.starts_with("luma"),
                           .Inv = kind.size() > 7 && kind.ends_with("inverted")};
        auto drawn = prep(stop, m, f, true, true);
        if (!drawn) return drawn.error();
        // When the matte's layer has nothing to show, the matte is still passed on, with its Layer
        // unset, and the layer is still marked as used.
        if (*drawn) {
          auto g = gpuLayer(m, **drawn, f);
          if (!g) return g.error();
          matte->Layer = std::make_shared<const gpu::Layer>(std::move(*g));
          matte->Alpha = float((*drawn)->alpha);
        }
        used[j] = true;
        break;
      }
    }
    auto drawn = prep(stop, l, f, true, true);
    if (!drawn) return drawn.error();
    if (!*drawn) continue;
    auto g = gpuLayer(l, **drawn, f);
    if (!g) return g.error();
    g->Matte = std::move(matte);
    layers.push_back(std::move(*g));
  }
  const uint32_t W = uint32_t(O.W), H = uint32_t(O.H);
  // A packed result is the output itself: never for a compound's child,
  // whose canvas stays in the working space, nor for an ACES picture,
  // whose output transform runs on the canvas.
  if (!Pack.empty() && depth_ == 0 && !aces_) {
    // The table's number is bytes per pixel: 4 at 1920 × 1080 gives 8,294,400. Packed is
    // reallocated only when the size changes, so its memory serves frame after frame.
    const auto form = gpu::Packs.find(Pack);
    const size_t bytes = size_t(W) * H * (form == gpu::Packs.end() ? 0 : form->second);
    if (Packed.size() != bytes) Packed.assign(bytes, 0);
    // A failed packed frame is tried unpacked, without a word.
    if (e->frame(W, H, layers, std::nullopt, std::nullopt, Pack,
                 std::as_writable_bytes(std::span(Packed)), Pack == "rgba64le")) {
      // Notes which frame Packed now holds; the canvas is not written on this path.
      PackedF = f;
      traceGPU(true, f, "packed");
      return OnGPU::drawn;
    }
  }
  std::optional<std::span<float>> alpha;
  if (!Alpha.empty()) alpha = std::span<float>(Alpha);
  errs::Status st = e->frame(W, H, layers, GPUCanvas, alpha);
  if (st) {
    fresh_ = false;
    traceGPU(true, f, "");
    return OnGPU::drawn;
  }
  failed(f, st.error());
  return OnGPU::notDrawn;
}

}  // namespace tulvo::picture
