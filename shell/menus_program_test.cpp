// The menu bar, the language and the theme in the real shell under the
// virtual display, beside a python stand-in for its backend whose page
// leaves its background to the window and tells what reached it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "internal/osproc/run.h"
#include "shell/shell_home_test.h"

namespace tulvo::shell {
namespace {

struct Backend {
  explicit Backend(ShellHome& h) : bin(h.home / "bin") {
    fs::create_directories(bin);
    fs::copy_file(TULVO_PROGRAM, bin + "/tulvo-editor");
    fs::create_directory_symlink(TULVO_BINARY_DIR "/shell/web", bin + "/web");
    std::ofstream(bin + "/tulvo-backend") << R"PY(#!/usr/bin/env python3
import json, os, signal, sys, urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer
signal.alarm(180)
here = os.path.dirname(os.path.realpath(__file__))
args = sys.argv[1:]
addr, data = args[args.index("-addr") + 1], args[args.index("-data") + 1]
host, port = addr.rsplit(":", 1)
page = """<!doctype html><title>stand-in</title><style>html, body { background: transparent; margin: 0 }</style>
<script>
const tell = (what) => fetch("/tell?" + encodeURIComponent(what));
window.__tulvoMenu = (id) => tell("menu " + id);
window.addEventListener("tulvo-check-update", () => tell("check-update"));
tell("loaded");
</script>"""
class Handler(BaseHTTPRequestHandler):
    def answer(self, code, body, kind="application/json"):
        self.send_response(code)
        self.send_header("Content-Type", kind)
        self.end_headers()
        self.wfile.write(body.encode())
    def do_GET(self):
        if self.path.startswith("/api/host"):
            self.answer(200, json.dumps({"version": "0.1.130", "working": {"turns": 0, "renders": 0, "imports": 0}}))
        elif self.path.startswith("/api/projects/open"):
            self.answer(200, "[]")
        elif self.path.startswith("/tell?"):
            with open(os.path.join(here, "heard"), "a") as f:
                f.write(json.dumps(urllib.parse.unquote(self.path[6:])) + "\n")
            self.answer(200, "{}")
        elif self.path.startswith("/go/"):
            self.answer(200 if os.path.exists(os.path.join(here, "go-" + self.path[4:])) else 404, "{}")
        else:
            self.answer(200, page, "text/html")
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.answer(200, "{}")
    def log_message(self, *args):
        pass
server = HTTPServer((host, int(port)), Handler)
with open(os.path.join(data, "host.json"), "w") as f:
    json.dump({"url": "http://" + addr, "token": "stand-in", "pid": os.getpid()}, f)
server.serve_forever()
)PY";
    ::chmod((bin + "/tulvo-backend").c_str(), 0755);
  }

  // What the pages told, in order.
  std::vector<std::string> Heard() const {
    std::vector<std::string> out;
    std::ifstream in(bin + "/heard");
    for (std::string line; std::getline(in, line);) {
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_string()) out.push_back(j);
    }
    return out;
  }
  bool Told(const std::string& what, std::chrono::milliseconds within = 30s) const {
    return waitFor(
        [&] {
          auto heard = Heard();
          return std::find(heard.begin(), heard.end(), what) != heard.end();
        },
        within);
  }
  void Go(const std::string& step) const { std::ofstream(bin + "/go-" + step) << ""; }

  std::string bin;
};

