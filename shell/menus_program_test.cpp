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

// Lays out a program folder in the test's home: the shell program, the built web files and a
// Python script in the backend's place. The page reports to /tell, the script appends each report
// to the file heard, and Told polls that file. Go works the other way: it creates a file that a
// page script waits for through /go/.
struct Backend {
  explicit Backend(ShellHome& h) : bin(h.home / "bin") {
    fs::create_directories(bin);
    fs::copy_file(TULVO_PROGRAM, bin + "/tulvo-editor");
    fs::create_directory_symlink(TULVO_BINARY_DIR "/shell/web", bin + "/web");
    // The alarm ends the script after 180 seconds, so a test that stops early leaves no server
    // running for good. host.json is written after HTTPServer has bound its port, so whoever finds
    // the file can already connect. The server takes one request at a time, which keeps the lines
    // in heard whole and in the order they were served.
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
</script><textarea id="text">hello</textarea><script>
const text = document.getElementById("text");
text.addEventListener("input", () => tell("text " + text.value));
text.focus();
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
        elif self.path.startswith("/api/update/next"):
            self.close_connection = True  # no answer: the update thread waits 5 s to ask again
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
      // A line caught half written does not parse; with exceptions off it comes back as a
      // discarded value, not a string, and is left for a later read.
      auto j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_string()) out.push_back(j);
    }
    return out;
  }
  // Compares the whole report and looks through the entire log, so one told earlier also counts.
  // To check order or repeats, use Heard.
  bool Told(const std::string& what, std::chrono::milliseconds within = 30s) const {
    return waitFor(
        [&] {
          auto heard = Heard();
          return std::find(heard.begin(), heard.end(), what) != heard.end();
        },
        within);
  }
  // The file stays, so a page that asks later gets past the step at once too.
  void Go(const std::string& step) const { std::ofstream(bin + "/go-" + step) << ""; }

  // Holds the programs as well as the heard and go- files; the script finds the same folder from
  // its own real path.
  std::string bin;
};

// Every window's bar as the shell dumped it from its widgets.
nlohmann::json bars(const std::string& path) {
  // Text that does not parse, such as a dump caught half written, becomes an empty object, so a
  // caller that polls can try again without an exception.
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
  // One fixed file takes the raw bytes of a single pixel grabbed from the X display, and -y lets
  // the next call overwrite it.
  std::string out = std::string(TULVO_BINARY_DIR "/../screens/pixel.rgb");
  fs::create_directories(TULVO_BINARY_DIR "/../screens");
  auto ran = osproc::CombinedOutput(
      {}, 20s, "ffmpeg",
      {"-y", "-loglevel", "error", "-f", "x11grab", "-video_size", "1x1", "-i",
       std::string(std::getenv("DISPLAY")) + "+" + std::to_string(x) + "," + std::to_string(y),
       "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", out});
  std::string bytes = readFile(out);
  // No real colour has -1 in it, so a failed grab fails a plain comparison and is tried again
  // inside a waitFor.
  if (!ran.status || bytes.size() < 3) return {-1, -1, -1};
  // Plain char may be signed, and then 0xdc would come out as -36 instead of 220.
  return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
          static_cast<unsigned char>(bytes[2])};
}

