// What the program tests of the shell share: a home of its own for each
// start of the real shell under the virtual display, and small waits.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/osproc/command.h"
#include "internal/osproc/run.h"
#include "internal/testdir/testdir.h"
#include "shell/service/supervisor.h"

namespace tulvo::shell {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds within) {
  auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// A home of its own for each start of the shell, and the processes it left.
class ShellHome {
 public:
  ShellHome() {
    fs::create_directories(home.path + "/run");
    ::chmod((home.path + "/run").c_str(), 0700);
  }
  ~ShellHome() {
    for (auto& s : shells)
      if (s->pid > 0) ::killpg(s->pid, SIGKILL);
    // The backends this home's shells started, and no other.
    for (const auto& e : fs::directory_iterator("/proc")) {
      if (!std::isdigit(static_cast<unsigned char>(e.path().filename().string()[0]))) continue;
      std::string cmdline = readFile(e.path().string() + "/cmdline");
      if (cmdline.find(home.path) != std::string::npos &&
          cmdline.find("tulvo-backend") != std::string::npos)
        ::kill(std::stoi(e.path().filename().string()), SIGKILL);
    }
  }

  std::string data() const { return home.path + "/.local/share/io.tulvolabs.editor"; }
  std::string logs() const { return home.path + "/.local/state/io.tulvolabs.editor/logs"; }

  std::vector<std::string> env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> out = {
        "HOME=" + home.path, "XDG_RUNTIME_DIR=" + home.path + "/run",
        "XDG_VIDEOS_DIR=" + home.path + "/Videos", "WEBKIT_DISABLE_COMPOSITING_MODE=1",
        "LIBGL_ALWAYS_SOFTWARE=1",
        // Whole stacks, so the leaks the GTK libraries keep match their suppressions.
        "ASAN_OPTIONS=fast_unwind_on_malloc=0"};
    for (const char* name : {"PATH", "DISPLAY", "XAUTHORITY"})
      if (const char* v = std::getenv(name)) out.push_back(std::string(name) + "=" + v);
    // An extra setting takes the place of a default of the same name.
    for (const auto& e : extra) {
      const auto name = e.substr(0, e.find('=') + 1);
      std::erase_if(out, [&](const std::string& o) { return o.starts_with(name); });
      out.push_back(e);
    }
    return out;
  }

  osproc::Command& Start(const std::string& program = TULVO_PROGRAM,
                         const std::vector<std::string>& extra = {}) {
    auto cmd = std::make_unique<osproc::Command>();
    cmd->program = program;
    cmd->env = env(extra);
    cmd->dir = home.path;
    stderrLog = home.path + "/shell-" + std::to_string(shells.size()) + ".err";
    errFd = osproc::Fd(::open(stderrLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    cmd->err = errFd.get();
    cmd->out = errFd.get();
    auto started = osproc::Start(*cmd);
    EXPECT_TRUE(started) << (started ? "" : started.error().message());
    shells.push_back(std::move(cmd));
    return *shells.back();
  }

  // The exit code of a started shell, or none when it still runs after the time.
  static std::optional<int> ExitCode(osproc::Command& cmd, std::chrono::milliseconds within) {
    std::optional<int> code;
    waitFor(
        [&] {
          siginfo_t info{};
          if (::waitid(P_PIDFD, cmd.pidfd.get(), &info, WEXITED | WNOHANG) != 0 || info.si_pid == 0)
            return false;
          code = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
          cmd.pid = 0;
          return true;
        },
        within);
    return code;
  }

  nlohmann::json Host() const {
    auto j = nlohmann::json::parse(readFile(data() + "/host.json"), nullptr, false);
    return j.is_object() ? j : nlohmann::json::object();
  }

  // Label → project of windows.json.
  std::map<std::string, std::string> Windows() const {
    std::map<std::string, std::string> out;
    auto j = nlohmann::json::parse(readFile(data() + "/windows.json"), nullptr, false);
    if (j.is_array())
      for (const auto& w : j)
        if (w.is_object()) out[w.value("label", "")] = w.value("project", "");
    return out;
  }

  testdir::TempDir home{"shell-run"};
  std::vector<std::unique_ptr<osproc::Command>> shells;
  std::string stderrLog;
  osproc::Fd errFd;
};

inline void screenshot(const std::string& name) {
  fs::create_directories(TULVO_BINARY_DIR "/../screens");
  std::string out = std::string(TULVO_BINARY_DIR "/../screens/") + name + ".png";
  auto ran = osproc::CombinedOutput({}, 20s, "ffmpeg",
                                    {"-y", "-loglevel", "error", "-f", "x11grab", "-i",
                                     std::getenv("DISPLAY"), "-frames:v", "1", out});
  EXPECT_TRUE(ran.status) << ran.output;
}

// As the supervisor finds it free: a port that no one listens on can still
// be another test's own end of a connection.
inline bool portFree(uint16_t port) { return shell::bindable(port).has_value(); }

inline std::string writeScript(const ShellHome& h, const std::string& name, const std::string& text) {
  std::string path = h.home.path + "/" + name;
  std::ofstream(path) << text;
  ::chmod(path.c_str(), 0644);
  return path;
}

}  // namespace tulvo::shell
