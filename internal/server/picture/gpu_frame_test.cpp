// Frames drawn through the GPU helper against the same frames on the CPU.
// The helper is decided once a process, so each test runs its body in a
// fresh process of this program with the helper it sets up.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/gpu/fake_gpu_test.h"
#include "internal/logtail/tail.h"
#include "internal/render/looks.h"
#include "internal/server/jobs/plan.h"
#include "internal/server/picture/comp_fixture_test.h"
#include "internal/server/picture/parity_test.h"
#include "internal/testdir/children.h"
#include "internal/text/blur.h"

namespace tulvo::picture {
namespace {

using testing::ClipOf;
constexpr auto inFreshProcess = &testing::InFreshProcess;
using testing::Project;
using testing::WithLayer;

constexpr auto differs = &testing::Differs;

engine::Clip placed(engine::Clip c, const std::function<void(engine::Layer&)>& set) {
  engine::Layer l = engine::LayerOf(c);
  set(l);
  c.layer = l;
  return c;
}

engine::Clip graded(engine::Clip c, const std::function<void(engine::Grade&)>& set) {
  engine::Grade g;
  set(g);
  c.grade = g;
  return c;
}

engine::Mask box(double x, double y, double w, double h, double feather = 0.03) {
  return {.shape = "rect", .x = x, .y = y, .w = w, .h = h, .feather = feather};
}

// A 17-point cube that warms and darkens: r' = r, g' = g², b' = b³.
void writeLut(const std::string& folder) {
  std::filesystem::create_directories(std::filesystem::path(folder) / "LUTs");
  std::ofstream out(std::filesystem::path(folder) / "LUTs" / "warm.cube");
  out << "LUT_3D_SIZE 17\n";
  for (int b = 0; b < 17; ++b)
    for (int g = 0; g < 17; ++g)
      for (int r = 0; r < 17; ++r)
        out << fmt::format("{} {} {}\n", r / 16.0, std::pow(g / 16.0, 2), std::pow(b / 16.0, 3));
}

struct Case {
  std::string name;
  std::vector<engine::Clip> clips;
  int64_t f = 3;
};

std::vector<Case> parityCases() {
  auto src = [] { return ClipOf("a", "v1", "src2", 0, 40); };
  auto top = [] { return ClipOf("b", "v2", "src2", 0, 40, 7); };
  auto small = [&](std::function<void(engine::Layer&)> more) {
    return placed(top(), [&](engine::Layer& l) {
      l.scale = 0.61;
      l.x = 0.043;
      l.y = -0.031;
      more(l);
    });
  };
  const engine::Clip still = ClipOf("s", "v1", "still", 0, 40);
  std::vector<Case> cases = {
      {"flat", {small([](engine::Layer&) {})}},
      {"rotated", {still, small([](engine::Layer& l) { l.rot = 17.3; })}},
      {"partly off the canvas", {still, small([](engine::Layer& l) {
                                   l.x = 0.41;
                                   l.y = -0.38;
                                   l.rot = -8;
                                 })}},
      {"pinned", {small([](engine::Layer& l) {
         l.pin = std::vector<double>{0.121, 0.103, 0.833, 0.161, 0.902, 0.884, 0.071, 0.793};
       })}},
      {"tilted", {small([](engine::Layer& l) {
         l.rot_x = 21;
         l.rot_y = -13;
         l.persp = 1.7;
       })}},
      {"cropped", {small([](engine::Layer& l) {
         l.crop_l = 0.113;
         l.crop_t = 0.071;
         l.crop_r = 0.093;
         l.crop_b = 0.127;
       })}},
      {"rounded", {small([](engine::Layer& l) { l.radius = 0.31; })}},
      {"tiled", {small([](engine::Layer& l) {
         l.scale = 0.37;
         l.tile = true;
       })}},
  };
  engine::Clip moving = ClipOf("m", "v1", "still", 0, 10);
  moving.anim["x"] = {{0, 0, ""}, {10, 0.37, ""}};
  moving.fx.push_back({.kind = "motion_blur", .amount = 1});
  cases.push_back({"motion samples", {moving}, 2});
  for (const char* mode : {"normal", "multiply", "screen", "overlay", "soft_light", "hard_light",
                           "add", "difference", "darken", "lighten"}) {
    auto blended = small([&](engine::Layer& l) {
      l.blend = mode;
      l.opacity = 0.83;
    });
    cases.push_back({fmt::format("{} over the still", mode), {still, blended}});
    cases.push_back({fmt::format("{} over nothing", mode), {blended}});
  }
  cases.push_back({"matrix", {graded(src(), [](engine::Grade& g) {
                     g.exposure = 0.4;
                     g.contrast = 0.2;
                     g.saturation = -0.3;
                     g.temp = 0.25;
                     g.tint = -0.1;
                     g.hue = 12;
                   })}});
  cases.push_back({"wheels", {graded(src(), [](engine::Grade& g) {
                     g.lift = {0.05, -0.02, 0.03};
                     g.gamma = {0.2, -0.1, 0.05};
                     g.gain = {0.1, 0.2, -0.15};
                   })}});
  cases.push_back({"curve", {graded(src(), [](engine::Grade& g) {
                     g.curves = engine::Curves{.m = {{0, 0.05}, {0.5, 0.6}, {1, 0.95}},
                                               .r = {{0, 0}, {0.3, 0.2}, {1, 1}},
                                               .b = {{0.2, 0.1}, {1, 0.9}}};
                   })}});
  cases.push_back({"lut", {graded(src(), [](engine::Grade& g) {
                     g.lut = "warm.cube";
                     g.lut_mix = 0.77;
                   })}});
  engine::Clip masked = src();
  masked.masks = {box(0.213, 0.187, 0.511, 0.493)};
  cases.push_back({"mask", {masked}});
  for (const char* mode : {"", "parallel", "layer", "other"}) {
    engine::Clip c = src();
    engine::Secondary warm{.mode = mode, .mix = 0.7};
    warm.grade.temp = 0.5;
    warm.key = engine::Qualifier{.hue = 40, .hue_width = 120, .sat_lo = 0.1, .soft = 0.08};
    engine::Secondary cool{.invert = true, .mode = mode};
    cool.grade.saturation = -0.6;
    cool.grade.gain = {0.2, 0, 0};
    cool.masks = {box(0.117, 0.213, 0.403, 0.509)};
    engine::Secondary off{.mode = mode, .off = true};
    off.grade.exposure = 2;
    c.secondaries = {warm, cool, off, warm};
    cases.push_back({fmt::format("nodes \"{}\"", mode), {c}});
  }
  for (const char* kind : {"alpha", "alpha_inverted", "luma", "luma_inverted"}) {
    engine::Clip matted = placed(src(), [&](engine::Layer& l) { l.matte = kind; });
    engine::Clip source = placed(ClipOf("k", "v2", "still", 0, 40), [](engine::Layer& l) {
      l.scale = 0.77;
      l.rot = 9;
      l.opacity = 0.9;
    });
    cases.push_back({fmt::format("{} matte", kind), {matted, source}});
    cases.push_back({fmt::format("{} matte whose source is unseen", kind),
                     {matted, placed(source, [](engine::Layer& l) { l.opacity = 0; })}});
  }
  engine::Clip adjust = graded(ClipOf("adj", "v3", "", 0, 40), [](engine::Grade& g) {
    g.exposure = -0.5;
    g.saturation = 0.4;
  });
  adjust.adjustment = true;
  adjust.masks = {box(0.3, 0.1, 0.5, 0.7)};
  cases.push_back({"adjustment", {still, small([](engine::Layer&) {}), adjust}});
  // Two layers through plug-ins: each sends its own output, not its bytes.
  engine::Clip inverted = src(), greyed = small([](engine::Layer&) {});
  inverted.ofx = {{.plugin = "test.invert"}};
  greyed.ofx = {{.plugin = "test.invert", .params = {{"amount", 0.25}}}};
  cases.push_back({"OFX plug-ins", {inverted, greyed}});
  return cases;
}

// The last log line tells whether frame f went to the helper.
bool onGPU(int64_t f) {
  return logtail::Service().Last(1, 4096).ends_with(fmt::format("frame {} on gpu true ", f));
}

// Runs body in a fresh process with the real helper on the software
// device, tracing where each frame went.
void withHelper(const std::function<std::string(Project&)>& body) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  ::setenv("TULVO_GPU_TRACE", "1", 1);
  ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
  ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
  inFreshProcess([&] {
    Project p;
    writeLut(p.eng->Dir());
    if (!gpu::Get()) return "no GPU helper: " + gpu::Why() + "\n";
    return body(p);
  });
  ::unsetenv("TULVO_OFX_PATH");
  ::unsetenv("TULVO_OFX_BIN");
  ::unsetenv("TULVO_GPU_TRACE");
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

// Frame f of each compositor, drawn on the GPU, against the CPU's.
std::string sameFrame(const std::string& name, Comp& cpu, Comp& gpu, int64_t f) {
  auto want = cpu.Frame({}, f);
  auto got = gpu.Frame({}, f);
  if (!want || !got)
    return fmt::format("{}: {} / {}\n", name, want ? "" : want.error().message(),
                       got ? "" : got.error().message());
  std::string faults;
  if (!onGPU(f)) faults += name + ": not drawn on the GPU\n";
  faults += differs(name, *want, *got, 1e-4f);
  faults += differs(name + " coverage", cpu.Alpha, gpu.Alpha, 1e-4f);
  return faults;
}

std::string sameFrames(Project& p, const std::vector<Case>& cases) {
  std::string faults;
  for (const Case& k : cases)
    for (bool covered : {true, false}) {
      auto cpu = p.Make(k.clips, {.Alpha = covered, .CPU = true});
      auto gpu = p.Make(k.clips, {.Alpha = covered});
      faults += sameFrame(k.name + (covered ? ", with coverage" : ""), *cpu, *gpu, k.f);
    }
  return faults;
}

// The parity tables are long: each test of this suite draws every
// kShards-th case, so the shards run side by side.
constexpr int kShards = 8;

std::vector<Case> shard(std::vector<Case> all, int i) {
  std::vector<Case> part;
  for (size_t k = i; k < all.size(); k += kShards) part.push_back(std::move(all[k]));
  return part;
}

class GPUFrameParity : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Shards, GPUFrameParity, ::testing::Range(0, kShards));

TEST_P(GPUFrameParity, DrawsAsTheCPUDoes) {
  withHelper([i = GetParam()](Project& p) { return sameFrames(p, shard(parityCases(), i)); });
}

// A layer placed small over the still, so that its effects meet edges,
// corners and transparency, carrying fx.
engine::Clip effected(std::vector<engine::Effect> fx, std::string src = "src2") {
  engine::Clip c = WithLayer(ClipOf("b", "v2", std::move(src), 0, 40, 7), [](engine::Layer& l) {
    l.scale = 0.61;
    l.x = 0.043;
    l.y = -0.031;
    l.rot = 6;
  });
  c.fx = std::move(fx);
  return c;
}

std::vector<Case> effectCases() {
  using E = engine::Effect;
  const engine::Clip still = ClipOf("s", "v1", "still", 0, 40);
  // Each kind with the settings it reads, at an amount below 1 and one
  // above, where most are held to 1.
  const std::vector<E> kinds = {
      {.kind = "chroma_key"},
      {.kind = "chroma_key", .size = 0.3, .color = "#ff00ff", .no_spill = true},
      {.kind = "luma_key"},
      {.kind = "luma_key", .size = 0.1, .low = 0.2, .high = 0.7, .invert = true},
      {.kind = "invert"},
      {.kind = "mono"},
      {.kind = "color_pop"},
      {.kind = "color_pop", .size = 0.2, .color = "#2060ff"},
      {.kind = "ink"},
      {.kind = "ink", .size = 0.3, .color = "#3366cc"},
      {.kind = "edges"},
      {.kind = "edges", .size = 2, .color = "#ffcc00"},
      {.kind = "blur"},
      {.kind = "zoom_blur"},
      {.kind = "glow"},
      {.kind = "glow", .size = 0.05, .color = "#80ff40"},
      {.kind = "halftone"},
      {.kind = "rgb_split", .angle = 30},
      {.kind = "halation"},
      {.kind = "flare"},
      {.kind = "flare", .size = 0.5, .angle = 90, .color = "#ffffff"},
      {.kind = "photocopy"},
      {.kind = "scanlines", .speed = 2},
      {.kind = "vignette"},
      {.kind = "grain"},
      {.kind = "outline"},
      {.kind = "outline", .size = 0.05, .color = "#ff0000"},
      {.kind = "shadow"},
      {.kind = "shadow", .size = 0.08, .angle = 45, .color = "#2040ff"},
  };
  std::vector<Case> cases;
  for (const E& e : kinds)
    for (double a : {0.6, 1.4}) {
      E at = e;
      at.amount = a;
      cases.push_back({fmt::format("{} {} at {}", e.kind, e.color, a), {still, effected({at})}});
    }
  // The key's matte refinements, on a picture that lands on whole pixels:
  // where the blurred alpha passes the pixel's own by a rounding step the
  // colour switches to the blurred one, and the two sides round apart.
  const auto aligned = [](std::vector<E> fx) {
    engine::Clip c = WithLayer(ClipOf("b", "v2", "src2", 0, 40, 7),
                               [](engine::Layer& l) { l.scale = 0.5; });
    c.fx = std::move(fx);
    return c;
  };
  for (const E& e : {E{.kind = "chroma_key", .amount = 1, .choke = 3},
                     E{.kind = "chroma_key", .amount = 1, .choke = -3},
                     E{.kind = "luma_key", .amount = 1, .matte_blur = 2},
                     E{.kind = "luma_key", .amount = 1, .low = 0.4, .choke = 2, .show_matte = true},
                     E{.kind = "chroma_key", .amount = 0.8, .show_matte = true}})
    cases.push_back({fmt::format("{} choke {} blur {} shown {}", e.kind, e.choke, e.matte_blur,
                                 e.show_matte),
                     {still, aligned({e})}});
  // A glitch on frames that tear and one that doesn't, the CPU's bands.
  const E glitch{.kind = "glitch", .amount = 2};
  int torn = 0;
  for (int64_t f = 0; f < 40 && torn < 2; ++f)
    if (!render::GlitchBands(testing::kW, testing::kH, glitch, f, "b", 2).empty()) {
      cases.push_back({fmt::format("glitch at {}", f), {still, effected({glitch})}, f});
      ++torn;
    }
  cases.push_back({"glitch calm", {still, effected({{.kind = "glitch", .amount = 0.01}})}});
  // The fill behind a masked picture that leaves the frame's sides open.
  engine::Clip filled = ClipOf("n", "v2", "narrow", 0, 40);
  filled.fx = {{.kind = "fill_blur", .amount = 0.7}};
  filled.masks = {box(0.1, 0.1, 0.6, 0.7)};
  cases.push_back({"fill blur with a mask", {still, filled}});
  engine::Clip unblurred = filled;
  unblurred.fx = {{.kind = "fill_blur", .amount = 0.1}};
  cases.push_back({"fill of a sharp copy", {unblurred}});
  // Effects after the nodes, and on a matted layer and on its matte source.
  engine::Clip noded = effected({{.kind = "glow", .amount = 0.8}, {.kind = "vignette", .amount = 1}});
  engine::Secondary warm{.mix = 0.6};
  warm.grade.temp = 0.5;
  warm.key = engine::Qualifier{.hue = 40, .hue_width = 120, .sat_lo = 0.1, .soft = 0.08};
  engine::Secondary cool{.invert = true, .mode = "parallel"};
  cool.grade.saturation = -0.6;
  cool.masks = {box(0.117, 0.213, 0.403, 0.509)};
  noded.secondaries = {warm, cool};
  cases.push_back({"effects after nodes", {still, noded}});
  engine::Clip matted = WithLayer(ClipOf("a", "v1", "src2", 0, 40), [](engine::Layer& l) {
    l.matte = "luma";
  });
  matted.fx = {{.kind = "blur", .amount = 1}, {.kind = "mono", .amount = 0.7}};
  engine::Clip source = WithLayer(ClipOf("k", "v2", "still", 0, 40), [](engine::Layer& l) {
    l.scale = 0.77;
    l.rot = 9;
  });
  source.fx = {{.kind = "invert", .amount = 1}, {.kind = "blur", .amount = 2}};
  cases.push_back({"effects on a matted layer and its source", {matted, source}});
  return cases;
}

TEST_P(GPUFrameParity, EffectsDrawAsTheCPUDoes) {
  withHelper([i = GetParam()](Project& p) { return sameFrames(p, shard(effectCases(), i)); });
}

// The helper's kept echo and trail states follow the CPU's frame by frame,
// after a jump (rebuilt by warm-ups) and at another canvas size.
TEST(GPUFrame, EchoAndTrailDrawAsTheCPUDoes) {
  withHelper([](Project& p) {
    std::string faults;
    engine::Clip echoed = WithLayer(ClipOf("m", "v1", "still", 0, 100), [](engine::Layer& l) {
      l.scale = 0.4;
    });
    echoed.anim["x"] = {{0, -0.3, ""}, {60, 0.3, ""}};
    echoed.fx = {{.kind = "echo", .amount = 0.7}};
    engine::Clip trailed = WithLayer(ClipOf("t", "v2", "src2", 0, 100), [](engine::Layer& l) {
      l.scale = 0.3;
    });
    trailed.anim["y"] = {{0, -0.3, ""}, {60, 0.3, ""}};
    trailed.fx = {{.kind = "trail", .amount = 0.6, .color = "#ff8000"},
                  {.kind = "echo", .amount = 0.4},
                  {.kind = "glow", .amount = 0.5}};
    engine::Clip tinted = trailed;
    tinted.id = "u";
    tinted.track = "v3";
    tinted.fx = {{.kind = "trail", .amount = 1.5}};
    const std::vector<engine::Clip> clips = {echoed, trailed, tinted};
    for (bool covered : {false, true}) {
      auto cpu = p.Make(clips, {.Alpha = covered, .CPU = true});
      auto gpu = p.Make(clips, {.Alpha = covered});
      std::vector<int64_t> frames;
      for (int64_t f = 0; f <= 20; ++f) frames.push_back(f);
      frames.insert(frames.end(), {75, 76, 30});
      for (int64_t f : frames)
        faults += sameFrame(fmt::format("frame {}{}", f, covered ? ", with coverage" : ""), *cpu,
                            *gpu, f);
    }
    // A compositor of another size over the same timeline, made once the
    // first has gone.
    const server::Server s{&p.host, p.proj.get()};
    CompOpts o{.W = 40, .H = 24, .FPS = 25};
    auto cpu = NewComp(s, p.eng, p.Timeline(clips), CompOpts{.W = 40, .H = 24, .FPS = 25, .CPU = true});
    auto gpu = NewComp(s, p.eng, p.Timeline(clips), o);
    for (int64_t f : {9, 10, 11})
      faults += sameFrame(fmt::format("frame {} at 40 × 24", f), *cpu, *gpu, f);
    return faults;
  });
}

// The helper's packed frames hold what the CPU's canvas gives packed the
// way renders pack it, to within one step.
TEST(GPUFrame, PacksAsTheCPUDoes) {
  withHelper([](Project& p) {
    std::string faults;
    const std::vector<engine::Clip> clips = {
        ClipOf("a", "v1", "src2", 0, 40),
        effected({{.kind = "shadow", .amount = 1}, {.kind = "glow", .amount = 0.7}})};
    for (const char* pack : {"rgb24", "rgb48le", "rgba64le"}) {
      const bool covered = std::string_view(pack) == "rgba64le";
      auto cpu = p.Make(covered ? std::vector<engine::Clip>{clips[1]} : clips,
                        {.Alpha = covered, .CPU = true});
      auto gpu = p.Make(covered ? std::vector<engine::Clip>{clips[1]} : clips, {.Alpha = covered});
      gpu->Pack = pack;
      auto want = cpu->Frame({}, 3);
      auto got = gpu->Frame({}, 3);
      if (!want || !got) return std::string(pack) + ": a frame failed\n";
      if (gpu->PackedF != 3) {
        faults += std::string(pack) + ": not packed\n";
        continue;
      }
      jobs::Plan plan;
      plan.Pipe = pack;
      std::vector<uint8_t> bytes(size_t(testing::kW) * testing::kH * plan.PixelBytes());
      plan.WriteFrame(*want, covered ? cpu->Alpha.data() : nullptr, testing::kW, testing::kH,
                      bytes);
      const bool deep = plan.PixelBytes() > 3;
      auto value = [&](const std::vector<uint8_t>& b, size_t i) {
        return deep ? int(b[2 * i]) | int(b[2 * i + 1]) << 8 : int(b[i]);
      };
      if (gpu->Packed.size() != bytes.size()) {
        faults += fmt::format("{}: {} bytes, not {}\n", pack, gpu->Packed.size(), bytes.size());
        continue;
      }
      // A straight colour counts as far as its pixel shows: under a nearly
      // clear pixel the two sides' rounding, divided by the coverage, would
      // tell apart colours no one sees.
      auto shown = [&](size_t i) {
        return covered && i % 4 != 3 ? double(value(bytes, i - i % 4 + 3)) / 65535 : 1.0;
      };
      size_t bad = 0, first = 0;
      for (size_t i = 0; i < bytes.size() / (deep ? 2 : 1); ++i)
        if (std::abs(value(bytes, i) - value(gpu->Packed, i)) * shown(i) > 1 && bad++ == 0)
          first = i;
      if (bad) {
        const size_t px = first / (plan.PixelBytes() / (deep ? 2 : 1));
        faults += fmt::format("{}: {} values differ, first #{} (pixel {}, canvas {} {} {}{}): cpu {} gpu {}\n",
                              pack, bad, first, px, (*want)[px * 3], (*want)[px * 3 + 1],
                              (*want)[px * 3 + 2],
                              covered ? fmt::format(" coverage {}", cpu->Alpha[px]) : "",
                              value(bytes, first), value(gpu->Packed, first));
      }
    }
    return faults;
  });
}

// What the CPU alone draws of frame f of clips.
std::vector<float> onCPU(Project& p, const std::vector<engine::Clip>& clips, int64_t f) {
  auto comp = p.Make(clips, {.CPU = true});
  auto drawn = comp->Frame({}, f);
  return drawn ? std::vector<float>(drawn->begin(), drawn->end()) : std::vector<float>{};
}

// A helper that dies of a frame is started again for the next one, until
// it has died once more than the restarts allowed; one that refuses a
// frame is asked again.
TEST(GPUFrame, TheCPUDrawsWhatTheHelperCannot) {
  struct Outcome {
    const char* frame;  // what the fake helper does with a frame
    bool dies;          // the helper is ended for it
  };
  for (const Outcome o :
       {Outcome{"junk", true}, Outcome{"crash", true}, Outcome{"out of device memory", false}}) {
    SCOPED_TRACE(o.frame);
    inFreshProcess([o] {
      std::string faults;
      gpu::FakeGPU fake;
      fake.Say("frame", o.frame);
      Project p;
      const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 40)};
      auto comp = p.Make(clips);
      const int64_t frames = gpu::MaxRestarts + 3;
      for (int64_t f = 3; f < 3 + frames; ++f) {
        auto drawn = comp->Frame({}, f);
        if (!drawn) return drawn.error().message();
        faults += differs(fmt::format("frame {}", f), onCPU(p, clips, f), *drawn, 0);
      }
      const int helpers = o.dies ? 1 + gpu::MaxRestarts : 1;
      if (fake.Starts() != helpers)
        faults += fmt::format("the helper was started {} times\n", fake.Starts());
      const size_t tried = fake.Requests().size();
      if (tried != size_t(o.dies ? helpers : frames))
        faults += fmt::format("{} frames were sent\n", tried);
      if ((gpu::Get() == nullptr) != o.dies) faults += "the helper was given up wrongly\n";
      const std::string log = logtail::Service().Last(100, 1 << 16);
      auto said = [&](const std::string& what, int times) {
        int n = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        if (n != times)
          faults += fmt::format("\"{}\" is said {} times, not {}:\n{}\n", what, n, times, log);
      };
      said("this frame and others like it are drawn on the CPU", 1);
      said("frames are drawn on the CPU for the rest of the run", o.dies ? 1 : 0);
      return faults;
    });
  }
}

