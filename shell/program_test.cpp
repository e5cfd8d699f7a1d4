// The real shell under a virtual display, with the real backend beside it
// (or a stand-in backend beside a copy of the shell), in a home of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/testdir/loopback.h"
#include "internal/testdir/testdir.h"
#include "shell/service/backend_client.h"
#include "shell/service/recorder_test.h"
#include "shell/service/supervisor.h"
#include "shell/shell_home_test.h"

namespace tulvo::shell {
namespace {

// Follows one home through a whole life: first start, second start, killed backend, quit and start
// again. The steps build on each other, as window w-2 and the url and token read early on are
// compared with what is found later.
TEST(Shell, StartsItsBackendMovesToTheHomeSurvivesAKillAndQuits) {
  ShellHome h;
  // Asked before the shell starts, because afterwards its own backend may hold the port and the
  // answer would say nothing about whether it could have been taken.
  bool firstPortFree = portFree(47620);
  // The first window's page proves the cookie: its own request needs no token.
  // It tells a few times over, so the page's own report of what it shows
  // can't hide it.
  std::string probe = writeScript(h, "probe.js", R"JS(
    const tell = () => fetch("/api/app").then((r) => window.__tulvoShell.invoke("window_shows",
      { project: "probe-" + r.status + "-" + (location.protocol), title: "Probe" }));
    for (let i = 0; i < 10; i++) setTimeout(tell, i * 500);
    // The page that stays through a backend's restart is told of it.
    window.addEventListener("tulvo-backend-restarted", () => {
      for (let i = 0; i < 10; i++) setTimeout(() => window.__tulvoShell.invoke("window_shows",
        { project: "restarted", title: "Probe" }), i * 500);
    });
  )JS");
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + probe});

  ASSERT_TRUE(waitFor([&] { return h.Host().contains("pid"); }, 60s)) << readFile(h.stderrLog);
  auto host = h.Host();
  // Kept for the comparison after the kill, when host.json has been written anew by another
  // process.
  std::string url = host["url"], token = host["token"];
  // Tests running beside this one connect all the time: one may have taken
  // the port as its own end since it was found free, and then holds it still.
  if (firstPortFree && url != "http://127.0.0.1:47620") {
    EXPECT_FALSE(portFree(47620)) << url;
  }
  // w-1 showed the start page until the backend was ready, then w-2 took
  // its place on the projects home.
  ASSERT_TRUE(waitFor(
      [&] {
        auto w = h.Windows();
        return w.size() == 1 && w.count("w-2");
      },
      30s))
      << readFile(h.stderrLog);
  // While w-2 has no entry or no project yet, the lookup gives an empty string and the wait goes
  // on.
  ASSERT_TRUE(waitFor([&] { return h.Windows()["w-2"].starts_with("probe-"); }, 30s));
  // The probe reports the status and location.protocol as its project, so this value means
  // /api/app answered 200 without a token to a page loaded over http.
  EXPECT_EQ(h.Windows()["w-2"], "probe-200-http:");
  screenshot("projects-home");