// Every window's bar as the shell dumped it from its widgets.
nlohmann::json bars(const std::string& path) {
  auto j = nlohmann::json::parse(readFile(path), nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

std::vector<std::string> titles(const nlohmann::json& bar) {
  std::vector<std::string> out;
  for (const auto& menu : bar) out.push_back(menu.value("label", ""));
  return out;
}

// The colour on the screen at one point.
std::array<int, 3> pixelAt(int x, int y) {
  std::string out = std::string(TULVO_BINARY_DIR "/../screens/pixel.rgb");
  fs::create_directories(TULVO_BINARY_DIR "/../screens");
  auto ran = osproc::CombinedOutput(
      {}, 20s, "ffmpeg",
      {"-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1x1", "-i",
       std::string(std::getenv("DISPLAY")) + "+" + std::to_string(x) + "," + std::to_string(y),
       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", out});
  std::string bytes = readFile(out);
  if (!ran.status || bytes.size() < 3) return {-1, -1, -1};
  return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
          static_cast<unsigned char>(bytes[2])};
}

TEST(Menus, TheLanguageRebuildsEveryBarAndTheThemeColoursEveryWindow) {
  ShellHome h;
  Backend backend(h);
  fs::create_directories(h.data());
  // Two windows apart, each with a corner the other leaves uncovered.
  std::ofstream(h.data() + "/windows.json") << R"([
    {"label": "w-1", "project": "", "x": 0, "y": 0, "w": 1100, "h": 680},
    {"label": "w-2", "project": "", "x": 820, "y": 400, "w": 1100, "h": 680}])";
  std::string script = writeScript(h, "appearance.js", R"JS((async () => {
    const tell = (what) => fetch("/tell?" + encodeURIComponent(what));
    const until = async (step) => {
      while (!(await fetch("/go/" + step)).ok) await new Promise((r) => setTimeout(r, 100));
    };
    const ask = (command, args) => window.__tulvoShell.invoke(command, args);
    await tell("languages " + JSON.stringify(await ask("system_languages", {})));
    await until("theme");
    await ask("set_theme", { theme: "system", shown: "light" });
    await tell("theme set");
    await ask("set_language", { lang: "ja" });
    await tell("language set");
    await until("again");
    await ask("set_language", { lang: " ja\n" });
    await tell("language again");
  })();)JS");
  std::string dump = h.home / "bar.json";
  auto& shell = h.Start(backend.bin + "/tulvo-editor",
                        {"TULVO_PAGE_SCRIPT=" + script, "TULVO_MENU_DUMP=" + dump,
                         "LANGUAGE=pt_BR:ja"});
  ASSERT_TRUE(backend.Told("languages [\"pt-BR\",\"ja\"]", 60s)) << readFile(h.stderrLog);
  auto before = bars(dump);
  ASSERT_EQ(before.size(), 2u) << before.dump();
  for (const auto& [label, bar] : before.items())
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"tulvolabs", "Arquivo", "Editar", "Visualizar",
                                                     "Janela", "Ajuda"}))
        << label;

  const std::array<int, 3> dark{0x13, 0x12, 0x10}, light{0xdc, 0xd8, 0xcd};
  const std::pair<int, int> spots[] = {{400, 300}, {1500, 900}};  // one in each window's page
  for (auto [x, y] : spots) EXPECT_EQ(pixelAt(x, y), dark) << x << "," << y;
  backend.Go("theme");
  ASSERT_TRUE(backend.Told("theme set"));
  EXPECT_EQ(readFile(h.data() + "/theme.json"), R"({"shown":"light","theme":"system"})");
  for (auto [x, y] : spots)
    EXPECT_TRUE(waitFor([&] { return pixelAt(x, y) == light; }, 5s))
        << x << "," << y << " " << testing::PrintToString(pixelAt(x, y));
  screenshot("menus-light");

  ASSERT_TRUE(backend.Told("language set"));
  EXPECT_EQ(readFile(h.data() + "/language.txt"), "ja");
  auto after = bars(dump);
  ASSERT_EQ(after.size(), 2u);
  for (const auto& [label, bar] : after.items()) {
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"tulvolabs", "ファイル", "編集", "表示",
                                                     "ウインドウ", "ヘルプ"}))
        << label;
    EXPECT_EQ(bar[0]["entries"][3]["label"], "tulvolabs を終了");
    EXPECT_EQ(bar[0]["entries"][3]["accel"], "<Primary>q") << "the rebuilt bar has its keys";
  }

  // The language already in use: no file, no new bar.
  fs::remove(h.data() + "/language.txt");
  struct stat was {};
  ASSERT_EQ(::stat(dump.c_str(), &was), 0);
  backend.Go("again");
  ASSERT_TRUE(backend.Told("language again"));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(h.data() + "/language.txt"));
  struct stat now {};
  ASSERT_EQ(::stat(dump.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino) << "the bars were not built again";
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
