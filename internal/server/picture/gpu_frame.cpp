// A frame drawn whole through the GPU helper: each prepared layer lowered
// to the GPU client's records, and the CPU taking any frame the helper
// can't draw.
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
#include "internal/server/picture/gpu_lowering.h"
#include "internal/server/picture/mask_plane.h"

namespace tulvo::picture {

namespace {

const bool gpuTrace = [] {
  const char* v = std::getenv("TULVO_GPU_TRACE");
  return v && std::string_view(v) == "1";
}();

std::atomic<bool> gpuFailed{false};

// Effects that act on placements and timing before the lowering.
bool beforeLowering(std::string_view kind) {
  return kind == "shake" || kind == "motion_blur" || kind == "smooth_slow" || kind == "steps";
}

// The first effect of the clip the GPU path can't draw yet, or empty.
std::string cpuEffect(const engine::Clip& c, double o) {
  for (const engine::Effect& e : c.fx) {
    if (beforeLowering(e.kind)) continue;
    if (engine::Amount(c, e, o) > 0) return e.kind;
  }
  return "";
}

}  // namespace

void traceGPU(bool on, int64_t f, std::string_view reason) {
  if (gpuTrace) logtail::Logf("gpu trace: frame {} on gpu {} {}", f, on, reason);
}

errs::Result<gpu::Layer> Comp::gpuLayer(const Layer& l, const Drawn& d, int64_t f,
                                        std::string& cpu) {
  const engine::Clip& c = *l.C;
  const int W = O.W, H = O.H;
  if (std::string kind = cpuEffect(c, d.o); !kind.empty()) {
    cpu = fmt::format("clip {}: the effect {} is drawn on the CPU", c.id, kind);
    return gpu::Layer{};
  }
  std::optional<std::vector<float>> mask;
  if (!c.masks.empty()) mask = MaskPlane(c.masks, c, d.here, W, H, true, d.o, d.ar);
  const uint32_t mode = c.layer ? uint32_t(BlendMode(c.layer->blend)) : 0;
  gpu::Layer g = ToGPU(*d.p, d.xs, d.grade.get(), d.ly.tile, std::move(mask), d.ly.radius, d.alpha,
                       d.crop, mode, W, H);
  if (engine::IsAdjustment(c)) {
    g.Floats = {};
    g.Under = true;
  } else if (d.p == &title_ || d.p == &motion_) {
    // Drawn afresh for each such layer of the frame: the layer keeps a copy.
    g.Pic.assign(g.Floats.begin(), g.Floats.end());
    g.Floats = {};
  } else if (!engine::OFXOn(c).empty()) {
    // The plug-ins' output, kept for the frame: the decoder's bytes are not it.
  } else if (auto raw = decodedRGBA(l, f); !raw) {
    return raw.error();
  } else if (*raw && (*raw)->w == d.p->W && (*raw)->h == d.p->H) {
    g.RGBA8 = (*raw)->bytes;
    g.Floats = {};
  }
  for (const engine::Secondary& s : c.secondaries) {
    if (s.off) continue;
    auto prog = progOf(&s.grade, O.Dir);
    if (!prog) return prog.error();
    gpu::Node n{.Grade = gradeOf(prog->get()),
                .Invert = s.invert,
                .Mode = s.mode.empty()         ? 0u
                        : s.mode == "parallel" ? 1u
                        : s.mode == "layer"    ? 2u
                                               : 3u,
                .Mix = float(engine::Strength(s))};
    if (!s.masks.empty()) n.Plane = MaskPlane(s.masks, c, d.here, W, H, false, d.o, d.ar);
    if (s.key) n.Key = KeyOf(*s.key);
    g.Nodes.push_back(std::move(n));
  }
  return g;
}

errs::Result<Comp::OnGPU> Comp::gpuFrame(std::stop_token stop, int64_t f) {
  if (O.CPU) return OnGPU::notDrawn;
  gpu::Engine* e = gpu::Get();
  if (!e) return OnGPU::notDrawn;
  std::vector<gpu::Layer> layers;
  std::vector<bool> used(layers_.size(), false);
  std::string cpu;  // why this frame is drawn on the CPU
  // Every layer is prepared even once the frame is known to go to the CPU,
  // so that its errors fail the frame on either path alike.
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (stop.stop_requested()) return errs::Error(errs::Kind::cancelled, "context canceled");
    const Layer& l = layers_[i];
    if (f >= l.B) ended(l);
    if (f < l.A || f >= l.B || used[i]) continue;
    std::optional<gpu::Matte> matte;
    if (const engine::Layer* ly = l.C->layer.get(); ly && !ly->matte.empty()) {
      for (size_t j = 0; j < layers_.size(); ++j) {
        const Layer& m = layers_[j];
        if (m.Rank != l.Rank + 1 || f < m.A || f >= m.B) continue;
        const std::string& kind = ly->matte;
        matte = gpu::Matte{.Luma = kind.starts_with("luma"),
                           .Inv = kind.size() > 7 && kind.ends_with("inverted")};
        auto drawn = prep(stop, m, f);
        if (!drawn) return drawn.error();
        if (*drawn) {
          auto g = gpuLayer(m, **drawn, f, cpu);
          if (!g) return g.error();
          matte->Layer = std::make_shared<const gpu::Layer>(std::move(*g));
          matte->Alpha = float((*drawn)->alpha);
        }
        used[j] = true;
        break;
      }
    }
    auto drawn = prep(stop, l, f);
    if (!drawn) return drawn.error();
    if (!*drawn) continue;
    auto g = gpuLayer(l, **drawn, f, cpu);
    if (!g) return g.error();
    g->Matte = std::move(matte);
    layers.push_back(std::move(*g));
  }
  if (!cpu.empty()) {
    traceGPU(false, f, cpu);
    return OnGPU::notDrawn;
  }
  std::optional<std::span<float>> alpha;
  if (!Alpha.empty()) alpha = std::span<float>(Alpha);
  errs::Status st = e->frame(uint32_t(O.W), uint32_t(O.H), layers, std::span<float>(Canvas), alpha,
                             "", {}, alpha.has_value());
  if (st) {
    fresh_ = false;
    traceGPU(true, f, "");
    return OnGPU::drawn;
  }
  if (!gpuFailed.exchange(true))
    logtail::Logf("gpu: {}; this frame and others like it are drawn on the CPU",
                  st.error().message());
  traceGPU(false, f, st.error().message());
  return OnGPU::notDrawn;
}

}  // namespace tulvo::picture