  // A second start hands over and ends, opening nothing.
  auto started = std::chrono::steady_clock::now();
  auto& second = h.Start();
  // ExitCode gives an empty optional when the time runs out, which is not equal to 0, so a second
  // shell that keeps running fails here.
  EXPECT_EQ(ShellHome::ExitCode(second, 2s), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  // Gives a window opened by mistake time to be recorded before the count is taken.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(h.Windows().size(), 1u);

  // A killed backend comes back on its port with the token the pages hold.
  pid_t first = host["pid"];
  ASSERT_EQ(::kill(first, SIGKILL), 0);
  // Until the new backend writes host.json, the file may be absent or still name the killed
  // process, so both the presence of the pid and its change are checked.
  ASSERT_TRUE(waitFor(
      [&] {
        auto now = h.Host();
        return now.contains("pid") && now["pid"] != first;
      },
      60s));
  EXPECT_EQ(h.Host()["url"], url);
  EXPECT_EQ(h.Host()["token"], token);
  EXPECT_TRUE(fs::exists(h.logs() + "/service.1.log"));
  EXPECT_EQ(h.Windows().count("w-2"), 1u) << "the page stays in its window";
  // The listener that reports "restarted" was set up in the page before the kill, so this project
  // name shows that the restart event reached a page in w-2.
  EXPECT_TRUE(waitFor([&] { return h.Windows()["w-2"] == "restarted"; }, 20s))
      << nlohmann::json(h.Windows()).dump();
  // Read now, since host.json is expected to be gone once the shell has quit.
  pid_t second_backend = h.Host()["pid"];

  // Ctrl+Q with no work pauses the backend, which ends and takes host.json.
  auto ran = osproc::CombinedOutput(
      {}, 10s, "xdotool",
      {"search", "--sync", "--name", "tulvolabs", "windowfocus", "--sync", "key", "ctrl+q"});
  EXPECT_TRUE(ran.status) << ran.output;
  EXPECT_EQ(ShellHome::ExitCode(shell, 10s), 0) << readFile(h.home / "shell-0.err");
  EXPECT_TRUE(waitFor([&] { return !fs::exists(h.data() + "/host.json"); }, 15s));
  // Signal 0 sends nothing and only asks whether the process exists. A zombie still counts as
  // existing, so the backend must have been reaped as well.
  EXPECT_TRUE(waitFor([&] { return ::kill(second_backend, 0) != 0; }, 15s));
  EXPECT_EQ(h.Windows().size(), 1u) << "the window is remembered";
  EXPECT_EQ(readFile(h.home / "shell-0.err").find("editor service"), std::string::npos)
      << "the shell had nothing to say about its backend: " << readFile(h.home / "shell-0.err");

  // The next start brings the window back on the home.
  auto& again = h.Start();
  // Comparing the whole map also rules out a leftover w-1 or an extra window. The empty project
  // replaces "restarted", which w-2 had reported before the quit.
  ASSERT_TRUE(waitFor(
      [&] {
        return h.Windows() == std::map<std::string, std::string>{{"w-2", ""}};
      },
      60s));
  ::killpg(again.pid, SIGKILL);
}

// Each % with two characters after it becomes one byte: "a%20b" gives "a b". A % too near the end
// is kept as it is, and a plus sign is not turned into a space. The two characters must start with
// a hex digit, as std::stoi throws otherwise.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The request lines a recorder heard, decoded.
std::vector<std::string> heard(Recorder& r) {
  // Only the first line of each request is kept, with its method, path and version; a request
  // without a line end is kept whole.
  std::vector<std::string> lines;
  for (const auto& request : r.Requests())
    lines.push_back(percentDecoded(request.substr(0, request.find("\r\n"))));
  return lines;
}

// Makes the same kind of call from three places: the shell's own page, a frame inside it, and a
// foreign page that takes over the window. Each place reports the answer as a request to the
// recorder, so the test reads the outcome from the request lines.
TEST(Shell, AdmitsItsOwnAndTheBackendsPagesOnly) {
  ShellHome h;
  // The recorder gives this page for every path, so the page itself works out whether it is framed
  // and reports under /framed or /foreign. A call that went through would show up as "admitted".
  Recorder foreign(
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<!doctype html><script>"
      "const args = { theme: 'dark', shown: 'dark' };"
      // A frame inside a page has no bridge: it posts to the handler itself.
      "const call = window.__tulvoShell ? window.__tulvoShell.invoke('set_theme', args) :"
      " window.webkit.messageHandlers.tulvo.postMessage(JSON.stringify({ command: 'set_theme', "
      "args }))"
      " .then((t) => { const a = JSON.parse(t); if ('error' in a) throw a.error; });"
      "const where = window.top === window ? '/foreign?' : '/framed?';"
      "call.then(() => fetch(where + 'admitted'), (e) => fetch(where + "
      "encodeURIComponent(String(e))));"
      "</script>");
  // The report uses no-cors because the recorder sends no CORS headers; otherwise the awaited
  // fetch would reject and the frame would never be added. The two seconds before the window moves
  // on leave the frame time to report, since leaving the page discards it.
  std::string script = writeScript(h, "admission.js", R"JS((async () => {
    const ask = async (command, args) => {
      try { return JSON.stringify(await window.__tulvoShell.invoke(command, args)); }
      catch (e) { return "error: " + e; }
    };
    const answers = [
      await ask("app_badge", { count: 2.5 }),
      await ask("set_theme", { theme: "dark" }),
      await ask("set_thme", {}),
      await ask("service_state"),
      await ask("app_badge", { count: 3 }),
    ];
    await fetch("http://localhost:PORT/report?" + encodeURIComponent(answers.join("|")), { mode: "no-cors" });
    const frame = document.createElement("iframe");
    frame.src = "http://localhost:PORT/frame";
    document.body.appendChild(frame);
    setTimeout(() => { location.href = "http://localhost:PORT/page"; }, 2000);
  })();)JS");
  std::string text = readFile(script);
  // Each search starts from the beginning again; the loop ends because a port number never
  // contains "PORT".
  for (size_t at; (at = text.find("PORT")) != std::string::npos;)
    text.replace(at, 4, std::to_string(foreign.port));
  std::ofstream(script) << text;
  auto& shell = h.Start(TULVO_PROGRAM, {"TULVO_PAGE_SCRIPT=" + script});
  // Five requests make up the full run: the report, the frame's page, the frame's answer, the
  // foreign page and its answer.
  ASSERT_TRUE(waitFor([&] { return heard(foreign).size() >= 5; }, 60s))
      << testing::PrintToString(heard(foreign)) << "\n"
      << readFile(h.home / "shell-0.err");
  auto lines = heard(foreign);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  // The script awaits this report before it adds the frame, so it is the first line. The five
  // answers stand in the order asked: a fraction for a whole number, a missing key, a misspelt
  // command, the service state, and null for a badge count that is accepted.
  EXPECT_EQ(lines[0],
            "GET /report?error: invalid args `count` for command `app_badge`: invalid type: "
            "floating point `2.5`, "
            "expected i64|error: invalid args `shown` for command `set_theme`: command set_theme "
            "missing required "
            "key shown|error: Command set_thme not allowed by "
            "ACL|{\"projects\":0,\"state\":\"ready\"}|null HTTP/1.1");
  // The frame is turned away for where the call comes from, while the foreign page below is turned
  // away for the command. The two messages tell the checks apart.
  EXPECT_TRUE(has("GET /framed?the call did not come from the window's page HTTP/1.1"))
      << testing::PrintToString(lines);
  EXPECT_TRUE(has("GET /foreign?Command set_theme not allowed by ACL HTTP/1.1"))
      << testing::PrintToString(lines);
  ::killpg(shell.pid, SIGKILL);
}