// Kills the GPU helper this process started and waits until it has ended;
// whether there was one.
bool killHelper() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string stat = testdir::ProcFile(entry.path(), "stat");
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (stat.substr(open + 1, close - open - 1) != "tulvo-gpu" || ppid != long(::getpid()) ||
        state == 'Z')
      continue;
    const pid_t pid = pid_t(std::stol(entry.path().filename().string()));
    ::kill(pid, SIGKILL);
    // Ended, not yet waited for: its pipes are closed.
    for (int i = 0; i < 500; ++i) {
      const std::string now = testdir::ProcFile(entry.path(), "stat");
      if (now.empty() || now.substr(now.rfind(')') + 2, 1) == "Z") return true;
      ::usleep(10000);
    }
    return false;
  }
  return false;
}

// The frame that finds the helper killed is drawn on the CPU; a new
// helper draws the later ones.
TEST(GPUFrame, AKilledHelperIsStartedAgainForLaterFrames) {
  withHelper([](Project& p) {
    const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 40)};
    auto comp = p.Make(clips);
    std::string faults;
    auto draw = [&](int64_t f, bool gpu) {
      auto got = comp->Frame({}, f);
      if (!got) {
        faults += fmt::format("frame {}: {}\n", f, got.error().message());
        return;
      }
      if (onGPU(f) != gpu) faults += fmt::format("frame {} on the GPU: {}\n", f, !gpu);
      faults += differs(fmt::format("frame {}", f), onCPU(p, clips, f), *got, 1e-4f);
    };
    draw(3, true);
    if (!killHelper()) return faults + "no helper was killed\n";
    draw(4, false);
    draw(5, true);
    draw(6, true);
    if (int n = testdir::ChildrenNamed("tulvo-gpu"); n != 1)
      faults += fmt::format("{} helpers run\n", n);
    return faults;
  });
}

