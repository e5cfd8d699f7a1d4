/*
 * Filters progress reports before they reach send. The last value and its time sit behind a shared
 * pointer, so copies of the returned function follow one sequence.
 */
#include "internal/server/agent/tools/progress.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace tulvo::tools {

namespace {

std::atomic<std::chrono::milliseconds::rep> beatMs{20000};

struct sender {
  std::mutex mu;
  // Below any real progress, so a first report of 0 goes out at once.
  double last = -1;
  std::chrono::steady_clock::time_point sent = std::chrono::steady_clock::now();
};

}  // namespace

std::chrono::milliseconds ProgressBeat() { return std::chrono::milliseconds(beatMs.load()); }

void SetProgressBeat(std::chrono::milliseconds every) { beatMs = every.count(); }

ProgressFn ProgressSender(ProgressFn send) {
  auto st = std::make_shared<sender>();
  return [st, send = std::move(send)](double done, double total, const std::string& message) {
    // Held across send too, so values leave in rising order; send must not call back into this
    // function.
    std::lock_guard lock(st->mu);
    const auto now = std::chrono::steady_clock::now();
    double progress = done;
    if (done <= st->last) {
      if (now - st->sent < ProgressBeat()) return;
      progress = st->last + 0.000001;
    }
    send(progress, total, message);
    st->last = progress;
    st->sent = now;
  };
}

}  // namespace tulvo::tools
