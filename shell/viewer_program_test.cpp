// The native viewer in the real shell under a virtual display, drawing on
// the software Vulkan device: a frame file written as the backend writes
// it, shown under the page's transparent area.
#include <gtest/gtest.h>

#include <array>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "shell/service/recorder_test.h"
#include "shell/shell_home_test.h"
#include "shell/viewer/view_file_fixture_test.h"

namespace tulvo::shell {
namespace {

struct Box {
  int x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
};

// The screen as RGB bytes, read back from the screenshot's PNG.
std::vector<uint8_t> screenPixels(const std::string& png, int w, int h) {
  const std::string raw = png + ".rgb";
  auto ran = osproc::CombinedOutput({}, 20s, "ffmpeg",
                                    {"-y", "-loglevel", "error", "-i", png, "-f", "rawvideo",
                                     "-pix_fmt", "rgb24", raw});
  EXPECT_TRUE(ran.status) << ran.output;
  std::string bytes = readFile(raw);
  EXPECT_EQ(bytes.size(), size_t(w) * h * 3);
  return {bytes.begin(), bytes.end()};
}

TEST(NativeViewer, DISABLED_ShowsTheFramesBarsUnderThePageAndWritesItBack) {
  ShellHome h;
  Recorder report("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  TestViewFile frames(320, 180);
  frames.Write32(24, 1);
  frames.Put(0, 7, 1, [](uint32_t x, uint32_t) { return ColourBar(x, 320); });
  TestViewFile wrong(320, 180);
  wrong.Write32(0, 0x21212121);

  // A transparent page with one box of its own over the viewer's place,
  // 640 × 360 at (100, 120), as the player leaves its canvas's place.
  std::string text = R"JS((async () => {
    const shell = window.__tulvoShell;
    const ask = async (command, args) => {
      fetch("http://localhost:PORT/asking-" + command, { mode: "no-cors" });
      try { return { ok: await shell.invoke(command, args) }; } catch (e) { return { error: String(e) }; }
    };
    document.documentElement.setAttribute("data-native-viewer", "");
    // Built through the style objects: the page's policy refuses inline styles.
    document.body.replaceChildren();
    const strip = document.createElement("div");
    Object.assign(strip.style, { position: "fixed", left: "300px", top: "300px", width: "40px", height: "40px", background: "#204060" });
    document.body.appendChild(strip);
    const id = "nv1";
    const answers = {};
    await fetch("http://localhost:PORT/started", { mode: "no-cors" });
    answers.open = await ask("viewer_open", { id });
    answers.attach = await ask("viewer_attach", { id, file: "FILE" });
    answers.place = await ask("viewer_place", { id, x: 100, y: 120, w: 640, h: 360, scale: 1, shown: true });
    answers.frame = await ask("viewer_frame", { id, ask: 1, frame: 7, dir: 0 });
    for (let i = 0; i < 100; i++) {
      answers.info = await ask("viewer_info", { id });
      if (answers.info.ok && answers.info.ok.presented > 0) break;
      await new Promise((r) => setTimeout(r, 100));
    }
    answers.wrong = await ask("viewer_attach", { id, file: "WRONG" });
    answers.after = await ask("viewer_info", { id });
    answers.none = await ask("viewer_place", { id: "nv9", x: 0, y: 0, w: 1, h: 1, scale: 1, shown: false });
    answers.closeNone = await ask("viewer_close", { id: "nv9" });
    await fetch("http://localhost:PORT/report?" + encodeURIComponent(JSON.stringify(answers)), { mode: "no-cors" });
  })();)JS";
  auto put = [&](const std::string& key, const std::string& value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  };
  put("WRONG", wrong.Path());
  put("FILE", frames.Path());
  put("PORT", std::to_string(report.port));
  std::string script = writeScript(h, "viewer.js", text);
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + script});

  // The report, whichever of the page's requests came first.
  std::string line;
  ASSERT_TRUE(waitFor(
      [&] {
        for (const auto& r : report.Requests())
          if (r.starts_with("GET /report")) line = r;
        return !line.empty();
      },
      60s))
      << readFile(h.stderrLog);
  const std::string query = line.substr(line.find('?') + 1, line.find(' ', line.find('?')) - line.find('?') - 1);
  std::string decoded;
  for (size_t i = 0; i < query.size(); ++i)
    if (query[i] == '%' && i + 2 < query.size()) decoded += char(std::stoi(query.substr(i + 1, 2), nullptr, 16)), i += 2;
    else decoded += query[i];
  auto answers = nlohmann::json::parse(decoded, nullptr, false);
  ASSERT_TRUE(answers.is_object()) << line;
  EXPECT_EQ(answers["open"]["ok"].dump(), R"({"deep":false,"format":"Bgra8Unorm","hdr":false})");
  EXPECT_EQ(answers["attach"].dump(), R"({"ok":null})");
  EXPECT_EQ(answers["place"].dump(), R"({"ok":null})");
  const auto& info = answers["info"]["ok"];
  EXPECT_EQ(info["presented"], 1) << answers.dump();
  EXPECT_EQ(info["frame_size"].dump(), "[320,180]");
  EXPECT_EQ(info["rect"].dump(), "[100.0,120.0,640.0,360.0]");
  EXPECT_EQ(info["error"], "");
  EXPECT_TRUE(info["native"].get<std::string>().starts_with("child window 0x")) << info;
  EXPECT_EQ(frames.Read32(28), 7u);
  // A wrong magic is refused and the frame file stays attached.
  EXPECT_EQ(answers["wrong"]["error"], "not a viewer file this app reads");
  EXPECT_EQ(answers["after"]["ok"]["attached"], true);
  EXPECT_EQ(answers["after"]["ok"]["frame_size"].dump(), "[320,180]");
  EXPECT_EQ(answers["none"]["error"], "no such viewer");
  EXPECT_EQ(answers["closeNone"].dump(), R"({"ok":null})");

  std::this_thread::sleep_for(500ms);
  screenshot("native-viewer");
  auto px = screenPixels(TULVO_BINARY_DIR "/../screens/native-viewer.png", 1920, 1080);
  ASSERT_FALSE(px.empty());
  // Where each bar's colour lies on the screen.
  std::array<Box, 7> boxes;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) {
      const uint8_t* p = &px[(size_t(y) * 1920 + x) * 3];
      for (int b = 0; b < 7; ++b) {
        const auto c = ColourBar(uint32_t(b * 320 / 7 + 1), 320);
        if (p[0] == c[0] >> 8 && p[1] == c[1] >> 8 && p[2] == c[2] >> 8) {
          Box& box = boxes[size_t(b)];
          box.x0 = std::min(box.x0, x), box.y0 = std::min(box.y0, y);
          box.x1 = std::max(box.x1, x), box.y1 = std::max(box.y1, y);
        }
      }
    }
  // The page's own box is drawn over the picture.
  const uint8_t* box = &px[(size_t(320) * 1920 + 320) * 3];
  EXPECT_EQ((std::array<int, 3>{box[0], box[1], box[2]}), (std::array<int, 3>{0x20, 0x40, 0x60}));
  // The window lies at the screen's origin: the bars fill the stage, in order.
  for (int b = 0; b < 7; ++b) {
    const Box& box = boxes[size_t(b)];
    EXPECT_NEAR(box.y0, 120, 1) << "bar " << b;
    EXPECT_NEAR(box.y1, 479, 1) << "bar " << b;
    EXPECT_NEAR(box.x0, 100 + b * 640.0 / 7, 3) << "bar " << b;
    EXPECT_NEAR(box.x1, 100 + (b + 1) * 640.0 / 7 - 1, 3) << "bar " << b;
  }
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