// A backend started by hand in the shell's data folder.
osproc::Command& startBackend(ShellHome& h, const std::string& version, const std::string& dist,
                              std::vector<std::unique_ptr<osproc::Command>>& keep) {
  // No shell has run in this home yet when the first backend is started, so the data folder may
  // not exist.
  fs::create_directories(h.data());
  auto cmd = std::make_unique<osproc::Command>();
  cmd->program = TULVO_BINARY_DIR "/cmd/tulvo-backend/tulvo-backend";
  cmd->args = {"-addr",     "127.0.0.1:" + std::to_string(testdir::FreePort()),
               "-data",     h.data(),
               "-dist",     dist,
               "-version",  version,
               "-projects", h.home / "Videos/tulvolabs"};
  cmd->env = h.env();
  cmd->settings.outlive = true;
  EXPECT_TRUE(osproc::Start(*cmd));
  // The vector owns the command through a pointer, so the returned reference stays good when later
  // backends make the vector grow. After the move cmd is empty, hence keep.back() below.
  keep.push_back(std::move(cmd));
  // Waits for host.json to name this very process; a missing pid reads as 0 and does not match.
  EXPECT_TRUE(waitFor([&] { return h.Host().value("pid", 0) == keep.back()->pid; }, 30s));
  return *keep.back();
}

