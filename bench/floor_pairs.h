// A benchmark against its floor: the two run in turns, so whatever the
// machine does meanwhile falls on both, and each side's figure is the
// median of its runs. Reported on one line: ours, the floor, their ratio,
// and the processor seconds of each where the work is multi-threaded.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <string>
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

// Processor seconds of this process and its reaped children.
inline double processorSeconds() { return cpuSeconds(RUSAGE_SELF) + cpuSeconds(RUSAGE_CHILDREN); }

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
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {secs, processorSeconds() - cpu};
}

// The medians of each side over the pairs.
struct Paired {
  Took ours, floor;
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
  return {{median(o), median(oc)}, {median(f), median(fc)}};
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
