/*
 * Runs saves on a task of its own, which sleeps until Signal sets dirty_, pauses, then calls save_
 * without holding mu_, so a long save does not hold up Signal.
 */
#include "internal/server/agent/runs/thread_saver.h"

#include <chrono>

namespace tulvo::runs {

void HalfSecond(std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, std::chrono::milliseconds(500), [] { return false; });
}

Saver::Saver(std::function<void()> save, SaverPause pause)
    : save_(std::move(save)),
      pause_(std::move(pause)),
      task_([this](std::stop_token stop) { loop(stop); }) {}

void Saver::Signal() {
  {
    std::lock_guard lock(mu_);
    dirty_ = true;
  }
  wake_.notify_one();
}

void Saver::loop(std::stop_token stop) {
  for (;;) {
    {
      std::unique_lock lock(mu_);
      if (!wake_.wait(lock, stop, [this] { return dirty_; })) return;
      // Cleared before the pause, so a signal that comes during the pause or the save leads to one
      // more save.
      dirty_ = false;
    }
    pause_(stop);
    if (stop.stop_requested()) return;
    save_();
  }
}

}  // namespace tulvo::runs