// A frame the helper drew is read where it drew it: another compositor's
// frames, drawn meanwhile, leave it as it was.
TEST(GPUFrame, AFrameStaysWhileAnotherCompositorDraws) {
  withHelper([](Project& p) {
    const std::vector<engine::Clip> a = {ClipOf("a", "v1", "src2", 0, 40)},
                                    b = {ClipOf("b", "v1", "src2", 0, 40, 7)};
    auto first = p.Make(a), second = p.Make(b);
    auto kept = first->Frame({}, 3);
    if (!kept) return kept.error().message();
    std::string faults;
    if (!onGPU(3)) faults += "not drawn on the GPU\n";
    for (int64_t f : {3, 4})
      if (auto other = second->Frame({}, f); !other) return other.error().message();
    return faults + differs("the first frame", onCPU(p, a, 3), *kept, 1e-4f);
  });
}

// A compositor whose frames the helper draws holds no canvas of its own; a
// later frame the helper refuses is drawn on one made then, banded without
// coverage and layer by layer with it.
TEST(GPUFrame, MakesItsCanvasForTheFirstFrameOnTheCPU) {
  for (bool covered : {false, true})
    inFreshProcess([covered] {
      gpu::FakeGPU fake;
      Project p;
      const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 40)};
      auto comp = p.Make(clips, {.Alpha = covered});
      auto gpuDrawn = comp->Frame({}, 3);
      if (!gpuDrawn) return gpuDrawn.error().message();
      std::string faults;
      if (gpuDrawn->data() != comp->GPUCanvas.Canvas().data()) faults += "not drawn on the GPU\n";
      if (!comp->Canvas.empty()) faults += "a canvas was made for the GPU's frame\n";
      fake.Say("frame", "out of device memory");
      auto cpu = p.Make(clips, {.Alpha = covered, .CPU = true});
      auto want = cpu->Frame({}, 4);
      auto got = comp->Frame({}, 4);
      if (!want || !got) return faults + "frame 4 failed\n";
      if (got->data() != comp->Canvas.data()) faults += "frame 4 is not on the canvas\n";
      faults += differs("frame 4", *want, *got, 0);
      return faults + differs("frame 4 coverage", cpu->Alpha, comp->Alpha, 0);
    });
}

