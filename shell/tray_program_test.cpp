// The tray and the notices of the real shell under the virtual display, on
// a desktop bus of its own (a python notification server and tray watcher)
// beside a python stand-in backend whose page runs what the test asks.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "shell/app/app_icon.h"
#include "shell/shell_home_test.h"

namespace tulvo::shell {
namespace {

using nlohmann::json;

// The desktop session's bus, with what it heard written into its folder.
struct DesktopBus {
  // Starts the script under a bus of its own and waits up to ten seconds for the file "bus", which
  // address() reads. The checks are EXPECTs, so a failed start is recorded and the constructor
  // still returns. Without trayHost the script gets "no-tray" as a further argument.
  explicit DesktopBus(ShellHome& h, bool trayHost = true) : dir(h.home / "bus") {
    fs::create_directories(dir);
    cmd.program = "dbus-run-session";
    cmd.args = {"--", "/usr/bin/python3", TULVO_SOURCE_DIR "/shell/testdata/desktop_bus.py", dir};
    if (!trayHost) cmd.args.push_back("no-tray");
    cmd.err = cmd.out = -1;
    EXPECT_TRUE(osproc::Start(cmd));
    EXPECT_TRUE(waitFor([&] { return fs::exists(dir + "/bus"); }, 10s));
  }
  ~DesktopBus() {
    // The pid serves as the process group id, so that the python script ends together with
    // dbus-run-session. The guard matters: killpg with 0 would signal the test's own group.
    if (cmd.pid > 0) ::killpg(cmd.pid, SIGKILL);
  }
  std::string address() const { return readFile(dir + "/bus"); }
  // A file caught half written gives a discarded value instead of an exception, so callers poll
  // with is_array() before they compare.
  json notices() const { return json::parse(readFile(dir + "/notices.json"), nullptr, false); }
  // The tray's items as the watcher last read them.
  json tray() const {
    // Text that does not parse counts as no items, so a caller needs just a size check before it
    // indexes.
    auto j = json::parse(readFile(dir + "/tray.json"), nullptr, false);
    return j.is_array() ? j : json::array();
  }
  // The temporary stream closes at the end of the statement, so the whole label is in the file
  // when click returns.
  void click(const std::string& label) const { std::ofstream(dir + "/click") << label; }

  std::string dir;
  osproc::Command cmd;
};

// A copy of the shell with a stand-in backend beside it: its open projects
// and its work come from files the test writes, and each window's page
// fetches the test's next call for it and reports the answer.
struct Backend {
  explicit Backend(ShellHome& h) : bin(h.home / "bin") {
    fs::create_directories(bin);
    fs::copy_file(TULVO_PROGRAM, bin + "/tulvo-editor");
    fs::create_directory_symlink(TULVO_BINARY_DIR "/shell/web", bin + "/web");
    rows("[]");
    // The script writes host.json only after its server has bound the port, so whoever reads the
    // address there can connect. A call file is removed as it is handed out, so each call runs
    // once. The page answers every quit question with "keep", and a GET the script has no answer
    // for gets the page. The alarm ends a script that nobody stopped after three minutes.
    std::ofstream(bin + "/tulvo-backend") << R"PY(#!/usr/bin/python3
import json, os, signal, sys
from http.server import BaseHTTPRequestHandler, HTTPServer
signal.alarm(180)
here = os.path.dirname(os.path.realpath(__file__))
args = sys.argv[1:]
addr, data = args[args.index("-addr") + 1], args[args.index("-data") + 1]
page = """<!doctype html><title>stand-in</title><script>
const shell = window.__tulvoShell, label = shell.metadata.currentWindow.label;
shell.invoke("window_shows", { project: "", title: label });
fetch("/loaded", { method: "POST", body: location.pathname });
window.__tulvoQuit = (ask) => { fetch("/asked", { method: "POST", body: JSON.stringify(ask) });
  shell.invoke("app_quit_answer", { choice: "keep" }); };
setInterval(async () => {
  const call = await (await fetch("/next?label=" + label)).json();
  if (!call) return;
  let answer;
  try { answer = { ok: await shell.invoke(call.command, call.args) }; } catch (e) { answer = { error: String(e) }; }
  fetch("/result", { method: "POST", body: JSON.stringify({ label, call, answer }) });
}, 150);
</script>"""
def read(name, default):
    try:
        return open(os.path.join(here, name)).read()
    except OSError:
        return default
class Handler(BaseHTTPRequestHandler):
    def answer(self, body, kind="application/json"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.end_headers()
        self.wfile.write(body.encode())
    def do_GET(self):
        if self.path.startswith("/api/host"):
            busy = int(read("busy", "0"))
            self.answer(json.dumps({"version": "0.1.130", "working": {"turns": 0, "renders": 0, "imports": busy}}))
        elif self.path.startswith("/api/projects/open"):
            self.answer(read("rows.json", "[]"))
        elif self.path.startswith("/next?label="):
            name = os.path.join(here, "call-" + self.path[12:] + ".json")
            call = read(os.path.basename(name), "null")
            if call != "null":
                os.remove(name)
            self.answer(call)
        else:
            self.answer(page, "text/html")
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        with open(os.path.join(here, "heard"), "a") as f:
            f.write(self.path + " " + body + "\n")
        self.answer("{}")
    def log_message(self, *args):
        pass
host, port = addr.rsplit(":", 1)
server = HTTPServer((host, int(port)), Handler)
with open(os.path.join(data, "host.json"), "w") as f:
    json.dump({"url": "http://" + addr, "token": "stand-in", "pid": os.getpid()}, f)
server.serve_forever()
)PY";
    ::chmod((bin + "/tulvo-backend").c_str(), 0755);
  }
  // The script reads this file at each request, so new rows count from the shell's next look at
  // the open projects, with no restart.
  void rows(const std::string& text) const { std::ofstream(bin + "/rows.json") << text; }
  // Served as the number of imports in /api/host; the script takes a missing file as 0. It is
  // independent of rows(), and the tests use the two separately.
  void busy(int imports) const { std::ofstream(bin + "/busy") << imports; }
  // Every POST so far, one line each with the path, a space and the body, such as "/loaded
  // /p/p1/". Nothing clears it during a test.
  std::string heard() const { return readFile(bin + "/heard"); }