// Counts the live backends of this home by walking /proc. The home's path must appear in the
// command line, which leaves out the backends of tests running at the same time, and a command
// line that starts elsewhere than the build folder is not counted either.
size_t backendsOf(const ShellHome& h) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    if (!std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0]))) continue;
    std::string cmdline = readFile(e.path().string() + "/cmdline");
    // In stat the process state follows the name in parentheses, so ") Z" marks a zombie, which
    // has ended and is not counted.
    std::string status = readFile(e.path().string() + "/stat");
    if (cmdline.find(h.home.path) != std::string::npos && cmdline.starts_with(TULVO_BINARY_DIR) &&
        cmdline.find("tulvo-backend") != std::string::npos &&
        status.find(") Z") == std::string::npos)
      ++n;
  }
  return n;
}

// Goes through both outcomes in one home: a backend of matching version and page is kept, and then
// one of version 0.1.1 is replaced.
TEST(Shell, AdoptsABackendOfItsVersionAndPageAndReplacesAnother) {
  ShellHome h;
  std::vector<std::unique_ptr<osproc::Command>> backends;
  // The same page folder by another path.
  fs::create_directory_symlink(TULVO_BINARY_DIR "/shell/web", h.home / "web-link");
  // The link spells the page folder differently, so the backend is only adopted if the two paths
  // are seen as the same folder.
  auto& same = startBackend(h, "0.1.130", h.home / "web-link", backends);
  std::string url = h.Host()["url"];
  auto& shell = h.Start();
  ASSERT_TRUE(waitFor(
      [&] {
        auto w = h.Windows();
        return w.size() == 1 && w.count("w-2");
      },
      30s))
      << readFile(h.home / "shell-0.err");
  EXPECT_EQ(h.Host()["pid"], same.pid) << "adopted, not replaced";
  // The pid alone would not show a second backend that was started and left running beside the
  // adopted one.
  EXPECT_EQ(backendsOf(h), 1u);
  ::killpg(shell.pid, SIGKILL);
  // The first shell has to be gone before the next start, or that start would hand over to it and
  // end.
  ASSERT_TRUE(ShellHome::ExitCode(shell, 5s));

  // Another version is asked to pause and a backend of the shell's own takes over.
  ::kill(same.pid, SIGTERM);
  // The adopted backend must have taken its host.json away, so that what the next shell finds
  // there comes from the older one.
  ASSERT_TRUE(waitFor([&] { return !fs::exists(h.data() + "/host.json"); }, 20s));
  auto& older = startBackend(h, "0.1.1", TULVO_BINARY_DIR "/shell/web", backends);
  auto& again = h.Start();
  ASSERT_TRUE(waitFor([&] { return h.Host().value("version", "") == "0.1.130"; }, 60s))
      << readFile(h.home / "shell-1.err");
  EXPECT_NE(h.Host()["pid"], older.pid);
  siginfo_t info{};
  // The pidfd refers to this one process even if its number is used again. CLD_EXITED tells a
  // normal end from death by a signal, and only then is si_status an exit code.
  EXPECT_EQ(::waitid(P_PIDFD, older.pidfd.get(), &info, WEXITED), 0);
  EXPECT_EQ(info.si_code, CLD_EXITED) << "the older backend paused its work and ended";
  EXPECT_EQ(info.si_status, 0);
  ::killpg(again.pid, SIGKILL);
}