// The frame requests among the requests the helper read.
std::vector<nlohmann::json> framesOf(const std::vector<nlohmann::json>& sent) {
  std::vector<nlohmann::json> out;
  for (const nlohmann::json& r : sent)
    if (r["op"] == "frame") out.push_back(r);
  return out;
}

// A warm-up the helper refuses leaves the kept states unbuilt: the frame
// goes to the CPU, which rebuilds its own, and the failure is logged once.
TEST(GPUFrame, AFailedWarmUpSendsTheFrameToTheCPU) {
  inFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    fake.Say("frame", "out of device memory");
    Project p;
    engine::Clip c = ClipOf("a", "v1", "src2", 0, 40);
    c.fx = {{.kind = "echo", .amount = 0.7}};
    auto comp = p.Make({c});
    auto drawn = comp->Frame({}, 5);
    if (!drawn) return drawn.error().message();
    faults += differs("frame 5", onCPU(p, {c}, 5), *drawn, 0);
    const std::vector<nlohmann::json> frames = framesOf(fake.Requests());
    if (frames.size() != 1 || !frames[0].value("warm", false))
      faults += fmt::format("{} frames sent\n", frames.size());
    const std::string log = logtail::Service().Last(50, 1 << 15);
    const std::string said = "out of device memory; this frame and others like it are drawn on the CPU";
    if (log.find(said) == std::string::npos || log.find(said) != log.rfind(said))
      faults += "the failure is not logged once:\n" + log + "\n";
    return faults;
  });
}

