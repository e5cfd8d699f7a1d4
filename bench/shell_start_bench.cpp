// The desktop program's cold start and memory, beside a bare web view
// (bare_webview) loading the same page. Each start gets a home of its own;
// "painted" is told by paint_timing.js, injected at the page's start in
// both programs (into the shell by the GTK module paint_hook). Run under a
// virtual display: xvfb-run -a build/release/bench/shell_start_bench
//
// Counters (medians of kStarts cold starts, milliseconds and MiB):
//   start_ms        the shell's start to its start page painted (its
//                   backend a stand-in that never gets ready)
//   bare_start_ms   the bare program's start to the same page files painted
//   start_ratio     start_ms / bare_start_ms
//   home_ms         the shell's start to its projects home painted
//   ready_ms        the backend's own start to ready
//   bare_home_ms    the bare program's start to that page painted
//   home_ratio      home_ms / (ready_ms + bare_home_ms)
//   pss_mib         PSS of the shell and its WebKit processes on that page
//   bare_pss_mib    the bare program's, on the same page
//   pss_ratio       pss_mib / bare_pss_mib
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/floor_pairs.h"
#include "internal/osproc/command.h"
#include "internal/testdir/loopback.h"
#include "internal/testdir/testdir.h"

namespace {

namespace bench = tulvo::bench;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tulvo::osproc::Command;

constexpr int kStarts = 10;
// How long a painted page stays before its memory is read.
constexpr auto kSettle = 4s;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

double epochMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// A fresh home for one start.
struct ColdHome {
  tulvo::testdir::TempDir home{"shell-bench"};
  std::string paintLog = home / "painted.txt";
  tulvo::osproc::Fd out;

  ColdHome() {
    fs::create_directories(home / "run");
    ::chmod((home / "run").c_str(), 0700);
  }

  std::vector<std::string> env(bool hooked) const {
    std::vector<std::string> e = {"HOME=" + home.path, "XDG_RUNTIME_DIR=" + home / "run",
                                  "WEBKIT_DISABLE_COMPOSITING_MODE=1", "LIBGL_ALWAYS_SOFTWARE=1"};
    if (hooked) {
      e.push_back("GTK_MODULES=" TULVO_PAINT_HOOK);
      e.push_back("TULVO_BENCH_PAINT_SCRIPT=" TULVO_PAINT_SCRIPT);
      e.push_back("TULVO_BENCH_PAINT_LOG=" + paintLog);
    }
    for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY"})
      if (const char* v = std::getenv(name)) e.push_back(std::string(name) + "=" + v);
    return e;
  }

