// A benchmark against its floor: the two run in turns, so whatever the
// machine does meanwhile falls on both, and each side's figure is the
// median of its runs. Reported on one line: ours, the floor, their ratio,
// and the processor seconds of each where the work is multi-threaded.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tulvo::bench {

// The fewest pairs a figure is the median of.
constexpr int kPairs = 5;

inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Processor seconds used by who: this process (RUSAGE_SELF) or its reaped
// children (RUSAGE_CHILDREN).
inline double cpuSeconds(int who) {
  struct rusage u {};
  ::getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The live children of a process, by their ids.
inline std::vector<std::string> childrenOf(const std::string& pid) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
    std::ifstream kids(task.path() / "children");
    for (std::string child; kids >> child;) out.push_back(child);
  }
  return out;
}

// Processor seconds of a live process, its own and what it has reaped
// (utime to cstime of its stat), and of every live process beneath it.
inline double liveTreeSeconds(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(f, stat);
  double sum = 0;
  if (const size_t close = stat.rfind(')'); close != std::string::npos) {
    std::istringstream in(stat.substr(close + 1));
    std::string skip;
    for (int field = 3; field < 14; ++field) in >> skip;
    long long ticks[4] = {};
    for (long long& t : ticks) in >> t;
    sum = double(ticks[0] + ticks[1] + ticks[2] + ticks[3]) / double(::sysconf(_SC_CLK_TCK));
  }
  for (const std::string& child : childrenOf(pid)) sum += liveTreeSeconds(child);
  return sum;
}

// Processor seconds of this process, the children it has reaped and those
// still running (a backend, a browser, a helper): whatever does the work
// of a multi-threaded or multi-process run. Live processes count in clock
// ticks, so a run of a few milliseconds reads as 0 or a tick.
inline double processorSeconds() {
  double sum = cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN);
  for (const std::string& child : childrenOf(std::to_string(::getpid())))
    sum += liveTreeSeconds(child);
  return sum;
}

// One run's figure (seconds unless the bench says otherwise) and the
// processor seconds it took.
struct Took {
  double value = 0;
  double cpu = 0;
  Took() = default;
  Took(double v, double c = 0) : value(v), cpu(c) {}  // NOLINT: a bare figure is a Took
};

// Seconds and processor seconds of f.
template <class F>
Took timed(F&& f) {
  const double cpu = processorSeconds();
  const auto start = std::chrono::steady_clock::now();
  f();
  const double secs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {secs, processorSeconds() - cpu};
}

// The medians of each side over the pairs, and of the pairs' own ratios:
// a pair's two runs meet the same machine, so a load that comes and goes
// between pairs moves its ratio less than it moves either side's median.
struct Paired {
  Took ours, floor;
  double pairs = 0;
  double ratio() const { return floor.value > 0 ? ours.value / floor.value : 0; }
};

// Runs ours and floor pairs times in turns, the first of each pair
// alternating so neither always meets the caches the other left.
template <class Ours, class Floor>
Paired interleaved(int pairs, Ours&& ours, Floor&& floor) {
  std::vector<double> o, f, oc, fc;
  auto run = [](auto& side, std::vector<double>& v, std::vector<double>& c) {
    const Took t = side();
    v.push_back(t.value);
    c.push_back(t.cpu);
  };
  for (int i = 0; i < pairs; ++i) {
    if (i % 2 == 0) {
      run(ours, o, oc);
      run(floor, f, fc);
    } else {
      run(floor, f, fc);
      run(ours, o, oc);
    }
  }
  std::vector<double> r;
  for (std::size_t i = 0; i < o.size(); ++i)
    if (f[i] > 0) r.push_back(o[i] / f[i]);
  return {{median(o), median(oc)}, {median(f), median(fc)}, median(r)};
}

// ours, floor and ratio on the benchmark's line, each figure times scale
// (1e3 for milliseconds).
inline void report(benchmark::State& state, const Paired& p, const std::string& ours,
                   const std::string& floor, double scale = 1) {
  state.counters[ours] = p.ours.value * scale;
  state.counters[floor] = p.floor.value * scale;
  state.counters["ratio"] = p.ratio();
}

// The processor seconds of each side beside them.
inline void reportCpu(benchmark::State& state, const Paired& p, const std::string& ours,
                      const std::string& floor) {
  state.counters[ours] = p.ours.cpu;
  state.counters[floor] = p.floor.cpu;
}

}  // namespace tulvo::bench
