// The template ops' project with the real motion renderer: its script run
// by Node from the source tree, drawing in Debian's Chromium.
#pragma once

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "internal/server/motiondraw/motion_runs.h"
#include "internal/server/oprun/template_fixture_test.h"

namespace tulvo::oprun::testing {

inline const std::string kScriptDir =
    std::string(TULVO_SOURCE_DIR) + "/internal/motion/render/script";

// A page drawn by seeking on the renderer's clock: clear, with an opaque
// red box over its lower right quarter.
inline constexpr const char* kBoxPage = R"(<!doctype html>
<html><head><style>html, body { margin: 0; background: transparent; }</style></head>
<body><canvas id="c"></canvas><script>
  const c = document.getElementById("c");
  c.width = tulvo.width;
  c.height = tulvo.height;
  const ctx = c.getContext("2d");
  tulvo.seek = () => {
    ctx.clearRect(0, 0, c.width, c.height);
    ctx.fillStyle = "#f00";
    ctx.fillRect(c.width / 2, c.height / 2, c.width / 2, c.height / 2);
  };
</script></body></html>
)";

struct MotionOps : TemplateOps {
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kScriptDir + "/node_modules/playwright-core"))
        << "link the renderer's node_modules into its script folder";
    TemplateOps::SetUp();
    // As start-up finds it.
    h.MotionScript = kScriptDir + "/motion.mjs";
    h.Chrome = "/usr/bin/chromium";
  }
  // The drawing tasks hold the server.
  void TearDown() override {
    motiondraw::WaitRuns();
    TemplateOps::TearDown();
  }
  fs::path motionDir() const { return dir1() / "Motion"; }
  std::vector<std::string> compositions() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(motionDir()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::optional<engine::Clip> clip_(const std::string& id) { return clipOf(e, tl, id); }
  // The composition of the page, laid as a motion clip at 0 for len
  // frames; the clip's id.
  std::string motionClipOf(const std::string& name, const std::string& page, int64_t len) {
    writeFile(motionDir() / name / "index.html", page);
    json env = op("motion.add", {{"name", name}, {"at", 0}, {"len", len}});
    EXPECT_EQ(env["status"], "ok") << env.dump();
    for (const engine::Clip& c : e->Get(tl)->timeline->clips)
      if (c.motion && c.motion->name == name) return c.id;
    return "";
  }
  // The runner called on p1's timeline with the arguments.
  errs::Result<server::OpOut> run(const server::OpRunner& runner, const json& args) {
    server::OpCall call{.Srv = p->View, .Tl = tl, .Args = args.get<registry::Args>()};
    return runner(call);
  }
  std::optional<engine::Clip> clip(const json& id) {
    return id.is_string() ? clipOf(e, tl, id.get<std::string>()) : std::nullopt;
  }
};

}  // namespace tulvo::oprun::testing