// A decoder's 8-bit picture (a still's too) goes as its bytes, a quarter of
// its floats; a title, drawn afresh for each title layer, goes as a copy of
// its own.
TEST(GPUFrame, SendsEachPictureInItsSmallestForm) {
  inFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    Project p;
    auto title = [](std::string id, std::string track, std::string text) {
      engine::Clip c = ClipOf(std::move(id), std::move(track), "", 0, 40);
      engine::Title words;
      words.text = std::move(text);
      words.size = 0.5;
      c.title = words;
      return c;
    };
    const engine::Clip still =
        WithLayer(ClipOf("s", "v2", "still", 0, 40), [](engine::Layer& l) { l.scale = 0.5; });
    const std::vector<std::vector<engine::Clip>> frames = {
        {ClipOf("a", "v1", "src2", 0, 40), still},
        {title("t", "v1", "HI"), title("u", "v2", "YO")}};
    std::vector<std::string> forms;
    for (const auto& clips : frames) {
      auto comp = p.Make(clips);
      if (auto drawn = comp->Frame({}, 3); !drawn) return drawn.error().message();
    }
    const std::vector<nlohmann::json> sent = fake.Requests();
    if (sent.size() != 2) return fmt::format("{} requests\n", sent.size());
    for (const nlohmann::json& req : sent)
      for (const auto& l : req["layers"]) forms.push_back(l["pic"]["fmt"].get<std::string>());
    if (forms != std::vector<std::string>{"rgba8", "rgba8", "f32", "f32"})
      return fmt::format("forms {}\n", fmt::join(forms, " "));
    // Each title's own picture, not the last one drawn.
    const nlohmann::json& titles = sent[1];
    auto floatsOf = [&](const nlohmann::json& pic) {
      std::vector<float> v(size_t(pic["w"].get<int>()) * pic["h"].get<int>() * 4);
      std::ifstream in(titles["shm"].get<std::string>(), std::ios::binary);
      in.seekg(pic["off"].get<std::streamoff>());
      in.read(reinterpret_cast<char*>(v.data()), std::streamsize(v.size() * sizeof(float)));
      return v;
    };
    if (floatsOf(titles["layers"][0]["pic"]) == floatsOf(titles["layers"][1]["pic"]))
      faults += "the two titles sent the same picture\n";
    return faults;
  });
}


