#include "internal/server/scripts/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>

#include "internal/osproc/env.h"
#include "internal/osproc/run.h"
#include "internal/server/scripts/editor_socket.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::scripts {

namespace fs = std::filesystem;

namespace {

std::mutex sandboxMu;
std::optional<errs::Result<bool>> probed;
std::optional<bool> forced;

// The system a script's interpreter needs, read-only, in namespaces of its
// own with no capabilities at all: as root, bubblewrap would otherwise keep
// them, and a capable script remounts its read-only binds writable. Nested
// user namespaces are refused too, so none can hand them back. Its network
// holds only its own loopback: the editor is reached through the socket
// bound in, and no port, address or abstract socket of the machine's.
std::vector<std::string> sandboxBase() {
  std::vector<std::string> args = {"--unshare-user",
                                   "--unshare-pid",
                                   "--unshare-ipc",
                                   "--unshare-uts",
                                   "--unshare-net",
                                   "--unshare-cgroup-try",
                                   "--disable-userns",
                                   "--cap-drop",
                                   "ALL",
                                   "--die-with-parent",
                                   "--new-session",
                                   "--ro-bind",
                                   "/usr",
                                   "/usr"};
  // Merged systems link these into /usr; older ones have them as folders.
  for (const char* top : {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"}) {
    std::error_code ec;
    if (fs::is_symlink(top, ec)) {
      const std::string to = fs::read_symlink(top, ec).string();
      if (!ec) args.insert(args.end(), {"--symlink", to, top});
    } else if (fs::is_directory(top, ec)) {
      args.insert(args.end(), {"--ro-bind", top, top});
    }
  }
  // Of /etc only what loading libraries, the clock and a loopback address
  // read: no accounts, no keys, no configuration of the machine's.
  for (const char* file : {"/etc/ld.so.cache", "/etc/alternatives", "/etc/localtime", "/etc/hosts"})
    args.insert(args.end(), {"--ro-bind-try", file, file});
  args.insert(args.end(), {"--proc", "/proc", "--dev", "/dev", "--tmpfs", "/tmp"});
  return args;
}

errs::Result<bool> probe() {
  std::vector<std::string> args = sandboxBase();
  args.push_back("true");
  osproc::Ran ran = osproc::CombinedOutput({}, osproc::ProbeTime, "bwrap", args);
  if (ran.status.ok()) return true;
  std::string why = textfmt::TrimSpace(ran.output);
  if (why.empty()) why = ran.status.error().message();
  return errs::Error("bubblewrap could not make the sandbox scripts run in: " + why);
}

}  // namespace

errs::Result<bool> Sandboxed() {
  std::lock_guard lock(sandboxMu);
  if (forced) return *forced;
  if (!probed) probed = probe();
  return *probed;
}

void UseSandbox(std::optional<bool> on) {
  std::lock_guard lock(sandboxMu);
  forced = on;
  probed.reset();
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

osproc::Command ScriptCommand(const ScriptSetup& setup, bool sandboxed) {
  osproc::Command cmd;
  std::vector<std::string> args;
  if (sandboxed) {
    args = sandboxBase();
    // Only the interpreter, the client, the project (read-only) and the
    // script's own folder: not the home, the app's data or other projects.
    std::vector<std::string> shown = setup.python.prefixes;
    shown.insert(shown.end(), {setup.client, setup.project});
    for (const std::string& d : shown)
      if (!d.empty() && fs::path(d).is_absolute() && fs::path(d).lexically_normal() != "/")
        args.insert(args.end(), {"--ro-bind-try", d, d});
    if (!setup.editor.empty())
      args.insert(args.end(), {"--ro-bind", setup.editor, kEditorFolderInside});
    // bubblewrap always sets PWD as it starts the program: env takes it
    // off again, so that the script gets its fourteen variables alone.
    args.insert(args.end(), {"--bind", setup.folder, setup.folder, "--chdir", setup.folder, "env",
                             "-u", "PWD", setup.python.bin});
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
                         "TULVO_PROJECT=" + setup.project, "TULVO_PROJECT_ID=" + setup.projectId});
  if (sandboxed && !setup.editor.empty())
    env.push_back(std::string("TULVO_SOCKET=") + kEditorSocketInside);
  cmd.env = std::move(env);
  cmd.dir = setup.folder;
  cmd.settings.memory = ScriptMemory();
  cmd.settings.cpuSeconds = uint64_t(setup.timeout) + 10;
  return cmd;
}

}  // namespace tulvo::scripts
