// The peak resident memory of this benchmark and every process beneath it,
// sampled on a thread of its own; and this process's own, as the kernel
// keeps it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "bench/floor_pairs.h"

namespace tulvo::bench {

// Resident memory in KiB of a process, 0 once it is gone.
inline int64_t residentKiB(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/status");
  for (std::string line; std::getline(f, line);)
    if (line.starts_with("VmRSS:")) return std::stoll(line.substr(6));
  return 0;
}

// This process and every process beneath it.
inline int64_t treeKiB(const std::string& pid) {
  int64_t sum = residentKiB(pid);
  for (const std::string& child : childrenOf(pid)) sum += treeKiB(child);
  return sum;
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline int64_t statusKiB(const std::string& key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key + ":")) return std::stoll(line.substr(key.size() + 1));
  return 0;
}

// Starts this process's peak resident size ("VmHWM") again from the current one.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Samples the resident memory of the process and its children until
// stopped, keeping the peak.
class PeakMemory {
 public:
  PeakMemory()
      : sampler_([this](std::stop_token stop) {
          const std::string self = std::to_string(::getpid());
          while (!stop.stop_requested()) {
            const int64_t now = treeKiB(self);
            if (now > peak_) peak_ = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
        }) {}
  double StopMiB() {
    sampler_.request_stop();
    sampler_.join();
    return double(peak_.load()) / 1024.0;
  }

 private:
  std::atomic<int64_t> peak_{0};
  std::jthread sampler_;
};

}  // namespace tulvo::bench
