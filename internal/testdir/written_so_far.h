// The bytes this process has handed to write calls so far, for tests that
// check how much of a file a write wrote again.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <string>

namespace tulvo::testdir {

inline size_t WrittenSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  for (size_t n = 0; io >> key >> n;)
    if (key == "wchar:") return n;
  ADD_FAILURE() << "no wchar in /proc/self/io";
  return 0;
}

}  // namespace tulvo::testdir