// The page script and the test take turns: the script runs a command and tells, the test checks
// the files and the screen, then releases the next step with Go.
TEST(Menus, TheLanguageRebuildsEveryBarAndTheThemeColoursEveryWindow) {
  ShellHome h;
  Backend backend(h);
  // An ofstream makes no folders, so without this windows.json would not be written and the shell
  // would start without the two windows.
  fs::create_directories(h.data());
  // Two windows apart, each with a corner the other leaves uncovered.
  std::ofstream(h.data() + "/windows.json") << R"([
    {"label": "w-1", "project": "", "x": 0, "y": 0, "w": 1100, "h": 680},
    {"label": "w-2", "project": "", "x": 820, "y": 400, "w": 1100, "h": 680}])";
  // Waiting for "theme" gives the test time to look at the dark windows first, and waiting for
  // "again" lets it remove language.txt before the language is set a second time. That last call
  // sends " ja\n", which has to count as the language already in use despite the blank and the
  // line break.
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
  // LANGUAGE names two languages. The page is expected to get them as pt-BR and ja, and the first
  // one gives the bars their words until set_language is called.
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
  // The first window spans x 0 to 1100 and y 0 to 680, the second x 820 to 1920 and y 400 to 1080.
  // So 400,300 lies left of the second and 1500,900 right of the first, whichever is on top.
  const std::pair<int, int> spots[] = {{400, 300}, {1500, 900}};  // one in each window's page
  for (auto [x, y] : spots) EXPECT_EQ(pixelAt(x, y), dark) << x << "," << y;
  backend.Go("theme");
  ASSERT_TRUE(backend.Told("theme set"));
  // Compared as text, so the order of the keys and the spacing count as well.
  EXPECT_EQ(readFile(h.data() + "/theme.json"), R"({"shown":"light","theme":"system"})");
  // The command may answer before the window is painted again, so each spot gets up to five
  // seconds.
  for (auto [x, y] : spots)
    EXPECT_TRUE(waitFor([&] { return pixelAt(x, y) == light; }, 5s))
        << x << "," << y << " " << testing::PrintToString(pixelAt(x, y));
  screenshot("menus-light");

  // Needs no Go, because the script sets the language right after the theme.
  ASSERT_TRUE(backend.Told("language set"));
  EXPECT_EQ(readFile(h.data() + "/language.txt"), "ja");
  // Read once without polling: the new bars have to be in the dump by the time set_language has
  // answered.
  auto after = bars(dump);
  ASSERT_EQ(after.size(), 2u);
  for (const auto& [label, bar] : after.items()) {
    EXPECT_EQ(titles(bar), (std::vector<std::string>{"tulvolabs", "ファイル", "編集", "表示",
                                                     "ウインドウ", "ヘルプ"}))
        << label;
    EXPECT_EQ(bar[0]["entries"].back()["label"], "tulvolabs を終了");
    EXPECT_EQ(bar[0]["entries"].back()["accel"], "<Primary>q") << "the rebuilt bar has its keys";
  }

  // The language already in use: no file, no new bar.
  fs::remove(h.data() + "/language.txt");
  // The inode shows whether the dump was replaced. This relies on a rebuild putting a new file in
  // its place rather than writing into the old one.
  struct stat was {};
  ASSERT_EQ(::stat(dump.c_str(), &was), 0);
  backend.Go("again");
  ASSERT_TRUE(backend.Told("language again"));
  // Nothing announces a write that does not happen, so a late one gets 300 ms to show up before
  // the checks.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(fs::exists(h.data() + "/language.txt"));
  struct stat now {};
  ASSERT_EQ(::stat(dump.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, was.st_ino) << "the bars were not built again";
  ::killpg(shell.pid, SIGKILL);
}

// "Menu > Item [id] accel", "-" for a separator and " (off)" when disabled,
// for every entry of a bar in order.
void flatten(const nlohmann::json& entries, const std::string& path, std::vector<std::string>& out) {
  for (const auto& e : entries) {
    if (e.contains("separator")) {
      out.push_back(path + "-");
      continue;
    }
    std::string row = path + e.value("label", "");
    if (!e.value("id", "").empty()) row += " [" + e.value("id", "") + "]";
    if (!e.value("accel", "").empty()) row += " " + e.value("accel", "");
    if (!e.value("enabled", true)) row += " (off)";
    out.push_back(row);
    // A submenu gets its own row first and then its entries under the longer prefix: "File > Hand
    // off", then "File > Hand off > EDL…".
    if (e.contains("entries")) flatten(e["entries"], path + e.value("label", "") + " > ", out);
  }
}

// Each call searches for the window by name and focuses it again before it types. The 150 ms
// between strokes leave a menu time to open before the next key arrives.
void keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"search", "--sync",  "--name", "tulvolabs", "windowfocus",
                                   "--sync", "key", "--delay", "150"};
  args.insert(args.end(), keys.begin(), keys.end());
  auto ran = osproc::CombinedOutput({}, 10s, "xdotool", args);
  EXPECT_TRUE(ran.status) << ran.output;
}