  // Starts the program with its output in out.txt; hooked, with the paint
  // script put in its web views.
  std::unique_ptr<Command> Start(const std::string& program, std::vector<std::string> args,
                                 bool hooked = false) {
    auto cmd = std::make_unique<Command>();
    cmd->program = program;
    cmd->args = std::move(args);
    cmd->env = env(hooked);
    cmd->dir = home.path;
    out = tulvo::osproc::Fd(
        ::open((home / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    cmd->out = cmd->err = out.get();
    if (!tulvo::osproc::Start(*cmd)) return nullptr;
    return cmd;
  }

  // Ends the program's group and any backend a shell of this home started.
  void Stop(Command& cmd) {
    if (cmd.pid > 0) ::killpg(cmd.pid, SIGKILL);
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string name = e.path().filename();
      if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::string cmdline = readFile(e.path() / "cmdline");
      if (cmdline.find(home.path) != std::string::npos &&
          cmdline.find("tulvo-backend") != std::string::npos)
        ::kill(std::stoi(name), SIGKILL);
    }
    cmd.pid = 0;
  }
};

// Process id → parent id and command name, for every process.
struct ProcessTable {
  std::multimap<pid_t, pid_t> children;
  std::map<pid_t, std::string> names;
  ProcessTable() {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string name = e.path().filename();
      if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::string stat = readFile(e.path() / "stat");
      auto open = stat.find('('), close = stat.rfind(')');
      if (open == std::string::npos || close == std::string::npos) continue;
      pid_t pid = std::stoi(name), parent = 0;
      std::istringstream rest(stat.substr(close + 2));
      char state;
      rest >> state >> parent;
      children.emplace(parent, pid);
      names[pid] = stat.substr(open + 1, close - open - 1);
    }
  }
};

// The sum of Pss over the process and its descendants, leaving out the
// backend the shell supervises (it is measured as the backend's own).
double pssMib(pid_t root) {
  ProcessTable table;
  double kb = 0;
  std::vector<pid_t> todo{root};
  while (!todo.empty()) {
    pid_t pid = todo.back();
    todo.pop_back();
    if (table.names[pid] == "tulvo-backend") continue;
    std::istringstream rollup(readFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(rollup, line);)
      if (line.starts_with("Pss:")) kb += std::stod(line.substr(4));
    auto [from, to] = table.children.equal_range(pid);
    for (auto it = from; it != to; ++it) todo.push_back(it->second);
  }
  return kb / 1024;
}

// The time the paint script told on a page of the scheme, from the
// shell's paint log.
// The first whole line of the file that starts with the prefix and a
// number, as that number.
std::optional<double> toldIn(const std::string& path, const std::string& prefix) {
  std::string text = readFile(path);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string line = text.substr(at, end - at);
    if (line.size() > prefix.size() && line.starts_with(prefix) &&
        std::isdigit(static_cast<unsigned char>(line[prefix.size()])))
      return std::stod(line.substr(prefix.size()));
  }
  return std::nullopt;
}

// The time the paint script told on a page of the scheme, from the
// shell's paint log.
std::optional<double> shellPainted(const ColdHome& h, const std::string& scheme) {
  return toldIn(h.paintLog, scheme + " ");
}

// The time the paint script told, from the bare program's output.
std::optional<double> barePainted(const ColdHome& h) { return toldIn(h.home / "out.txt", ""); }

struct Figures {
  std::vector<double> start, bareStart, home, ready, bareHome, pss, barePss;
};

// One cold start of a copy of the shell whose backend never gets ready,
// so its window stays on the start page.
std::string shellStartPage(Figures& f) {
  ColdHome h;
  fs::path bin = h.home / "bin";
  fs::create_directories(bin);
  std::error_code linked;
  fs::create_hard_link(TULVO_PROGRAM, bin / "tulvo-editor", linked);
  if (linked) fs::copy_file(TULVO_PROGRAM, bin / "tulvo-editor");
  std::ofstream(bin / "tulvo-backend") << "#!/bin/sh\nwhile :; do sleep 1; done\n";
  fs::permissions(bin / "tulvo-backend", fs::perms::owner_all);
  double started = epochMs();
  auto shell = h.Start(bin / "tulvo-editor", {}, true);
  if (!shell) return "the shell did not start";
  std::optional<double> painted;
  bool told = waitFor([&] { return (painted = shellPainted(h, "tulvo")).has_value(); }, 60s);
  h.Stop(*shell);
  if (!told) return "the shell's start page never told its paint: " + readFile(h.home / "out.txt");
  f.start.push_back(*painted - started);
  return "";
}

// One cold start of the bare program on the shell's page files.
std::string bareStartPage(Figures& f) {
  ColdHome h;
  double started = epochMs();
  auto bare = h.Start(TULVO_BARE_WEBVIEW, {TULVO_PAINT_SCRIPT, TULVO_PAGE_DIR});
  std::optional<double> painted;
  bool told = bare && waitFor([&] { return (painted = barePainted(h)).has_value(); }, 60s);
  if (bare) h.Stop(*bare);
  if (!told) return "the bare program never told its paint: " + readFile(h.home / "out.txt");
  f.bareStart.push_back(*painted - started);
  return "";
}

// One cold start of the shell to its projects home.
std::string shellHome(Figures& f) {
  ColdHome h;
  double started = epochMs();
  auto shell = h.Start(TULVO_PROGRAM, {}, true);
  if (!shell) return "the shell did not start";
  std::optional<double> painted;
  bool told = waitFor([&] { return (painted = shellPainted(h, "http")).has_value(); }, 90s);
  if (told) {
    std::this_thread::sleep_for(kSettle);
    f.pss.push_back(pssMib(shell->pid));
  }
  h.Stop(*shell);
  if (!told) return "the shell's home never told its paint: " + readFile(h.home / "out.txt");
  f.home.push_back(*painted - started);
  return "";
}

// One cold start of the backend, then of the bare program on its home.
std::string bareHome(Figures& f) {
  ColdHome backendHome;
  uint16_t port = tulvo::testdir::FreePort();
  std::string data = backendHome.home / "data";
  double started = epochMs();
  auto backend = backendHome.Start(
      TULVO_BACKEND, {"-data", data, "-addr", "127.0.0.1:" + std::to_string(port), "-projects",
                      backendHome.home / "projects", "-dist", TULVO_PAGE_DIR});
  if (!backend) return "the backend did not start";
  std::string token;
  bool ready = waitFor(
      [&] {
        auto j = nlohmann::json::parse(readFile(data + "/host.json"), nullptr, false);
        if (!j.is_object() || !j.contains("token")) return false;
        int fd = tulvo::testdir::Dial(port);
        if (fd < 0) return false;
        ::close(fd);
        token = j["token"];
        return true;
      },
      60s);
  if (!ready) {
    backendHome.Stop(*backend);
    return "the backend never got ready: " + readFile(backendHome.home / "out.txt");
  }
  f.ready.push_back(epochMs() - started);

  ColdHome h;
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?home&token=" + token;
  started = epochMs();
  auto bare = h.Start(TULVO_BARE_WEBVIEW, {"--stay", TULVO_PAINT_SCRIPT, url});
  std::optional<double> painted;
  bool told = bare && waitFor([&] { return (painted = barePainted(h)).has_value(); }, 60s);
  if (told) {
    std::this_thread::sleep_for(kSettle);
    f.barePss.push_back(pssMib(bare->pid));
  }
  if (bare) h.Stop(*bare);
  backendHome.Stop(*backend);
  if (!told) return "the bare program never told its paint: " + readFile(h.home / "out.txt");
  f.bareHome.push_back(*painted - started);
  return "";
}

void BM_ColdStarts(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  for (auto _ : state) {
    Figures f;
    for (int i = 0; i < kStarts; ++i) {
      for (auto* start : {shellStartPage, bareStartPage, shellHome, bareHome})
        if (auto failed = start(f); !failed.empty()) {
          state.SkipWithError(failed.c_str());
          return;
        }
    }
    double start = bench::median(f.start), bareStart = bench::median(f.bareStart);
    double home = bench::median(f.home), ready = bench::median(f.ready);
    double bare = bench::median(f.bareHome);
    double pss = bench::median(f.pss), barePss = bench::median(f.barePss);
    state.SetIterationTime(home / 1000);
    state.counters["start_ms"] = start;
    state.counters["bare_start_ms"] = bareStart;
    state.counters["start_ratio"] = start / bareStart;
    state.counters["home_ms"] = home;
    state.counters["ready_ms"] = ready;
    state.counters["bare_home_ms"] = bare;
    state.counters["home_ratio"] = home / (ready + bare);
    state.counters["pss_mib"] = pss;
    state.counters["bare_pss_mib"] = barePss;
    state.counters["pss_ratio"] = pss / barePss;
  }
}
BENCHMARK(BM_ColdStarts)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
