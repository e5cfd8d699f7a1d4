// Start and Wait. Children are made with fork and exec rather than
// posix_spawn, which can set neither the parent-death signal nor the
// priority, nor fork twice for a detached child. Between fork and exec the
// child only makes system calls: everything it needs is prepared first.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "internal/osproc/command.h"
#include "internal/osproc/pidfd.h"

extern char** environ;

namespace tulvo::osproc {
namespace {

// How Wait words a non-zero exit, which ExitCodeOf reads back.
constexpr std::string_view kExitStatus = "exit status ";

errs::Error sysError(std::string op, std::string path, int e) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(e, std::generic_category()));
}

// The program's file: a name with a slash as it is, else the first
// executable file of that name in the backend's PATH.
std::optional<std::string> lookPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "";
  for (size_t start = 0;;) {
    size_t end = dirs.find(':', start);
    std::string_view dir = dirs.substr(start, end == std::string_view::npos ? end : end - start);
    std::string file = fmt::format("{}/{}", dir.empty() ? "." : dir, program);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0)
      return file;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

// What the child reports through the status pipe when it cannot go on.
enum Stage : int { forkStage, priorityStage, limitStage, chdirStage, execStage };
struct Report {
  int stage;
  int err;
};

[[noreturn]] void fail(int pipe, Stage stage) {
  Report r{stage, errno};
  (void)!::write(pipe, &r, sizeof r);
  ::_exit(127);
}

struct Plan {
  std::string file;
  std::vector<char*> argv, envp;
  int stdio[3];
  const char* dir;
  bool low, detached, outlive;
  uint64_t memory, cpuSeconds;
  pid_t parent;
};

// The child's side, from fork to exec.
[[noreturn]] void child(const Plan& p, int report) {
  if (p.detached) {
    // A new session and a second fork: the child that runs the program is
    // no session leader (it can never gain a terminal) and, its parent
    // gone at once, no child of the backend.
    ::setsid();
    pid_t pid = ::fork();
    if (pid < 0) fail(report, forkStage);
    if (pid > 0) ::_exit(0);
  } else {
    ::setpgid(0, 0);
    if (!p.outlive) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The backend may have ended before the signal was asked for.
      if (::getppid() != p.parent) ::_exit(127);
    }
  }
  // The backend's blocked and ignored signals must not carry over.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  if (p.low) {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0 || ::setpriority(PRIO_PROCESS, 0, nice + 10) != 0) fail(report, priorityStage);
  }
  if (p.memory > 0) {
    const rlimit as{rlim_t(p.memory), rlim_t(p.memory)};
    if (::setrlimit(RLIMIT_AS, &as) != 0) fail(report, limitStage);
  }
  if (p.cpuSeconds > 0) {
    const rlimit cpu{rlim_t(p.cpuSeconds), rlim_t(p.cpuSeconds)};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0) fail(report, limitStage);
  }
  int fds[3];
  for (int i = 0; i < 3; ++i) {
    // Lift sources out of 0-2 first, so that one dup2 cannot overwrite the
    // source of a later one.
    fds[i] = p.stdio[i] < 3 ? ::fcntl(p.stdio[i], F_DUPFD_CLOEXEC, 3) : p.stdio[i];
    if (fds[i] < 0) fail(report, execStage);
  }
  for (int i = 0; i < 3; ++i)
    if (::dup2(fds[i], i) < 0) fail(report, execStage);
  // Descriptors the backend opened without close-on-exec (a listening
  // socket above all) must not live on in the child.
  ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  if (p.dir && ::chdir(p.dir) != 0) fail(report, chdirStage);
  ::execve(p.file.c_str(), p.argv.data(), p.envp.data());
  fail(report, execStage);
}

errs::Status failure(const Command& cmd, const Report& r) {
  switch (r.stage) {
    case chdirStage:
      return sysError("chdir", cmd.dir, r.err);
    case priorityStage:
      return sysError("lower priority of", cmd.program, r.err);
    case limitStage:
      return sysError("limit", cmd.program, r.err);
    default:
      return sysError("start", cmd.program, r.err);
  }
}

void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