// Runs in three parts on one shell: the whole bar row by row, then keys and menu choices against
// what the page heard, then Open Recent after recent.json has changed. The key lists count menu
// entries, so a change to the order of the menus has to be followed there too.
TEST(Menus, TheBarsItemsAndKeysReachThePage) {
  ShellHome h;
  Backend backend(h);
  fs::create_directories(h.data());
  // This path travels through recent.json, the item's id and the call into the page, so its
  // quotes, backslashes and blank bring out a missing escape at any of those points.
  const std::string odd = "/tmp/a \"quoted\" \\ back\\slash/Film";
  nlohmann::json recent = nlohmann::json::array({{{"path", odd}, {"name", "Film"}}});
  // Makes twelve rows with Film, and row 2 has a number for its name. The bar should show nine:
  // Film, P1 and P3 to P9. Row 2 is dropped, and neither 10 nor 11 moves up to fill its place.
  for (int i = 1; i < 12; ++i)
    recent.push_back({{"path", "/p/" + std::to_string(i)},
                      {"name", i == 2 ? nlohmann::json(2) : nlohmann::json("P" + std::to_string(i))}});
  std::ofstream(h.data() + "/recent.json") << recent.dump();
  // Holds back window_shows until the test has put the new recent.json in place.
  std::string script = writeScript(h, "shows.js", R"JS((async () => {
    while (!(await fetch("/go/shows")).ok) await new Promise((r) => setTimeout(r, 100));
    await window.__tulvoShell.invoke("window_shows", { project: "p-1", title: "Film" });
    await fetch("/tell?shown");
  })();)JS");
  std::string dump = h.home / "bar.json";
  // A feed and a key make Check for Updates an item; with no address for
  // the docs and the change log, their items are left out.
  auto& shell =
      h.Start(backend.bin + "/tulvo-editor",
              {"TULVO_PAGE_SCRIPT=" + script, "TULVO_MENU_DUMP=" + dump,
               "TULVO_UPDATE_FEED=https://127.0.0.1:9/feed.json", "TULVO_UPDATE_PUBKEY=k"});
  ASSERT_TRUE(backend.Told("loaded", 60s)) << readFile(h.stderrLog);
  // The checks below take the first bar in the dump as the one window's, so they must not begin
  // while w-1 is still listed or a second bar is there.
  ASSERT_TRUE(waitFor([&] { return bars(dump).size() == 1 && !bars(dump).contains("w-1"); }, 30s))
      << bars(dump).dump();
  std::vector<std::string> rows;
  // The object from bars lives until the end of this statement, long enough for the call; a
  // reference kept from it would dangle.
  flatten(bars(dump).begin().value(), "", rows);
  std::vector<std::string> want = {
      "tulvolabs",
      "tulvolabs > About tulvolabs",
      "tulvolabs > Check for Updates… [update.check]",
      "tulvolabs > -",
      "tulvolabs > Quit tulvolabs [app.quit] <Primary>q",
      "File",
      "File > New Project… [file.new-project] <Primary><Alt>n",
      "File > New Window [file.new-window]",
      "File > Open Project… [file.open] <Primary>o",
      "File > Open Project in New Window… [file.open-new-window]",
      "File > Open Recent [file.recent]",
      "File > Open Recent > Film [file.recent:" + odd + "]",
      "File > Open Recent > P1 [file.recent:/p/1]",
  };
  for (int i = 3; i < 10; ++i)
    want.push_back("File > Open Recent > P" + std::to_string(i) + " [file.recent:/p/" +
                   std::to_string(i) + "]");
  for (const char* row : {
           "File > -",
           "File > New Timeline… [file.new-timeline] <Primary>n",
           "File > Timeline Settings… [file.timeline-settings]",
           "File > -",
           "File > Import Media… [file.import] <Primary>i",
           "File > Import Folder… [file.import-folder]",
           "File > Import Timeline… [file.import-timeline] <Primary><Shift>i",
           "File > Hand off",
           "File > Hand off > OpenTimelineIO… [file.export-otio]",
           "File > Hand off > Final Cut Pro XML… [file.export-fcpxml]",
           "File > Hand off > EDL… [file.export-edl]",
           "File > Hand off > AAF… [file.export-aaf]",
           "File > -",
           "File > Project Settings… [file.settings]",
           "File > Close Window",
           "File > Close Project [file.close]",
           "Edit",
           "Edit > Cut",
           "Edit > Copy",
           "Edit > Paste",
           "Edit > Select All",
           "View",
           "View > Panels… [view.panels]",
           "View > Show or Hide the Chat [view.chat]",
           "View > -",
           "View > Reset Layout [view.reset]",
           "Window",
           "Window > Minimize",
           "Window > Zoom",
           "Window > -",
           "Window > Toggle Full Screen F11",
           "Help",
           "Help > Keyboard Shortcuts [help.keys]",
           "Help > -",
           "Help > Report a Problem… [help.report]",
       })
    want.push_back(row);
  EXPECT_EQ(rows, want);

  // The keys, and the items chosen from the opened menus.
  keys({"ctrl+o"});
  keys({"ctrl+alt+n"});
  keys({"ctrl+shift+i"});
  // F10 goes to the first menu and each Down moves one entry: About, then Check for Updates. That
  // item reaches the page as the tulvo-check-update event, not as a menu report.
  keys({"F10", "Down", "Down", "Return"});
  // Right moves on to File, five times Down pass New Project, New Window and the two Open Project
  // items to reach Open Recent, and the last Right opens its list at Film.
  keys({"F10", "Right", "Down", "Down", "Down", "Down", "Down", "Right"});
  std::this_thread::sleep_for(1s);
  screenshot("menus-recent");
  keys({"Return"});
  ASSERT_TRUE(backend.Told("menu file.recent:" + odd, 10s)) << testing::PrintToString(backend.Heard());
  // Edit: Select All, Cut, then Paste twice, in the page's text field.
  keys({"F10", "Right", "Right", "Down", "Down", "Down", "Down", "Return"});
  keys({"F10", "Right", "Right", "Down", "Return"});
  // Pasted twice because a single "hello" would also stand in the field if neither Cut nor Paste
  // had worked.
  for (int i = 0; i < 2; ++i) keys({"F10", "Right", "Right", "Down", "Down", "Down", "Return"});
  EXPECT_TRUE(backend.Told("text hellohello", 10s)) << testing::PrintToString(backend.Heard());
  auto heard = backend.Heard();
  // The edits fire input events: Cut leaves "text ", the first Paste "text hello", the second
  // "text hellohello". With these and "loaded" taken out, the rest must match exactly and in
  // order, so a doubled or stray report fails the test.
  for (const char* text : {"text ", "text hello", "text hellohello"})
    heard.erase(std::remove(heard.begin(), heard.end(), text), heard.end());
  heard.erase(std::remove(heard.begin(), heard.end(), "loaded"), heard.end());
  EXPECT_EQ(heard, (std::vector<std::string>{"menu file.open", "menu file.new-project",
                                             "menu file.import-timeline", "check-update",
                                             "menu file.recent:" + odd}));

  // A page's report of what it shows refills "Open Recent" in place.
  std::ofstream(h.data() + "/recent.json") << R"([{"path":"/new","name":"New"}])";
  // The ofstream above is a temporary that closes at its semicolon, so the new file is complete
  // before the page is let on.
  backend.Go("shows");
  ASSERT_TRUE(backend.Told("shown"));
  // Indexes count from zero and include separators: menu 1 is File, and its entry 4 is Open
  // Recent.
  ASSERT_TRUE(waitFor([&] { return bars(dump).begin().value()[1]["entries"][4]["entries"].size() == 1; }, 5s));
  EXPECT_EQ(bars(dump).begin().value()[1]["entries"][4]["entries"][0]["id"], "file.recent:/new");
  EXPECT_EQ(bars(dump).begin().value()[1]["entries"][4]["label"], "Open Recent");
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