// A copy of the shell with a python stand-in for its backend beside it.
struct StandIn {
  // Fills the folder before any shell is started from it: the program, a link to the page folder,
  // the mode and the script that takes the backend's name. The script reads the mode afresh at
  // each start.
  explicit StandIn(ShellHome& h, const std::string& mode) : bin(h.home / "bin") {
    fs::create_directories(bin);
    fs::copy_file(TULVO_PROGRAM, bin + "/tulvo-editor");
    fs::create_directory_symlink(TULVO_BINARY_DIR "/shell/web", bin + "/web");
    std::ofstream(bin + "/mode") << mode;
    // Each start is noted before the mode is looked at, so failed starts count too. "exit1" ends
    // at once with code 1; "busy-stop" serves pages and takes "stop", the text after five
    // characters, as its answer; any other mode, such as "quick", ends after about a second. Both
    // modes that listen do so before writing host.json, so a reader of that file can connect
    // straight away. The alarm ends a script that is left behind.
    std::ofstream(bin + "/tulvo-backend") << R"PY(#!/usr/bin/env python3
import json, os, signal, socket, sys, time
signal.alarm(5)
here = os.path.dirname(os.path.realpath(__file__))
args = sys.argv[1:]
addr, data = args[args.index("-addr") + 1], args[args.index("-data") + 1]
with open(os.path.join(here, "starts"), "a") as f:
    f.write("start\n")
if open(os.path.join(here, "mode")).read() == "exit1":
    sys.exit(1)
host, port = addr.rsplit(":", 1)
mode = open(os.path.join(here, "mode")).read()
if mode.startswith("busy-"):
    # Work runs; its page answers the quit question with the mode's choice.
    from http.server import BaseHTTPRequestHandler, HTTPServer
    signal.alarm(30)
    page = ("<!doctype html><title>stand-in</title><script>window.__tulvoQuit = () => { fetch('/asked');"
            " window.__tulvoShell.invoke('app_quit_answer', { choice: '" + mode[5:] + "' }); };</script>")
    class Handler(BaseHTTPRequestHandler):
        def answer(self, body, kind="application/json"):
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.end_headers()
            self.wfile.write(body.encode())
        def do_GET(self):
            with open(os.path.join(here, "heard"), "a") as f:
                f.write("GET " + self.path + "\n")
            if self.path.startswith("/api/host"):
                self.answer(json.dumps({"version": "0.1.130", "working": {"turns": 0, "renders": 0, "imports": 1}}))
            elif self.path.startswith("/api/projects/open"):
                self.answer("[]")
            else:
                self.answer(page, "text/html")
        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
            with open(os.path.join(here, "heard"), "a") as f:
                f.write("POST " + self.path + " " + body + "\n")
            self.answer("{}")
        def log_message(self, *args):
            pass
    server = HTTPServer((host, int(port)), Handler)
    with open(os.path.join(data, "host.json"), "w") as f:
        json.dump({"url": "http://" + addr, "token": "stand-in", "pid": os.getpid()}, f)
    server.serve_forever()
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind((host, int(port)))
s.listen()
with open(os.path.join(data, "host.json"), "w") as f:
    json.dump({"url": "http://" + addr, "token": "stand-in", "pid": os.getpid()}, f)
time.sleep(1)
os.remove(os.path.join(data, "host.json"))
)PY";
    ::chmod((bin + "/tulvo-backend").c_str(), 0755);
  }
  // The script appends one line per start, so the number of line ends is the number of starts.
  size_t Starts() const {
    std::string text = readFile(bin + "/starts");
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  std::string bin;
};

