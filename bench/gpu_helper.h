// The GPU helper of a benchmark, on the software adapter, started once with
// its trace (TULVO_GPU_TRACE=1) going to a file of its own: its processor
// seconds and each frame's own drawing time. A program including this
// defines TULVO_GPU_PROGRAM, the helper it builds.
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "internal/gpu/engine.h"

namespace tulvo::bench {

struct GPUHelper {
  std::string why;  // why there is none
  pid_t pid = 0;
  std::string trace;
  std::streamoff read = 0;  // the trace read so far

  GPUHelper() {
    // A helper named already (another build's, to compare) is kept.
    ::setenv("TULVO_GPU_BIN", TULVO_GPU_PROGRAM, 0);
    ::setenv("TULVO_GPU_SOFTWARE", "1", 1);
    ::setenv("TULVO_GPU_TRACE", "1", 1);
    trace = (std::filesystem::temp_directory_path() /
             ("tulvo-gpu-bench-" + std::to_string(::getpid()) + ".log"))
                .string();
    FILE* log = ::fopen(trace.c_str(), "w");
    const int saved = ::dup(2);
    ::dup2(::fileno(log), 2);
    gpu::Engine* e = gpu::Get();
    ::dup2(saved, 2);
    ::close(saved);
    ::fclose(log);
    if (!e) {
      why = "no GPU helper: " + gpu::Why();
      return;
    }
    errs::Result<std::string> program = gpu::Helper();
    pid = program ? childRunning(*program) : 0;
    if (pid == 0) why = "the GPU helper's process was not found";
  }
  ~GPUHelper() { std::filesystem::remove(trace); }

  // This process's child that runs program.
  static pid_t childRunning(const std::string& program) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream children(task.path() / "children");
      for (pid_t p; children >> p;) {
        std::error_code ec;
        if (std::filesystem::equivalent("/proc/" + std::to_string(p) + "/exe", program, ec))
          return p;
      }
    }
    return 0;
  }

  // The helper's processor seconds so far, all its threads.
  double cpu() const {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
      if (i == 14) utime = std::stod(field);
      if (i == 15) {
        stime = std::stod(field);
        break;
      }
    }
    return (utime + stime) / double(::sysconf(_SC_CLK_TCK));
  }

  // The last n frames' drawing times and processor times, in milliseconds,
  // summed, from the trace lines written since the last call.
  std::pair<double, double> drawn(int n) {
    std::ifstream in(trace);
    in.seekg(read);
    std::vector<std::pair<double, double>> frames;
    for (std::string line; std::getline(in, line);) {
      double ms = 0, cpuMs = 0;
      if (std::sscanf(line.c_str(), "tulvo-gpu: frame %*ux%*u drawn in %lf ms, %lf CPU-ms", &ms,
                      &cpuMs) == 2)
        frames.emplace_back(ms, cpuMs);
    }
    in.clear();
    read = in.tellg();
    if (int(frames.size()) < n) throw std::runtime_error("the GPU helper traced too few frames");
    std::pair<double, double> sum;
    for (auto it = frames.end() - n; it != frames.end(); ++it) {
      sum.first += it->first;
      sum.second += it->second;
    }
    return sum;
  }
};

// The process's one helper.
inline GPUHelper& gpuHelper() {
  static GPUHelper* h = new GPUHelper;
  return *h;
}

}  // namespace tulvo::bench
