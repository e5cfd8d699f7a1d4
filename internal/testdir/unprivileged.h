// Running a check as a user without privileges: root reads every file, so
// a test of what a permission refuses runs again as nobody when root runs
// it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace tulvo::testdir {

// The user and group "nobody" of Debian.
inline constexpr uid_t kNobody = 65534;
inline constexpr gid_t kNoGroup = 65534;

// Answers what check answers (empty for a pass, else what went wrong).
// Under root the current test is run whole in a fresh run of this test
// program as nobody, and its outcome answers; a fresh program rather than
// a fork, since a fork of a program with threads may inherit a held lock.
// The program is opened while still root, so the folders it lies in need
// not let nobody in.
template <class Check>
std::string Unprivileged(Check check) {
  if (::geteuid() != 0) return check();
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  if (self < 0) return "this test program cannot be opened";
  char* const argv[] = {const_cast<char*>("test"), const_cast<char*>(filter.c_str()), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0)
      ::fexecve(self, argv, environ);
    ::_exit(127);
  }
  ::close(self);
  if (pid < 0) return "no child";
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return "the run as nobody gave no answer";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return "could not run the test as nobody";
  return "the test failed as nobody (its report is above)";
}

}  // namespace tulvo::testdir
