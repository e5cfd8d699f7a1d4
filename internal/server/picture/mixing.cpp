#include "internal/server/picture/mixing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/eval/grade.h"
#include "internal/engine/model/clips.h"
#include "internal/render/blend.h"
#include "internal/render/qualifier.h"
#include "internal/server/picture/lut_file.h"
#include "internal/server/picture/mask_plane.h"
#include "internal/server/picture/mix_pixel.h"

namespace tulvo::picture {

int BlendMode(std::string_view name) {
  static constexpr std::pair<std::string_view, int> modes[] = {
      {"", 0},           {"normal", 0},     {"multiply", 1},   {"screen", 2},
      {"overlay", 3},    {"soft_light", 4}, {"hard_light", 5}, {"add", 6},
      {"difference", 7}, {"darken", 8},     {"lighten", 9},
  };
  for (const auto& [n, mode] : modes)
    if (n == name) return mode;
  return 0;
}

int ModeOf(const engine::Clip& clip) { return clip.layer ? BlendMode(clip.layer->blend) : 0; }

namespace {

// Within the frame: a box reaches no further than the W × H pixels.
Box inFrame(std::optional<Box> within, int W, int H) {
  if (!within) return {0, 0, W, H};
  return {std::clamp(within->x0, 0, W), std::clamp(within->y0, 0, H), std::clamp(within->x1, 0, W),
          std::clamp(within->y1, 0, H)};
}

// Mix's normal mode over a canvas without coverage, pixel by pixel.
void mixNormal(std::span<float> canvas, std::span<const float> buf, int W, const Box& b,
               float strength, bool fresh) {
  eachPixel(b, W, [&](std::size_t i) {
    MixNormalPixel(&canvas[i * 3], load(&buf[i * 4]), strength, fresh);
  });
}

// The same in a blend mode.
void mixBlend(std::span<float> canvas, std::span<const float> buf, int W, const Box& b, int mode,
              float strength, bool fresh) {
  eachPixel(b, W, [&](std::size_t i) {
    MixBlendPixel(&canvas[i * 3], load(&buf[i * 4]), strength, mode, fresh);
  });
}

}  // namespace

void Mix(std::span<float> canvas, std::span<float> alpha, std::span<const float> buf, int W, int H,
         const engine::Clip& clip, double s, bool fresh, std::optional<Box> within) {
  const int mode = ModeOf(clip);
  const bool adjustment = engine::IsAdjustment(clip);
  const bool covered = !alpha.empty();
  const auto strength = static_cast<float>(s);
  const Box b = inFrame(within, W, H);
  if (fresh && (b.x0 > 0 || b.y0 > 0 || b.x1 < W || b.y1 < H)) {
    // A pixel that takes nothing is left as it is, so over a canvas
    // cleared whole only the box has to be mixed.
    text::Clear(canvas);
    text::Clear(alpha);
    fresh = false;
  }

  if (!covered && mode == 0) return mixNormal(canvas, buf, W, b, strength, fresh);
  if (!covered) return mixBlend(canvas, buf, W, b, mode, strength, fresh);

  eachPixel(b, W, [&](std::size_t i) {
    float* d = &canvas[i * 3];
    if (fresh) {
      for (int ch = 0; ch < 3; ++ch) d[ch] = 0;
      alpha[i] = 0;
    }
    const float la = buf[i * 4 + 3];
    if (!(la * strength > 0)) return;
    const float a = std::min(1.0f, la * strength);
    // What the pixel holds: nothing yet over a fresh canvas.
    const std::array<float, 3> under =
        fresh ? std::array<float, 3>{} : std::array{d[0], d[1], d[2]};
    const float c = fresh ? 0.0f : alpha[i];
    std::array<float, 3> e{}, blend{};
    for (int ch = 0; ch < 3; ++ch) {
      e[ch] = std::min(1.0f, buf[i * 4 + ch] / la);
      // Normal mode is the layer's colour: no call a channel.
      blend[ch] = mode == 0 ? e[ch] : render::BlendCh(mode, e[ch], under[ch]);
    }
    if (!adjustment) {
      // Over an empty pixel the layer's own colour goes in, over an opaque
      // one the blend; coverage between weighs the two.
      const float k = (1 - a) * c, r = k + a;
      for (int ch = 0; ch < 3; ++ch)
        d[ch] = (((blend[ch] - e[ch]) * c + e[ch]) * a + under[ch] * k) / r;
      alpha[i] = r;
    } else if (c > 0) {
      // The adjustment layer's picture is the canvas times its coverage, so
      // a / c is the layer's own strength.
      const float own = std::min(1.0f, a / c);
      for (int ch = 0; ch < 3; ++ch) d[ch] = under[ch] + (blend[ch] - under[ch]) * own;
    }
  });
}

errs::Result<ProgRef> progOf(const engine::Grade* g, std::string_view folder) {
  if (!g) return ProgRef{};
  auto p = std::make_shared<GradeProg>();
  p->M = engine::Matrix(g);
  p->Wheels = engine::HasWheels(*g);
  p->G = *g;
  p->Mix = 1;
  if (g->curves) {
    const engine::Curves& cv = *g->curves;
    auto samples = std::make_shared<CurveSamples>();
    const std::vector<engine::Point>* channels[] = {&cv.r, &cv.g, &cv.b};
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i < kCurveSamples; ++i)
        (*samples)[c * kCurveSamples + i] =
            static_cast<float>(engine::CurveAt(*channels[c], engine::CurveAt(cv.m, i / 1024.0)));
    p->Curve = std::move(samples);
  }
  if (!g->lut.empty()) {
    auto path = LutFile(folder, g->lut);
    if (!path) return path.error();
    auto cube = LoadCube(*path);
    if (!cube) return cube.error();
    p->Lut = std::move(*cube);
    if (g->lut_mix > 0) p->Mix = static_cast<float>(g->lut_mix);
  }
  return ProgRef(std::move(p));
}