errs::Status Start(Command& cmd) {
  if (cmd.pid != 0) return errs::Error("start " + cmd.program + ": already started");
  Plan p;
  std::optional<std::string> file = lookPath(cmd.program);
  if (!file) return sysError("start", cmd.program, ENOENT);
  p.file = *file;

  p.argv.push_back(cmd.program.data());
  for (std::string& a : cmd.args) p.argv.push_back(a.data());
  p.argv.push_back(nullptr);
  if (cmd.env) {
    for (std::string& e : *cmd.env) p.envp.push_back(e.data());
  } else {
    for (char** e = environ; *e; ++e) p.envp.push_back(*e);
  }
  p.envp.push_back(nullptr);

  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null) return sysError("open", "/dev/null", errno);
  Fd log;
  if (cmd.settings.detached && !cmd.settings.log.empty()) {
    log.reset(::open(cmd.settings.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
    if (!log) return sysError("open", cmd.settings.log, errno);
  }
  const int outs = log ? log.get() : null.get();
  p.stdio[0] = cmd.in >= 0 ? cmd.in : null.get();
  p.stdio[1] = cmd.out >= 0 ? cmd.out : outs;
  p.stdio[2] = cmd.err >= 0 ? cmd.err : outs;
  p.dir = cmd.dir.empty() ? nullptr : cmd.dir.c_str();
  p.low = cmd.settings.low;
  p.detached = cmd.settings.detached;
  p.outlive = cmd.settings.outlive;
  p.memory = cmd.settings.memory;
  p.cpuSeconds = cmd.settings.cpuSeconds;
  p.parent = ::getpid();

  int status[2];
  if (::pipe2(status, O_CLOEXEC) != 0) return sysError("start", cmd.program, errno);
  Fd statusRead(status[0]), statusWrite(status[1]);

  pid_t pid = ::fork();
  if (pid < 0) return sysError("start", cmd.program, errno);
  if (pid == 0) child(p, statusWrite.get());
  statusWrite.reset();
  // Also from this side, so that the group exists before Start returns
  // whatever the child has done yet; fails harmlessly once it has exec'd.
  if (!p.detached) ::setpgid(pid, pid);
  Fd pidfd(p.detached ? -1 : ::pidfd_open(pid, 0));
  const int pidfdErr = errno;

  // The pipe closes at exec, or carries the reason the child gave up.
  Report r{};
  ssize_t n;
  do n = ::read(statusRead.get(), &r, sizeof r);
  while (n < 0 && errno == EINTR);

  if (p.detached) {
    // The first child ends at once, having forked the one that runs.
    reap(pid);
    return n > 0 ? failure(cmd, r) : errs::Status();
  }
  if (n > 0) {
    reap(pid);
    return failure(cmd, r);
  }
  if (!pidfd) {
    // A child that cannot be watched could be neither waited for safely
    // nor stopped.
    ::kill(pid, SIGKILL);
    reap(pid);
    return sysError("watch", cmd.program, pidfdErr);
  }
  cmd.pid = pid;
  cmd.pidfd = std::move(pidfd);
  return {};
}

errs::Status Wait(Command& cmd) {
  if (!cmd.pidfd) return errs::Error("wait " + cmd.program + ": not started");
  siginfo_t info{};
  while (::waitid(P_PIDFD, cmd.pidfd.get(), &info, WEXITED) != 0)
    if (errno != EINTR) return sysError("wait", cmd.program, errno);
  if (info.si_code == CLD_EXITED) {
    if (info.si_status == 0) return {};
    return errs::Error(fmt::format("{}{}", kExitStatus, info.si_status));
  }
  std::string name = ::strsignal(info.si_status);
  if (!name.empty()) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return errs::Error("signal: " + name);
}

std::optional<int> ExitCodeOf(const errs::Error& err) {
  const std::string whole = err.message();
  std::string_view msg = whole;
  if (!msg.starts_with(kExitStatus)) return std::nullopt;
  msg.remove_prefix(kExitStatus.size());
  int code = 0;
  auto [end, ec] = std::from_chars(msg.data(), msg.data() + msg.size(), code);
  if (ec != std::errc() || end != msg.data() + msg.size()) return std::nullopt;
  return code;
}

}  // namespace tulvo::osproc
