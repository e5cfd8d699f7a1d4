// A served project with media made by FFmpeg, and compositions written
// into its Motion folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/motion/making.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/projects/frames_fixture_test.h"

namespace tulvo::motiondraw::testing {

// A page on the renderer's clock: clear, with an opaque box of the colour
// over the lower right quarter.
inline std::string boxPage(const std::string& colour) {
  return R"(<!doctype html>
<html><head><style>html, body { margin: 0; background: transparent; }</style></head>
<body><div id="root" data-composition-id="main" data-duration="1"><canvas id="c"></canvas></div>
<script type="application/json" id="tulvo-params">
{"label": {"type": "string", "default": "hello"}, "x": {"type": "number", "default": 4}}
</script>
<script>
  const c = document.getElementById("c");
  c.width = tulvo.width;
  c.height = tulvo.height;
  const ctx = c.getContext("2d");
  tulvo.seek = () => {
    ctx.clearRect(0, 0, c.width, c.height);
    ctx.fillStyle = ")" + colour + R"(";
    ctx.fillRect(c.width / 2, c.height / 2, c.width / 2, c.height / 2);
  };
</script></body></html>
)";
}

// base64url without padding.
inline std::string b64url(const std::string& in) {
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  int val = 0, bits = -6;
  for (unsigned char c : in) {
    val = (val << 8) + c;
    bits += 8;
    while (bits >= 0) out.push_back(abc[(val >> bits) & 0x3F]), bits -= 6;
  }
  if (bits > -6) out.push_back(abc[((val << 8) >> (bits + 8)) & 0x3F]);
  return out;
}

struct DrawFixture : projects::testing::FramesFixture {
  // The drawing tasks hold this fixture's server.
  void TearDown() override {
    WaitRuns();
    FramesFixture::TearDown();
  }
  // Makes a composition from the page; its name.
  std::string composition(const std::string& wanted, const std::string& html) {
    auto made = motion::Create(dir(), wanted, "", html);
    EXPECT_TRUE(made) << made.error().message();
    return made ? *made : "";
  }
  // Lays a clip of the composition on the timeline; its id.
  std::string layMotion(const std::string& tl, const std::string& name, int64_t at, int64_t len) {
    engine::Request r;
    r.ops.emplace_back();
    EXPECT_TRUE(jsonform::fromJSON(
        nlohmann::json(
            {{"op", "motion_clip"}, {"motion", {{"name", name}}}, {"at", at}, {"len", len}})
            .dump(),
        r.ops.back()));
    auto landed = e->Apply(tl, r);
    EXPECT_TRUE(landed && landed->status == engine::Outcome::ok);
    return e->Get(tl)->timeline->clips.back().id;
  }
};

}  // namespace tulvo::motiondraw::testing