// A layer's effects, fill, nodes, echo and trail go to the helper with the
// frame; the states are kept there under the compositor's prefix, rebuilt
// by warm-ups after a jump and forgotten when the compositor closes.
TEST(GPUFrame, LowersEffectsFillNodesAndKeptStates) {
  inFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    Project p;
    engine::Clip c = ClipOf("a", "v1", "src2", 0, 200);
    c.fx = {{.kind = "trail", .amount = 0.8, .color = "#ff0000"},
            {.kind = "blur", .amount = 1},
            {.kind = "fill_blur", .amount = 0.5},
            {.kind = "echo", .amount = 0.5},
            {.kind = "blur", .amount = 0.2}};
    engine::Secondary node{.mix = 0};
    node.grade.temp = 0.2;
    c.secondaries = {node};
    auto comp = p.Make({c});
    for (int64_t f : {3, 4, 100})
      if (auto drawn = comp->Frame({}, f); !drawn) return drawn.error().message();
    comp->Close();
    const std::vector<nlohmann::json> sent = fake.Requests();
    const std::vector<nlohmann::json> frames = framesOf(sent);
    // 0..2 warm before 3; 4 follows; 40..99 warm before 100.
    if (frames.size() != 3 + 1 + 1 + 60 + 1) return fmt::format("{} frames\n", frames.size());
    std::vector<int> warm;
    for (size_t i = 0; i < frames.size(); ++i)
      if (frames[i].value("warm", false)) warm.push_back(int(i));
    std::vector<int> wantWarm = {0, 1, 2};
    for (int i = 5; i < 65; ++i) wantWarm.push_back(i);
    if (warm != wantWarm) faults += fmt::format("warm-ups {}\n", fmt::join(warm, " "));

    const nlohmann::json& l = frames[3]["layers"][0];
    auto boxes = [](double sigma) {
      const std::array<int, 3> b = text::BoxesFor(sigma);
      return nlohmann::json::array({b[0], b[1], b[2]});
    };
    const nlohmann::json fx = {{{"kind", "blur"},
                                {"boxes", boxes(0.025 * testing::kH)},
                                {"p", {0, 0, 0, 0}},
                                {"i", {0, 0}}}};
    if (l["fx"] != fx) faults += "fx " + l["fx"].dump() + "\n";
    const nlohmann::json& fill = l["fill"];
    auto near = [](const nlohmann::json& v, double want) {
      return std::abs(v.get<double>() - want) < 1e-9;
    };
    if (!near(fill["xs"]["w"], 64 * 1.08) || !near(fill["xs"]["h"], 36 * 1.08) ||
        !near(fill["xs"]["cx"], 32) || !near(fill["xs"]["cy"], 18) || fill["xs"]["rot"] != 0 ||
        fill["xs"].contains("inv"))
      faults += "fill " + fill.dump() + "\n";
    if (fill["boxes"] != boxes(0.035 * 0.5 * testing::kH)) faults += "fill boxes " + fill.dump() + "\n";
    if (l["nodes"].size() != 1 || l["nodes"][0]["mix"] != 1.0)
      faults += "nodes " + l["nodes"].dump() + "\n";

    const std::string echoKey = l["echo"]["key"], trailKey = l["trail"]["key"];
    const std::string prefix = echoKey.substr(0, echoKey.size() - 1);
    if (!prefix.starts_with("0x") || !prefix.ends_with("/") || echoKey != prefix + "a" ||
        trailKey != prefix + "a~trail")
      faults += fmt::format("keys {} {}\n", echoKey, trailKey);
    if (std::abs(l["echo"]["fade"].get<double>() - 0.705) > 1e-6 ||
        std::abs(l["trail"]["fade"].get<double>() - 0.78) > 1e-6 ||
        l["trail"]["tint"] != nlohmann::json::array({1.0, 0.0, 0.0}) || l["echo"].contains("tint"))
      faults += fmt::format("fades and tint {} {}\n", l["echo"].dump(), l["trail"].dump());
    for (size_t i = 0; i < frames.size(); ++i) {
      const nlohmann::json& at = frames[i]["layers"][0];
      const bool want = i == 0 || i == 5;
      if (at["echo"].value("reset", false) != want || at["trail"].value("reset", false) != want)
        faults += fmt::format("frame request {}: {} {}\n", i, at["echo"].dump(), at["trail"].dump());
    }
    const nlohmann::json forget = nlohmann::json{{"op", "forget"}, {"prefix", prefix}};
    if (sent.back() != forget) faults += "the last request " + sent.back().dump() + "\n";
    return faults;
  });
}

