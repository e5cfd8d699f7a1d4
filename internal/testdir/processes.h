// The processes running on this machine, read from /proc, for tests that
// look for what a run left behind.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tulvo::testdir {

// A file of a process's /proc folder, whole; empty once the process has
// gone. Read with plain calls: a stream reading a process that ends under
// it throws.
inline std::string ProcFile(const std::filesystem::path& dir, const char* name) {
  std::string out;
  const int fd = ::open((dir / name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char b[4096];
  for (ssize_t n; (n = ::read(fd, b, sizeof b)) > 0;) out.append(b, size_t(n));
  ::close(fd);
  return out;
}

struct Process {
  pid_t pid = 0;
  // Its arguments, each ended by a NUL: a text without one is found in
  // one argument or not at all.
  std::string cmdline;
  std::string Program() const { return cmdline.substr(0, cmdline.find('\0')); }
};

// The processes running now, kernel threads left out; one that ends while
// they are read may be left out too.
inline std::vector<Process> Processes() {
  std::vector<Process> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmdline = ProcFile(it->path(), "cmdline");
    if (!cmdline.empty()) out.push_back({pid_t(std::stol(name)), std::move(cmdline)});
  }
  return out;
}

}  // namespace tulvo::testdir
