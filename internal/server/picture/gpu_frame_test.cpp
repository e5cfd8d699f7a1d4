// Frames drawn through the GPU helper against the same frames on the CPU.
// The helper is decided once a process, so each test runs its body in a
// fresh process of this program with the helper it sets up.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/gpu/fake_gpu_test.h"
#include "internal/logtail/tail.h"
#include "internal/server/picture/comp_fixture_test.h"

namespace tulvo::picture {
namespace {

using testing::ClipOf;
using testing::Project;
using testing::WithLayer;

// Runs body in a new process of this program; the faults it returns fail
// the test and are shown.
void inFreshProcess(const std::function<std::string()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = body();
        std::cerr << faults;
        std::exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first value of got that differs from want by more than tol, or empty.
std::string differs(std::string_view what, std::span<const float> want, std::span<const float> got,
                    float tol) {
  if (want.size() != got.size())
    return fmt::format("{}: {} values, not {}\n", what, got.size(), want.size());
  size_t bad = 0, first = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (!(std::abs(want[i] - got[i]) <= tol) && bad++ == 0) first = i;
  if (bad == 0) return "";
  return fmt::format("{}: {} values differ, first #{} (pixel {}): cpu {} gpu {}\n", what, bad,
                     first, first / 3, want[first], got[first]);
}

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

TEST(GPUFrame, DrawsAsTheCPUDoes) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  ::setenv("TULVO_GPU_TRACE", "1", 1);
  ::setenv("TULVO_OFX_BIN", TULVO_OFX_PROGRAM, 1);
  ::setenv("TULVO_OFX_PATH", TULVO_OFX_PLUGINS, 1);
  inFreshProcess([] {
    std::string faults;
    Project p;
    writeLut(p.eng->Dir());
    if (!gpu::Get()) return "no GPU helper: " + gpu::Why() + "\n";
    for (const Case& k : parityCases())
      for (bool covered : {true, false}) {
        const std::string name = k.name + (covered ? ", with coverage" : "");
        auto cpu = p.Make(k.clips, {.Alpha = covered, .CPU = true});
        auto gpu = p.Make(k.clips, {.Alpha = covered});
        auto want = cpu->Frame({}, k.f);
        auto got = gpu->Frame({}, k.f);
        if (!want || !got) {
          faults += fmt::format("{}: {} / {}\n", name, want ? "" : want.error().message(),
                                got ? "" : got.error().message());
          continue;
        }
        if (!onGPU(k.f)) faults += name + ": not drawn on the GPU\n";
        faults += differs(name, *want, *got, 1e-4f);
        faults += differs(name + " coverage", cpu->Alpha, gpu->Alpha, 1e-4f);
      }
    return faults;
  });
  ::unsetenv("TULVO_OFX_PATH");
  ::unsetenv("TULVO_OFX_BIN");
  ::unsetenv("TULVO_GPU_TRACE");
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

// What the CPU alone draws of frame f of clips.
std::vector<float> onCPU(Project& p, const std::vector<engine::Clip>& clips, int64_t f) {
  auto comp = p.Make(clips, {.CPU = true});
  auto drawn = comp->Frame({}, f);
  return drawn ? std::vector<float>(drawn->begin(), drawn->end()) : std::vector<float>{};
}

TEST(GPUFrame, TheCPUDrawsWhatTheHelperCannot) {
  struct Outcome {
    const char* frame;  // what the fake helper does with a frame
    bool dead;          // the helper is given up afterwards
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
      for (int64_t f : {3, 4}) {
        auto drawn = comp->Frame({}, f);
        if (!drawn) return drawn.error().message();
        faults += differs(fmt::format("frame {}", f), onCPU(p, clips, f), *drawn, 0);
      }
      if ((gpu::Get() == nullptr) != o.dead) faults += "the helper's death was misjudged\n";
      const size_t tried = fake.Requests().size();
      if (tried != (o.dead ? 1u : 2u)) faults += fmt::format("{} frames were sent\n", tried);
      const std::string log = logtail::Service().Last(50, 1 << 15);
      const std::string said = "this frame and others like it are drawn on the CPU";
      if (log.find(said) == std::string::npos || log.find(said) != log.rfind(said))
        faults += "the first failure is not logged once:\n" + log + "\n";
      return faults;
    });
  }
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

// A layer whose effect the helper isn't given yet sends the whole frame to
// the CPU without asking the helper.
TEST(GPUFrame, ALayerWithAnEffectSendsTheFrameToTheCPU) {
  inFreshProcess([] {
    std::string faults;
    gpu::FakeGPU fake;
    Project p;
    engine::Clip glowing = ClipOf("b", "v2", "still", 0, 40);
    glowing.fx.push_back({.kind = "glow", .amount = 0.5});
    const std::vector<engine::Clip> clips = {ClipOf("a", "v1", "src2", 0, 40), glowing};
    auto comp = p.Make(clips);
    auto drawn = comp->Frame({}, 3);
    if (!drawn) return drawn.error().message();
    faults += differs("the frame", onCPU(p, clips, 3), *drawn, 0);
    if (!gpu::Get()) faults += "the helper was given up\n";
    if (!fake.Requests().empty()) faults += "the helper was asked\n";
    return faults;
  });
}

}  // namespace
}  // namespace tulvo::picture
