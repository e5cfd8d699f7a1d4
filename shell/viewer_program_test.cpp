// The native viewer in the real shell under a virtual display, drawing on
// the software Vulkan device: a frame file written as the backend writes
// it, drawn and its frame written back.
#include <gtest/gtest.h>


#include <nlohmann/json.hpp>

#include "shell/service/recorder_test.h"
#include "shell/shell_home_test.h"
#include "shell/viewer/view_file_fixture_test.h"

namespace tulvo::shell {
namespace {

TEST(NativeViewer, OpensAttachesPlacesDrawsAndWritesTheFrameBack) {
  ShellHome h;
  Recorder report("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
  TestViewFile frames(320, 180);
  frames.Write32(24, 1);
  frames.Put(0, 7, 1, [](uint32_t x, uint32_t) { return ColourBar(x, 320); });
  TestViewFile wrong(320, 180);
  wrong.Write32(0, 0x21212121);

  std::string text = R"JS((async () => {
    const shell = window.__tulvoShell;
    const ask = async (command, args) => {
      fetch("http://localhost:PORT/asking-" + command, { mode: "no-cors" });
      try { return { ok: await shell.invoke(command, args) }; } catch (e) { return { error: String(e) }; }
    };
    document.documentElement.setAttribute("data-native-viewer", "");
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
  // Slow unwinding on every allocation deadlocks with the software GPU's
  // compiled code, which registers its own unwind tables meanwhile.
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + script, "ASAN_OPTIONS=detect_leaks=0"});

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
  EXPECT_EQ(info["rect"], nlohmann::json({100.0, 120.0, 640.0, 360.0}));
  EXPECT_EQ(info["error"], "");
  EXPECT_TRUE(info["native"].get<std::string>().starts_with("child window 0x")) << info;
  EXPECT_EQ(frames.Read32(28), 7u);
  // A wrong magic is refused and the frame file stays attached.
  EXPECT_EQ(answers["wrong"]["error"], "not a viewer file this app reads");
  EXPECT_EQ(answers["after"]["ok"]["attached"], true);
  EXPECT_EQ(answers["after"]["ok"]["frame_size"].dump(), "[320,180]");
  EXPECT_EQ(answers["none"]["error"], "no such viewer");
  EXPECT_EQ(answers["closeNone"].dump(), R"({"ok":null})");

  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
