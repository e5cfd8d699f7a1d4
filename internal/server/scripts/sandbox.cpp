#include "internal/server/scripts/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "internal/osproc/env.h"
#include "internal/osproc/run.h"

namespace tulvo::scripts {

namespace fs = std::filesystem;

namespace {

std::mutex sandboxMu;
std::optional<bool> probed, forced;

}  // namespace

bool Sandboxed() {
  std::lock_guard lock(sandboxMu);
  if (forced) return *forced;
  if (!probed) {
    osproc::Ran ran = osproc::CombinedOutput(
        {}, osproc::ProbeTime, "bwrap", {"--ro-bind", "/", "/", "--dev", "/dev", "true"});
    probed = ran.status.ok();
  }
  return *probed;
}

void UseSandbox(std::optional<bool> on) {
  std::lock_guard lock(sandboxMu);
  forced = on;
}

Python PythonOf(const std::string& program) {
  static std::mutex mu;
  static std::map<std::string, Python> known;
  std::lock_guard lock(mu);
  if (auto it = known.find(program); it != known.end()) return it->second;
  Python py{.bin = program};
  // Asked the way a script starts it, so that a shim's choice is the same.
  osproc::Ran ran = osproc::Output(
      {}, osproc::ProbeTime, program,
      {"-I", "-c", "import sys; print(sys.executable); print(sys.prefix); print(sys.base_prefix)"});
  std::istringstream lines(ran.output);
  std::string exe, line;
  if (ran.status.ok() && std::getline(lines, exe) && fs::path(exe).is_absolute()) {
    py.bin = exe;
    std::vector<std::string> dirs{fs::path(exe).parent_path().string()};
    while (std::getline(lines, line))
      if (fs::path(line).is_absolute()) dirs.push_back(line);
    for (const std::string& dir : dirs) {
      std::error_code ec;
      const std::string real = fs::canonical(dir, ec).string();
      for (const std::string& d : {dir, real})
        if (!d.empty() && std::find(py.prefixes.begin(), py.prefixes.end(), d) == py.prefixes.end())
          py.prefixes.push_back(d);
    }
  }
  known.emplace(program, py);
  return py;
}

uint64_t ScriptMemory() {
  constexpr uint64_t mib = 1 << 20;
  if (const char* v = std::getenv("TULVO_SCRIPT_MEMORY")) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(v, &end, 10);
    if (end != v && *end == '\0' && n > 0 && n < (uint64_t(1) << 44)) return n * mib;
  }
  return 4096 * mib;
}

namespace {

// The folders the sandbox lays empty folders over: the home and the app's
// data folder, whose host.json would make a script the app.
std::vector<std::string> hidden(const ScriptSetup& setup) {
  std::vector<std::string> out;
  for (const char* home = std::getenv("HOME"); const std::string& d :
       {std::string(home ? home : ""), setup.app}) {
    if (d.empty() || !fs::path(d).is_absolute()) continue;
    const fs::path p = fs::path(d).lexically_normal();
    // A folder that is not there hides nothing, and bubblewrap could not
    // make its mount point in the read-only root.
    std::error_code ec;
    if (p == p.root_path() || !fs::is_directory(p, ec)) continue;
    out.push_back(p.string());
  }
  return out;
}

}  // namespace

osproc::Command ScriptCommand(const ScriptSetup& setup, bool sandboxed) {
  osproc::Command cmd;
  std::vector<std::string> args;
  if (sandboxed) {
    args = {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
    for (const std::string& d : hidden(setup)) args.insert(args.end(), {"--tmpfs", d});
    // Bound back read-only over what was hidden; the interpreter may live
    // in the home.
    std::vector<std::string> back = setup.python.prefixes;
    back.insert(back.end(), {setup.client, setup.project});
    for (const std::string& d : back)
      if (!d.empty()) args.insert(args.end(), {"--ro-bind-try", d, d});
    // bubblewrap always sets PWD as it starts the program: env takes it
    // off again, so that the script gets its fourteen variables alone.
    args.insert(args.end(), {"--bind", setup.folder, setup.folder, "--unshare-pid",
                             "--unshare-ipc", "--die-with-parent", "--new-session", "env", "-u",
                             "PWD", setup.python.bin});
    cmd.program = "bwrap";
  } else {
    cmd.program = setup.python.bin;
  }
  const std::string script =
      setup.script.empty() ? (fs::path(setup.folder) / "script.py").string() : setup.script;
  args.insert(args.end(), {"-I", setup.runner, script, std::to_string(setup.timeout)});
  cmd.args = std::move(args);

  std::vector<std::string> env = osproc::ScriptBaseEnv(setup.folder);
  env.insert(env.end(), {"LANG=C.UTF-8", "PYTHONIOENCODING=utf-8", "TULVO_URL=" + setup.url,
                         "TULVO_TOKEN=" + setup.token, "TULVO_SCRIPT=" + setup.token,
                         "TULVO_DRAFT=" + setup.draft, "TULVO_TIMELINE=" + setup.timeline,
                         "TULVO_PROJECT=" + setup.project,
                         "TULVO_PROJECT_ID=" + setup.projectId});
  cmd.env = std::move(env);
  cmd.dir = setup.folder;
  cmd.settings.memory = ScriptMemory();
  cmd.settings.cpuSeconds = uint64_t(setup.timeout) + 10;
  return cmd;
}

}  // namespace tulvo::scripts
