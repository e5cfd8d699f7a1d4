#include <sched.h>

#include <algorithm>
#include <limits>
#include <thread>

#include "internal/deliver/encoders.h"
#include "internal/engine/model/records.h"

namespace tulvo::deliver {
namespace {

// The processors this process may run on, as it started.
int affinityCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

const int startProcs = affinityCount();

// Effects that carry a buffer from one frame to the next: their frames must
// be drawn in order by one compositor.
bool carriesFrames(const engine::Timeline& timeline) {
  for (const engine::Clip& clip : timeline.clips)
    for (const engine::Effect& fx : clip.fx)
      if (fx.kind == "echo" || fx.kind == "trail") return true;
  return false;
}

}  // namespace

int RenderWorkers(const Deliver* deliver, const engine::Timeline& timeline, int w, int h,
                  int procs) {
  if (carriesFrames(timeline)) return 1;
  if (deliver && deliver->workers > 0)
    return static_cast<int>(std::min<int64_t>(deliver->workers, std::numeric_limits<int>::max()));
  int n = std::max(1, std::min(4, procs / 5));
  if (int64_t(w) * h > int64_t(4096) * 2304) n = std::min(n, 2);
  return n;
}

int RenderWorkers(const Deliver* deliver, const engine::Timeline& timeline, int w, int h) {
  return RenderWorkers(deliver, timeline, w, h, startProcs);
}

}  // namespace tulvo::deliver