  // Has the window's page make the call and gives its answer.
  json call(const std::string& label, const std::string& command, const json& args) {
    // The log only grows, so its length now marks where new answers begin. An earlier answer to
    // the same command from the same window is thereby not taken for this one.
    std::string before = heard();
    std::ofstream(bin + "/call-" + label + ".json") << json{{"command", command}, {"args", args}};
    // The page posts an object with "ok" or "error", so null can mean that no answer came. After
    // ten seconds null is also what the caller gets, and its comparison fails.
    json answer;
    waitFor(
        [&] {
          // The log is read afresh on each try, so a line that was still being written is picked
          // up whole by a later one.
          std::istringstream lines(heard().substr(before.size()));
          for (std::string line; std::getline(lines, line);)
            if (line.starts_with("/result ")) {
              // Eight characters are the length of "/result ".
              auto r = json::parse(line.substr(8), nullptr, false);
              // All windows post to the same log, so both the label and the command have to match.
              if (r.is_object() && r["label"] == label && r["call"]["command"] == command)
                answer = r["answer"];
            }
          return !answer.is_null();
        },
        10s);
    return answer;
  }

  // The folder shared by the test, the shell's copy and the script; all the files they exchange
  // lie here.
  std::string bin;
};

// The page titles its window with its label, and --sync makes xdotool wait until such a window
// exists. The anchors keep "w-2" from matching the title of a "w-20". Gives the first id found, or
// an empty string when the search prints nothing.
std::string xWindow(const std::string& label) {
  auto found = osproc::CombinedOutput(
      {}, 10s, "xdotool", {"search", "--sync", "--name", "^" + label + " · tulvolabs$"});
  return found.output.substr(0, found.output.find('\n'));
}

// With --sync xdotool returns once the window has the focus, so a key sent next goes to it.
void focus(const std::string& window) {
  auto ran = osproc::CombinedOutput({}, 10s, "xdotool", {"windowfocus", "--sync", window});
  EXPECT_TRUE(ran.status) << ran.output;
}

// Ctrl+Q on the window until the quit question is asked: on a loaded
// machine a key sent while the focus settles can be lost.
bool askToQuit(const std::string& window, Backend& backend) {
  // Two tries of up to 15 seconds each. The whole log is searched for "/asked", so this tells the
  // truth only for the first quit question of a test.
  for (int tries = 0; tries < 2; ++tries) {
    // The focus is set again for each try, as it may have been lost since the one before.
    focus(window);
    auto ran = osproc::CombinedOutput({}, 10s, "xdotool", {"key", "ctrl+q"});
    EXPECT_TRUE(ran.status) << ran.output;
    if (waitFor([&] { return backend.heard().find("/asked") != std::string::npos; }, 15s))
      return true;
  }
  return false;
}

// The shell started on the desktop with work running, and its first
// window once it shows (empty when none did).
osproc::Command& startBusy(ShellHome& h, DesktopBus& desktop, Backend& backend,
                           std::string& window) {
  // Set before the start, so that the shell finds work running from its first request on.
  backend.busy(1);
  auto& shell =
      h.Start(backend.bin + "/tulvo-editor", {"DBUS_SESSION_BUS_ADDRESS=" + desktop.address()});
  // The label has to be known to the shell before its X window is looked up. If it never appears,
  // window stays empty and the caller's ASSERT ends the test.
  if (waitFor([&] { return h.Windows().count("w-2"); }, 30s)) window = xWindow("w-2");
  return shell;
}

// The focus is moved here to leave no window of the shell in front. With -int the id is decimal.
std::string rootWindow() {
  auto info = osproc::CombinedOutput({}, 10s, "xwininfo", {"-root", "-int"});
  // The id starts 11 characters on, after "Window id: ", and runs to the next space: "Window id:
  // 1234 (the root window)" gives "1234".
  auto at = info.output.find("Window id: ");
  return at == std::string::npos
             ? ""
             : info.output.substr(at + 11, info.output.find(' ', at + 11) - at - 11);
}

// The window's icon as X holds it: width, height, then ARGB pixels.
std::vector<uint64_t> iconOf(const std::string& window) {
  // The format prints the property as 32-bit numbers after one "=", separated by commas.
  auto ran = osproc::CombinedOutput(
      {}, 10s, "xprop",
      {"-id", window, "-notype", "-f", "_NET_WM_ICON", "32c", "=$0+", "_NET_WM_ICON"});
  std::vector<uint64_t> out;
  auto at = ran.output.find('=');
  // A window without the property prints no "=", and the empty result equals no icon.
  if (at == std::string::npos) return out;
  std::istringstream in(ran.output.substr(at + 1));
  for (std::string n; std::getline(in, n, ',');) out.push_back(std::stoull(n));
  return out;
}

// Turns the picture into the form iconOf gives, so the two compare with ==. It takes over the
// caller's reference and drops it at the end. The picture must be kIconSize square with four bytes
// a pixel, alpha included.
std::vector<uint64_t> asIcon(GdkPixbuf* picture) {
  std::vector<uint64_t> out = {kIconSize, kIconSize};
  const guchar* px = gdk_pixbuf_get_pixels(picture);
  // Rows can be padded, so each is found by the stride and not by width times four.
  int stride = gdk_pixbuf_get_rowstride(picture);
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      const guchar* p = px + y * stride + x * 4;
      // From RGBA bytes to one ARGB number: 1, 2, 3 with alpha 255 becomes 0xFF010203. The bytes
      // are widened first, because 255 << 24 does not fit an int.
      out.push_back(uint64_t(p[3]) << 24 | uint64_t(p[0]) << 16 | uint64_t(p[1]) << 8 | p[2]);
    }
  g_object_unref(picture);
  return out;
}

// The icon expected for a count, drawn with the shell's own functions. When draw_badge gives
// nothing, it is the plain icon.
std::vector<uint64_t> badgedWith(int64_t count) {
  auto badge = draw_badge(count);
  return asIcon(badge ? badged_icon(*badge) : app_icon());
}

// The badge adds the notices not yet seen to the count a page sets itself. It goes from 0 to 1 and
// 2 with two notices from w-3, to 7 with the page's 5, back to 5 when w-3 gets the focus, and to 0
// when the page clears its own.
TEST(Notices, CountForWindowsInTheBackAndRaiseANoticeOnlyWhenNoneIsInFront) {
  ShellHome h;
  DesktopBus desktop(h);
  Backend backend(h);
  auto& shell =
      h.Start(backend.bin + "/tulvo-editor",
              {"DBUS_SESSION_BUS_ADDRESS=" + desktop.address(), "TULVO_PAGE_SCRIPT=/dev/null"});
  ASSERT_TRUE(waitFor([&] { return h.Windows().count("w-2"); }, 30s)) << readFile(h.stderrLog);
  ASSERT_EQ(backend.call("w-2", "window_open", {{"project", ""}, {"url", ""}}),
            json({{"ok", nullptr}}));
  // Each lookup waits for its window, so both exist before the focus is set.
  std::string front = xWindow("w-2"), back = xWindow("w-3");
  ASSERT_FALSE(front.empty());
  ASSERT_FALSE(back.empty());
  // The new window may have come up in front, so w-2 is put there explicitly.
  focus(front);
  auto notify = [&](const std::string& label, const std::string& title) {
    return backend.call(label, "app_notify", {{"title", title}, {"body", "the render is done"}});
  };
  // Both windows must show the same badge, pixel for pixel. It is polled because the icon may
  // change only after the call was answered.
  auto icons = [&](int64_t count) {
    auto want = badgedWith(count);
    return waitFor([&] { return iconOf(front) == want && iconOf(back) == want; }, 5s);
  };

  // The answer false means that the notice was dropped: w-2 is itself in front, and the count
  // stays 0.
  EXPECT_EQ(notify("w-2", "in front"), json({{"ok", false}}));
  EXPECT_TRUE(icons(0)) << "nothing counted";
  // Counted, since w-3 is behind w-2, but not raised on the desktop; the comparison of the notices
  // further down proves that.
  EXPECT_EQ(notify("w-3", "behind"), json({{"ok", true}}));
  EXPECT_TRUE(icons(1));
  focus(rootWindow());
  EXPECT_EQ(notify("w-3", "unseen"), json({{"ok", true}}));
  EXPECT_TRUE(icons(2));
  // Set by w-2, whose page count adds to the two notices of w-3: 5 + 2 = 7.
  EXPECT_EQ(backend.call("w-2", "app_badge", {{"count", 5}}), json({{"ok", nullptr}}));
  EXPECT_TRUE(icons(7));
  // Waits for a readable list first, because the comparison after it is made just once.
  EXPECT_TRUE(waitFor([&] { return desktop.notices().is_array(); }, 5s));
  EXPECT_EQ(desktop.notices(),
            json::parse(R"([{"app":"tulvolabs","summary":"unseen","body":"the render is done"}])"))
      << "only the notice while no window was in front";
  // Focused, the window's two notices are seen: the page's own count stays.
  focus(back);
  EXPECT_TRUE(icons(5));
  // A count below zero acts as none, so nothing is left to show.
  EXPECT_EQ(backend.call("w-2", "app_badge", {{"count", -3}}), json({{"ok", nullptr}}));
  EXPECT_TRUE(icons(0)) << "the badge is cleared";
  ::killpg(shell.pid, SIGKILL);
}

// Follows the icon through one run: hidden with a window open and no project at work, shown with a
// working project, shown with all windows closed, and hidden again when they return. The steps
// build on each other, so their order matters.
TEST(Tray, ShowsWhileWorkRunsAndWhileNoWindowIsOpenAndBringsOneBack) {
  ShellHome h;
  DesktopBus desktop(h);
  Backend backend(h);
  std::string window;
  auto& shell = startBusy(h, desktop, backend, window);
  ASSERT_FALSE(window.empty()) << readFile(h.stderrLog);
  // Absence cannot be waited for, so the shell gets four seconds in which a wrong icon would
  // appear. The host already reports one import here, but no project row does, and that alone must
  // not bring the icon.
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(desktop.tray(), json::array()) << "no icon while a window is open and nothing runs";

  // Waits until the tray holds exactly one item with this status, title and menu. Separators are
  // written as "-", so the order of the whole menu is compared.
  auto trayIs = [&](const std::string& status, const std::string& title,
                    const std::vector<std::string>& labels) {
    return waitFor(
        [&] {
          auto t = desktop.tray();
          // The size is tested first, since the rest indexes the first item.
          if (t.size() != 1 || t[0].value("status", "") != status || t[0]["title"] != title)
            return false;
          std::vector<std::string> shown;
          for (const auto& item : t[0]["menu"])
            shown.push_back(item["type"] == "separator" ? "-" : item["label"].get<std::string>());
          return shown == labels;
        },
        10s);
  };
  // One row with a render at 0.5 gives the line "rendering 50%".
  backend.rows(R"([{"id":"p1","name":"Film","renders":1,"render":0.5}])");
  EXPECT_TRUE(trayIs("Active", "tulvolabs · 1 working",
                     {"Film — rendering 50%", "-", "Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  auto t = desktop.tray();
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0]["id"], "work");
  // The item names its icon by folder and bare name, so the file must exist for a tray to draw it.
  EXPECT_TRUE(fs::exists(t[0]["iconPath"].get<std::string>() + "/" +
                         t[0]["icon"].get<std::string>() + ".png"));
  // A project's item brings up that project's window.
  desktop.click("Film — rendering 50%");
  // A page posts its path when it loads, so this line proves that a window opened on project p1.
  EXPECT_TRUE(
      waitFor([&] { return backend.heard().find("/loaded /p/p1/") != std::string::npos; }, 10s))
      << backend.heard();
  // With no row left and windows open, the item turns Passive instead of going away.
  backend.rows("[]");
  EXPECT_TRUE(trayIs("Passive", "tulvolabs · 1 working",
                     {"Film — rendering 50%", "-", "Show tulvolabs", "Quit tulvolabs"}))
      << "hidden, it keeps what it showed last: " << desktop.tray().dump();

  // "Keep" at the quit question closes the windows; no work is counted in
  // the projects yet, and still the icon is the way back.
  const size_t windowsBefore = h.Windows().size();
  ASSERT_TRUE(askToQuit(window, backend)) << backend.heard();
  EXPECT_NE(backend.heard().find(R"(/asked {"tray":true})"), std::string::npos)
      << "the page is told the tray will show the work: " << backend.heard();
  // Active without any project row: here it is the lack of open windows that keeps the icon up.
  EXPECT_TRUE(trayIs("Active", "tulvolabs", {"Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  // Searches without --sync, so it reports the present state at once; empty output means that no
  // window is on screen.
  auto visible = [] {
    return !osproc::CombinedOutput({}, 5s, "xdotool",
                                   {"search", "--onlyvisible", "--name", "tulvolabs"})
                .output.empty();
  };
  EXPECT_FALSE(visible());
  // With no page left, the shell tells of the work that ends by itself.
  backend.rows(R"([{"id":"p1","name":"Film","state":"rendering","renders":1,"render":0.5}])");
  EXPECT_TRUE(trayIs("Active", "tulvolabs · 1 working",
                     {"Film — rendering 50%", "-", "Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  // The row goes from "rendering" to "done" while no page is there to call app_notify, so the
  // notice has to come from the shell.
  backend.rows(R"([{"id":"p1","name":"Film","state":"done"}])");
  EXPECT_TRUE(waitFor(
      [&] {
        auto n = desktop.notices();
        return n.is_array() && n.size() == 1 && n[0]["summary"] == "Film is done";
      },
      10s))
      << desktop.notices().dump();
  backend.rows("[]");
  EXPECT_TRUE(trayIs("Active", "tulvolabs", {"Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  desktop.click("Show tulvolabs");
  EXPECT_TRUE(waitFor(visible, 10s)) << "the show item brings a window back";
  // A second set of windows would need time to appear, so the count is taken two seconds later.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(h.Windows().size(), windowsBefore) << "the windows come back once, not beside the old";
  EXPECT_TRUE(trayIs("Passive", "tulvolabs", {"Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  // With nothing at work any more, its quit item ends the shell.
  backend.busy(0);
  backend.rows(R"([{"id":"p1","name":"Film","imports":1}])");
  EXPECT_TRUE(trayIs("Active", "tulvolabs · 0 working",
                     {"Film — importing", "-", "Show tulvolabs", "Quit tulvolabs"}))
      << desktop.tray().dump();
  desktop.click("Quit tulvolabs");
  EXPECT_EQ(ShellHome::ExitCode(shell, 15s), 0) << readFile(h.stderrLog);
  EXPECT_NE(backend.heard().find(R"(/api/host/stop {"when":"now","work":"pause"})"),
            std::string::npos)
      << backend.heard();
}

// The same question and answer as in the test before, but with no tray to return from. "Keep" must
// then leave the window, the shell and the backend's work alone.
TEST(Tray, KeepWithNoTrayHostLeavesTheWindowsToComeBackTo) {
  ShellHome h;
  DesktopBus desktop(h, false);
  Backend backend(h);
  std::string window;
  auto& shell = startBusy(h, desktop, backend, window);
  ASSERT_FALSE(window.empty()) << readFile(h.stderrLog);
  ASSERT_TRUE(askToQuit(window, backend)) << backend.heard();
  EXPECT_NE(backend.heard().find(R"(/asked {"tray":false})"), std::string::npos)
      << "the page is told there is no tray to promise: " << backend.heard();
  // Gives the shell time in which it would close the window or stop the backend, if it wrongly
  // did.
  std::this_thread::sleep_for(2s);
  // The same X id shows that the window stayed, and was not closed and opened anew.
  EXPECT_EQ(xWindow("w-2"), window) << "the window is still there to come back to";
  // Signal 0 is not delivered; it only tests that the process exists.
  EXPECT_EQ(::kill(shell.pid, 0), 0) << "the shell keeps running with the work";
  EXPECT_EQ(backend.heard().find("/api/host/stop"), std::string::npos) << backend.heard();
  ::killpg(shell.pid, SIGKILL);
}

}  // namespace
}  // namespace tulvo::shell
