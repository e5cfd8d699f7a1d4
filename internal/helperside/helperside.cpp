#include "internal/helperside/helperside.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tulvo::helperside {
namespace {

int pidfdOpen(pid_t pid) { return int(::syscall(SYS_pidfd_open, pid, 0)); }

// Whether the child has ended (it stays a zombie, not reaped).
bool gone(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

// Waits for the child to end, at most until limit has passed: whether it
// ended. Without a pidfd the child is looked at every 10 ms.
bool ended(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const int fd = pidfdOpen(pid);
  while (!gone(pid)) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    if (fd < 0) {
      ::usleep(10'000);
      continue;
    }
    pollfd p{.fd = fd, .events = POLLIN, .revents = 0};
    ::poll(&p, 1, int(std::min<long long>(left.count(), 1'000'000)));
  }
  if (fd >= 0) ::close(fd);
  return gone(pid);
}

}  // namespace

Protocol TakeProtocol() {
  const int in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
  const int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (in < 0 || out < 0 || null < 0 || ::dup2(null, STDIN_FILENO) < 0 ||
      ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
    return {};
  ::close(null);
  return {::fdopen(in, "r"), ::fdopen(out, "w")};
}

// The exit status of a child whose step threw.
constexpr int kThrew = 125;

Outcome InChild(const std::function<void()>& step, std::chrono::milliseconds limit) {
  // Buffered bytes would otherwise be written twice, once by the child.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return {Outcome::unstarted, errno};
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    // An exception must end the child here, never unwind into the
    // parent's loop on the shared protocol descriptors.
    try {
      step();
    } catch (...) {
      ::_exit(kThrew);
    }
    std::fflush(nullptr);
    // No exit handlers: they belong to the parent.
    ::_exit(0);
  }
  ::setpgid(pid, pid);
  const bool done = ended(pid, limit);
  // The leader is not yet reaped, so its group's id is still its own.
  ::killpg(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!done) return {Outcome::hung, 0};
  if (WIFSIGNALED(status)) return {Outcome::crashed, WTERMSIG(status)};
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) return {Outcome::exited, WEXITSTATUS(status)};
  return {Outcome::ran, 0};
}

std::string Why(const Outcome& outcome, std::chrono::milliseconds limit) {
  switch (outcome.kind) {
    case Outcome::ran:
      return "";
    case Outcome::exited:
      if (outcome.code == kThrew) return "it threw an exception while it was scanned";
      return "it ended the host while it was scanned (exit status " + std::to_string(outcome.code) +
             ")";
    case Outcome::crashed:
      return "it crashed while it was scanned (" + std::string(::strsignal(outcome.code)) + ")";
    case Outcome::hung:
      return "its scan gave no answer within " +
             std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s";
    case Outcome::unstarted:
      return "it could not be tried apart: " + std::string(std::strerror(outcome.code));
  }
  return "";
}

std::string NotAFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0)
    return errno == ENOENT ? "its library is missing"
                           : "its library can't be read: " + std::string(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return "its library isn't a regular file";
  return "";
}

std::string BundleName(const std::string& library, const std::string& bundleEnd) {
  const size_t at = library.rfind(bundleEnd + "/");
  const size_t last = library.rfind('/');
  if (at == std::string::npos)
    return last == std::string::npos ? library : library.substr(last + 1);
  const size_t end = at + bundleEnd.size();
  const size_t start = library.rfind('/', at);
  return library.substr(start == std::string::npos ? 0 : start + 1,
                        end - (start == std::string::npos ? 0 : start + 1));
}

}  // namespace tulvo::helperside