namespace {

struct Node {
  const engine::Secondary* s = nullptr;
  ProgRef prog;
  std::vector<float> own;        // the mask's plane when none is kept
  const float* plane = nullptr;  // own's or the kept one's, none without a mask
  float mix = 1;
  bool serial = true, parallel = false, layer = false;
};

}  // namespace

errs::Status secondaries(std::span<float> buf, int W, int H, const engine::Clip& clip,
                         const core::Xform& here, double o, double ar, std::string_view folder,
                         std::optional<Box> within, std::vector<MaskCache>* kept) {
  std::vector<Node> nodes;
  for (std::size_t i = 0; i < clip.secondaries.size(); ++i) {
    const engine::Secondary& s = clip.secondaries[i];
    if (s.off) continue;
    auto prog = progOf(&s.grade, folder);
    if (!prog) return prog.error();
    Node n{.s = &s, .prog = std::move(*prog), .mix = static_cast<float>(engine::Strength(s))};
    if (kept) {
      const std::vector<float>* plane = nodePlane(*kept, clip, i, here, o, ar, W, H);
      n.plane = plane ? plane->data() : nullptr;
    } else if (!s.masks.empty()) {
      // A moved vector keeps its values where they are.
      n.own = MaskPlane(s.masks, clip, here, W, H, false, o, ar);
      n.plane = n.own.data();
    }
    // The first node starts the first group whatever its mode says.
    if (!nodes.empty()) {
      // Only an empty mode starts a group; an unknown one grades the
      // group's input like a serial node without starting one.
      n.serial = s.mode.empty();
      n.parallel = s.mode == "parallel";
      n.layer = s.mode == "layer";
    }
    nodes.push_back(std::move(n));
  }
  if (nodes.empty()) return {};

  eachPixel(inFrame(within, W, H), W, [&](std::size_t i) {
    float* px = &buf[i * 4];
    const float a = px[3];
    if (!(a > 0)) return;
    const std::array<float, 3> in{px[0] / a, px[1] / a, px[2] / a};
    std::array<float, 3> cur = in, inp = in;
    int k = 0;
    for (const Node& n : nodes) {
      if (n.serial) {
        // A serial node starts a group that grades the result so far.
        k = 0;
        inp = cur;
      }
      float m = n.plane ? n.plane[i] : 1.0f;
      if (n.s->key) m *= render::Qualified(*n.s->key, inp[0], inp[1], inp[2]);
      const auto out = n.prog->Apply(inp[0], inp[1], inp[2]);
      ++k;
      const float w = (n.s->invert ? 1 - m : m) * n.mix;
      for (int ch = 0; ch < 3; ++ch) {
        if (n.layer) {
          cur[ch] += (out[ch] - cur[ch]) * w;
        } else {
          const float res = inp[ch] + (out[ch] - inp[ch]) * w;
          cur[ch] = n.parallel ? cur[ch] + (res - cur[ch]) / static_cast<float>(k) : res;
        }
      }
    }
    for (int ch = 0; ch < 3; ++ch) px[ch] = cur[ch] * a;
  });
  return {};
}

const std::vector<float>* nodePlane(std::vector<MaskCache>& kept, const engine::Clip& clip,
                                    std::size_t i, const core::Xform& here, double o, double ar,
                                    int W, int H) {
  kept.resize(clip.secondaries.size());
  const engine::Secondary& s = clip.secondaries[i];
  if (s.masks.empty()) {
    // A plane kept while the node had masks is let go.
    kept[i] = MaskCache{};
    return nullptr;
  }
  return &kept[i].Plane(PlaceMasks(s.masks, clip, here, false, o, ar), W, H);
}

}  // namespace tulvo::picture
