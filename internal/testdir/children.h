// The child processes of this test program, found by name in /proc.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

#include "internal/testdir/processes.h"

namespace tulvo::testdir {

// How many children of this process run the program of that name.
inline int ChildrenNamed(std::string_view name) {
  int n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string line = ProcFile(entry.path(), "stat");
    if (line.empty()) continue;
    // pid (comm) state ppid …
    const size_t close = line.rfind(')');
    const size_t open = line.find('(');
    if (close == std::string::npos || open == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0;
    rest >> state >> ppid;
    if (std::string_view(line).substr(open + 1, close - open - 1) == name &&
        ppid == long(::getpid()))
      ++n;
  }
  return n;
}

}  // namespace tulvo::testdir
