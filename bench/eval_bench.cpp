// Evaluating a keyed, speed-ramped clip at a frame, as the compositor and
// the render do for every clip of every frame.
#include <benchmark/benchmark.h>

#include "internal/engine/eval/keys.h"
#include "internal/engine/eval/speed.h"
#include "internal/engine/model/records.h"

namespace tulvo::engine {
namespace {

// Ten seconds at 25 fps ramping fast into a beat, slow through it and back
// up, with a zoom keyed over the same stretch.
Clip rampedClip() {
  Clip c;
  c.id = "c1";
  c.src = "s1";
  c.in = 100;
  c.len = 250;
  c.anim["speed"] = {Key{0, 1, "inout"}, Key{60, 3, "out"}, Key{100, 0.3, "in"},
                     Key{180, 0.3, "inout"}, Key{249, 1.5, ""}};
  c.anim["scale"] = {Key{0, 1, "out"}, Key{60, 1.15, "back"}, Key{100, 1.3, "inout"},
                     Key{180, 1.1, ""}, Key{249, 1, ""}};
  return c;
}

void BM_Value(benchmark::State& state) {
  const Clip c = rampedClip();
  const std::vector<Key>& keys = c.anim.at("scale");
  double f = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Value(keys, f, 1));
    f = f >= 249 ? 0 : f + 1;
  }
}
BENCHMARK(BM_Value);

// The cost grows with the frame, since a ramp sums the speed from the
// clip's start: the range covers the start, the middle and the end.
void BM_SrcFrame(benchmark::State& state) {
  const Clip c = rampedClip();
  const double f = static_cast<double>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(SrcFrame(c, f));
}
BENCHMARK(BM_SrcFrame)->Arg(10)->Arg(125)->Arg(249);

void BM_Span(benchmark::State& state) {
  const Clip c = rampedClip();
  for (auto _ : state) benchmark::DoNotOptimize(Span(c));
}
BENCHMARK(BM_Span);

}  // namespace
}  // namespace tulvo::engine
