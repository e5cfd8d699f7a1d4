// A folder of fixtures shared by every test of one program: made at first
// use, removed when the program that made it exits. A forked child's exit
// leaves it, since its parent still reads it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "internal/testdir/testdir.h"

namespace tulvo::testdir {

inline TempDir* ProgramTempDir(const std::string& prefix) {
  static std::mutex mu;
  static std::vector<std::string>* made = [] {
    static const pid_t owner = ::getpid();
    std::atexit([] {
      if (::getpid() != owner) return;
      std::error_code ec;
      for (const auto& p : *made) std::filesystem::remove_all(p, ec);
    });
    return new std::vector<std::string>;
  }();
  // Left to the end of the program: statics of other tests may still read it.
  auto* dir = new TempDir(prefix);
  std::lock_guard lock(mu);
  made->push_back(dir->path);
  return dir;
}

}  // namespace tulvo::testdir
