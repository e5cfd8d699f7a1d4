// Running a check as a user without privileges: root reads every file, so
// a test of what a permission refuses drops root in a child first.
#pragma once

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace tulvo::testdir {

// The user and group "nobody" of Debian.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Runs check in a forked child, as nobody when the test runs as root, and
// answers what it answered: empty for a pass, else what went wrong. The
// child gets a minute; the folders it reads must let others in.
template <class Check>
std::string Unprivileged(Check check) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe for the child";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(fds[0]);
    std::string said;
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
      said = "could not become nobody";
    else
      said = check();
    if (said.empty()) said = "ok";
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string said;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  char buf[512];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      ::kill(pid, SIGKILL);
      said = "the child gave no answer";
      break;
    }
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    said.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (said.empty()) return "the child ended without an answer";
  return said == "ok" ? "" : said;
}

}  // namespace tulvo::testdir