// Line ends at the close of the text are skipped first: "a\nb\n\n" gives "b". Text that is empty
// or holds only line ends gives an empty string, and text with a single line is returned from its
// beginning.
std::string lastLine(const std::string& text) {
  auto end = text.find_last_not_of('\n');
  if (end == std::string::npos) return "";
  auto start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST(Shell, ABackendThatEndsAsItStartsLeavesTheStartPage) {
  ShellHome h;
  StandIn standIn(h, "exit1");
  auto& shell = h.Start(standIn.bin + "/tulvo-editor");
  std::string errLog = h.logs() + "/service.err.log";
  // The wait looks for the "tulvolabs: " prefix, so other text in the log does not end it early.
  ASSERT_TRUE(
      waitFor([&] { return readFile(errLog).find("tulvolabs: ") != std::string::npos; }, 30s))
      << readFile(h.home / "shell-0.err");
  EXPECT_EQ(lastLine(readFile(errLog)),
            "tulvolabs: the editor service did not start: it ended as it started (exit code: 1)");
  // One start only: an end during the start is not tried again, unlike the quick ends in the next
  // test.
  EXPECT_EQ(standIn.Starts(), 1u);
  EXPECT_EQ(h.Windows().count("w-1"), 1u) << "the window stays on the start page";
  std::this_thread::sleep_for(1s);
  screenshot("start-page-failed");
  ::killpg(shell.pid, SIGKILL);
}

TEST(Shell, GivesUpAfterThreeQuickEndsUntilTheStartPageTriesAgain) {
  ShellHome h;
  StandIn standIn(h, "quick");
  auto& shell = h.Start(standIn.bin + "/tulvo-editor");
  std::string errLog = h.logs() + "/service.err.log";
  ASSERT_TRUE(
      waitFor([&] { return readFile(errLog).find("kept ending") != std::string::npos; }, 60s))
      << readFile(h.home / "shell-0.err");
  EXPECT_EQ(lastLine(readFile(errLog)),
            "tulvolabs: the editor service kept ending soon after it started");
  EXPECT_EQ(standIn.Starts(), 3u);
  std::this_thread::sleep_for(1500ms);
  screenshot("start-page-gave-up");
  // The start page's own button asks for a restart.
  auto ran = osproc::CombinedOutput(
      {}, 10s, "xdotool",
      {"search", "--sync", "--name", "tulvolabs", "windowfocus", "--sync", "key", "Tab", "Return"});
  EXPECT_TRUE(ran.status) << ran.output;
  EXPECT_TRUE(waitFor([&] { return standIn.Starts() >= 4; }, 20s));
  ::killpg(shell.pid, SIGKILL);
}

TEST(Shell, QuitWhileWorkRunsAsksThePageOnce) {
  for (std::string choice : {"stop", "keep"}) {
    ShellHome h;
    StandIn standIn(h, "busy-" + choice);
    auto& shell = h.Start(standIn.bin + "/tulvo-editor");
    auto heardOf = [&] { return readFile(standIn.bin + "/heard"); };
    ASSERT_TRUE(
        waitFor([&] { return heardOf().find("GET /?token=stand-in") != std::string::npos; }, 30s))
        << readFile(h.home / "shell-0.err") << heardOf() << readFile(h.logs() + "/service.err.log");
    // The request is noted when the page is fetched, before its script has run; the pause lets
    // __tulvoQuit be defined before the key is pressed.
    std::this_thread::sleep_for(1s);
    auto ran = osproc::CombinedOutput(
        {}, 10s, "xdotool",
        {"search", "--sync", "--name", "tulvolabs", "windowfocus", "--sync", "key", "ctrl+q"});
    EXPECT_TRUE(ran.status) << ran.output;
    // The page fetches /asked just before it answers with its choice, so this line marks that the
    // question reached it.
    ASSERT_TRUE(waitFor([&] { return heardOf().find("GET /asked") != std::string::npos; }, 15s))
        << heardOf();
    if (choice == "stop") {
      EXPECT_EQ(ShellHome::ExitCode(shell, 10s), 0);
      EXPECT_NE(heardOf().find("POST /api/host/stop {\"when\":\"now\",\"work\":\"stop\"}"),
                std::string::npos)
          << heardOf();
    } else {
      // The shell stays with the backend working; with no tray host here
      // its window is left to come back to rather than closed.
      auto ended = ShellHome::ExitCode(shell, 3s);
      EXPECT_FALSE(ended) << "ended with " << ended.value_or(-1) << "\n"
                          << readFile(h.home / "shell-0.err") << heardOf()
                          << readFile(h.data() + "/crash/shell.txt");
      EXPECT_EQ(heardOf().find("POST /api/host/stop"), std::string::npos) << heardOf();
      EXPECT_EQ(h.Windows().size(), 1u) << "the window is remembered";
      auto search = osproc::CombinedOutput({}, 5s, "xdotool", {"search", "--name", "tulvolabs"});
      EXPECT_FALSE(search.output.empty()) << "no window is left to come back to";
      // A shell that ended has no group left: 0 would be this test's own.
      if (shell.pid > 0) ::killpg(shell.pid, SIGKILL);
    }
    // Counted last, after the shell has ended or has had three seconds to ask again, so a repeated
    // question would be seen.
    size_t asked = 0;
    std::string text = heardOf();
    for (size_t at = 0; (at = text.find("GET /asked", at)) != std::string::npos; ++at) ++asked;
    EXPECT_EQ(asked, 1u) << "asked once";
  }
}

}  // namespace
}  // namespace tulvo::shell
