// What the tests see of processes: those running, read from /proc, and
// how a run ended.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::osproc {

// The processes of a group that still run (zombies don't count).
inline std::vector<pid_t> liveInGroup(pid_t group) {
  std::vector<pid_t> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat;
    try {
      std::ifstream in(e.path() / "stat");
      stat.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // it ended between the listing and the read
    }
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(stat.substr(close + 2));
    char state;
    pid_t parent, pgrp;
    if (!(fields >> state >> parent >> pgrp)) continue;
    if (pgrp == group && state != 'Z' && state != 'X') out.push_back(std::stoi(name));
  }
  return out;
}

// Waits a little for a group to empty; what still runs after that.
inline std::vector<pid_t> leftInGroup(pid_t group) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  std::vector<pid_t> left = liveInGroup(group);
  while (!left.empty() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left = liveInGroup(group);
  }
  return left;
}

// "ok" or the error's text.
inline std::string messageOf(const errs::Status& s) { return s.ok() ? "ok" : s.error().message(); }

// Ends what a test left running on purpose.
inline void endGroup(pid_t group) {
  if (group > 0) ::killpg(group, SIGKILL);
}

}  // namespace tulvo::osproc
