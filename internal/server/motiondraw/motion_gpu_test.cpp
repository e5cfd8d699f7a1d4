// Motion clips drawn by the real renderer, composited over video through
// the GPU helper (on the software Vulkan device) and on the CPU. The helper
// is decided once a process, so the body runs in a fresh process of this
// program.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>

#include <fmt/format.h>

#include "internal/engine/model/clips.h"
#include "internal/gpu/engine.h"
#include "internal/jsonform/record.h"
#include "internal/logtail/tail.h"
#include "internal/server/motiondraw/motion_draw_fixture_test.h"
#include "internal/server/motiondraw/port.h"
#include "internal/server/picture/comp.h"
#include "internal/server/picture/parity_test.h"

namespace tulvo::motiondraw {
namespace {

const std::string script =
    std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/script/motion.mjs";

// A page whose colour fades in across it, over most of its height: every
// step of alpha between clear and 0.8, premultiplied on the way.
const std::string fadePage = R"page(<!doctype html>
<html><head><style>html, body { margin: 0; background: transparent; }</style></head>
<body><div id="root" data-composition-id="main" data-duration="1"><canvas id="c"></canvas></div>
<script>
  const c = document.getElementById("c");
  c.width = tulvo.width;
  c.height = tulvo.height;
  const ctx = c.getContext("2d");
  tulvo.seek = (t) => {
    ctx.clearRect(0, 0, c.width, c.height);
    const g = ctx.createLinearGradient(0, 0, c.width, 0);
    g.addColorStop(0, "rgba(255, 40, 0, 0)");
    g.addColorStop(1, "rgba(30, 255, 90, 0.8)");
    ctx.fillStyle = g;
    ctx.fillRect(0, 0, c.width, c.height * (0.6 + 0.1 * t));
  };
</script></body></html>
)page";

constexpr auto differs = &picture::testing::Differs;

// The last log line tells whether frame f went to the helper.
bool onGPU(int64_t f) {
  return logtail::Service().Last(1, 4096).ends_with(fmt::format("frame {} on gpu true ", f));
}

struct GPU : testing::DrawFixture {
  std::string tl;
  void SetUp() override {
    DrawFixture::SetUp();
    if (HasFatalFailure()) return;
    h.MotionScript = script;
    h.Chrome = "/usr/bin/chromium";
    h.Near.Motions = Port();
    // RGB video: a YUV one would reach the helper as raw planes, converted
    // there and not by FFmpeg as on the CPU.
    add({source("bars", "bars",
                media("bars.mkv", "-f lavfi -i testsrc2=s=64x36:r=25:d=2 -pix_fmt gbrp -c:v ffv1"),
                50, 25)});
    auto made = e->NewTimelineAs("Cut", "", 64, 36, 25);
    ASSERT_TRUE(made) << made.error().message();
    tl = (*made)->id;
    const std::string fade = composition("fade", fadePage);
    const std::string box = composition("box", testing::boxPage("#3060ff"));
    engine::Request r;
    r.ops = {projects::testing::put("bars", 0), engine::Op{}};
    r.ops.back().op = "track_add";
    r.ops.back().kind = "video";
    for (const auto& [name, track] : {std::pair{fade, "V2"}, std::pair{box, "V3"}}) {
      r.ops.emplace_back();
      const nlohmann::json op = {{"op", "motion_clip"},
                                 {"motion", {{"name", name}}},
                                 {"at", 0},
                                 {"len", 4},
                                 {"track", track}};
      ASSERT_TRUE(jsonform::fromJSON(op.dump(), r.ops.back()));
    }
    auto landed = e->Apply(tl, r);
    ASSERT_TRUE(landed && landed->status == engine::Outcome::ok)
        << (landed ? landed->error : landed.error().message());
  }
  // The cut with the clip on the track placed by set, or without that
  // track's clip when set is empty.
  std::shared_ptr<const engine::Timeline> cut(const std::string& track,
                                              const std::function<void(engine::Layer&)>& set) {
    auto t = std::make_shared<engine::Timeline>(*e->Get(tl)->timeline);
    t->clips.eraseIf([&](const engine::Clip& c) { return c.track == track && !set; });
    for (size_t i = 0; i < t->clips.size(); i++)
      if (t->clips[i].track == track && set) {
        engine::Clip& c = t->clips.edit(i);
        engine::Layer l = engine::LayerOf(c);
        set(l);
        c.layer = l;
      }
    return t;
  }
  // The faults of the GPU's frames against the CPU's; empty when they agree.
  std::string parity() {
    if (!gpu::Get()) return "no GPU helper: " + gpu::Why() + "\n";
    struct Case {
      std::string name;
      std::shared_ptr<const engine::Timeline> t;
    } cases[] = {
        {"one motion clip over the video", cut("V3", {})},
        // Two motion layers in one frame: each keeps its own picture.
        {"two, the upper placed", cut("V3",
                                      [](engine::Layer& l) {
                                        l.scale = 0.63;
                                        l.x = 0.11;
                                        l.y = -0.07;
                                        l.rot = 12.5;
                                        l.opacity = 0.8;
                                      })},
    };
    std::string found;
    for (const Case& k : cases)
      for (bool covered : {true, false}) {
        const std::string name = k.name + (covered ? ", with coverage" : "");
        auto make = [&](bool cpu) {
          return picture::NewComp(
              p->View, e, k.t,
              {.W = 64, .H = 36, .FPS = 25, .Dir = dir(), .Alpha = covered, .CPU = cpu});
        };
        auto cpu = make(true), gpu = make(false);
        for (int64_t f : {1, 3}) {
          auto want = cpu->Frame({}, f);
          auto got = gpu->Frame({}, f);
          if (!want || !got) {
            found += fmt::format("{}: {} / {}\n", name, want ? "" : want.error().message(),
                                 got ? "" : got.error().message());
            continue;
          }
          if (!onGPU(f)) found += fmt::format("{}, frame {}: not drawn on the GPU\n", name, f);
          found += differs(fmt::format("{}, frame {}", name, f), *want, *got, 1e-4f);
          found +=
              differs(fmt::format("{}, frame {} coverage", name, f), cpu->Alpha, gpu->Alpha, 1e-4f);
        }
      }
    return found;
  }
};

TEST_F(GPU, MotionClipsOverVideoDrawAsOnTheCPU) {
  ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 1);
  ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
  ::setenv("TULVO_GPU_TRACE", "1", 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string faults = parity();
        WaitRuns();
        std::cerr << faults;
        std::exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  ::unsetenv("TULVO_GPU_TRACE");
  ::unsetenv("TULVO_GPU_SOFTWARE");
  ::unsetenv("TULVO_GPU_BIN");
}

}  // namespace
}  // namespace tulvo::motiondraw