// A frame whose layers draw nothing still goes to the helper, and a matte
// whose source draws nothing goes without a layer, at alpha 0, its source
// not drawn either.
TEST(GPUFrame, SendsWhatDrawsNothing) {
  inFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    Project p;
    const engine::Clip unseen =
        WithLayer(ClipOf("k", "v2", "still", 0, 40), [](engine::Layer& l) { l.opacity = 0; });
    const engine::Clip matted = WithLayer(ClipOf("a", "v1", "src2", 0, 40),
                                          [](engine::Layer& l) { l.matte = "luma_inverted"; });
    for (const auto& clips : {std::vector<engine::Clip>{unseen}, {matted, unseen}}) {
      auto comp = p.Make(clips);
      if (auto drawn = comp->Frame({}, 3); !drawn) return drawn.error().message();
    }
    const std::vector<nlohmann::json> frames = framesOf(fake.Requests());
    if (frames.size() != 2) return fmt::format("{} frames\n", frames.size());
    if (frames[0]["layers"] != nlohmann::json::array()) faults += "layers " + frames[0]["layers"].dump() + "\n";
    const nlohmann::json& layers = frames[1]["layers"];
    const nlohmann::json matte = {{"luma", true}, {"inv", true}, {"alpha", 0.0}};
    if (layers.size() != 1 || layers[0]["matte"] != matte)
      faults += "matted layers " + layers.dump() + "\n";
    return faults;
  });
}

// The packed form is asked of the helper for a top compositor outside
// ACES, with coverage exactly for rgba64le; a refused packed frame is
// tried unpacked without a word, and a refused unpacked one goes to the
// CPU with one log line.
TEST(GPUFrame, PacksWhereItMayAndFallsBackInTurn) {
  struct Case {
    const char* name;
    std::string pack, working, packed, frame;  // what the helper does with each
    std::vector<std::string> asked;             // the packs asked, "" for unpacked
    bool cover = false;                         // of the first request
    const char* drawn;                          // "packed", "canvas" or "cpu"
    bool nested = false;                        // the clip is a compound's
  };
  const std::vector<Case> cases = {
      {"rgba64le", "rgba64le", "", "", "", {"rgba64le"}, true, "packed"},
      {"rgb48le", "rgb48le", "", "", "", {"rgb48le"}, false, "packed"},
      {"rgb24", "rgb24", "", "", "", {"rgb24"}, false, "packed"},
      {"ACES", "rgba64le", "acescct", "", "", {""}, false, "canvas"},
      {"packed refused", "rgb48le", "", "no room", "", {"rgb48le", ""}, false, "canvas"},
      {"both refused", "rgb48le", "", "", "no room", {"rgb48le", ""}, false, "cpu"},
      // The compound's child, with its coverage, never packs.
      {"nested", "rgb48le", "", "", "", {"", "rgb48le"}, true, "packed", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    inFreshProcess([&k] {
      std::string faults;
      gpu::FakeGPU fake;
      if (!k.packed.empty()) fake.Say("packed", k.packed);
      if (!k.frame.empty()) fake.Say("frame", k.frame);
      Project p(k.working);
      std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 40)};
      if (k.nested) {
        auto inner = p.eng->NewTimelineFrom("Nested", *p.Timeline(clips));
        auto src = p.eng->AsSource(inner->id);
        if (!src) return src.error().message();
        clips = {ClipOf("n", "v1", src->id, 0, 40)};
      }
      auto comp = p.Make(clips);
      comp->Pack = k.pack;
      auto drawn = comp->Frame({}, 3);
      if (!drawn) return drawn.error().message();
      std::vector<std::string> asked;
      const std::vector<nlohmann::json> frames = framesOf(fake.Requests());
      for (const nlohmann::json& r : frames) asked.push_back(r.value("pack", ""));
      if (asked != k.asked) faults += fmt::format("asked {}\n", fmt::join(asked, ","));
      if (!frames.empty() && frames[0]["cover"] != k.cover) faults += "cover\n";
      const std::string drawnAs = k.drawn;
      if ((comp->PackedF == 3) != (drawnAs == "packed")) faults += "PackedF\n";
      if (drawnAs == "packed") {
        const size_t n = size_t(testing::kW) * testing::kH * gpu::Packs.at(k.pack);
        bool same = comp->Packed.size() == n;
        for (size_t i = 0; same && i < n; ++i) same = comp->Packed[i] == i % 251;
        if (!same) faults += "the packed bytes are not the helper's\n";
      } else if (drawnAs == "canvas" && k.working.empty()) {
        std::vector<float> helper(drawn->size());
        for (size_t i = 0; i < helper.size(); ++i) helper[i] = float(i) / 8;
        faults += differs("the canvas", helper, *drawn, 0);
      } else if (drawnAs == "cpu") {
        faults += differs("the canvas", onCPU(p, clips, 3), *drawn, 0);
      }
      const std::string log = logtail::Service().Last(50, 1 << 15);
      const size_t said = log.find("drawn on the CPU");
      if ((said != std::string::npos) != (drawnAs == "cpu") || said != log.rfind("drawn on the CPU"))
        faults += "the log:\n" + log + "\n";
      return faults;
    });
  }
}

}  // namespace
}  // namespace tulvo::picture
