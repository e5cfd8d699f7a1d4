// A saver pause that waits until the test lets it go, and tells the test
// when the saver reached it, so tests count saves without timing them.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "internal/server/agent/runs/thread_saver.h"

namespace tulvo::runs {

class Gate {
 public:
  SaverPause pause() {
    return [this](std::stop_token stop) {
      std::unique_lock lock(mu_);
      const int me = ++entered_;
      cv_.notify_all();
      cv_.wait(lock, stop, [&] { return released_ >= me; });
    };
  }
  // Waits until the saver has reached its nth pause.
  void entered(int n) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return entered_ >= n; });
  }
  // Lets the pause waiting longest go.
  void release() {
    std::lock_guard lock(mu_);
    ++released_;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable_any cv_;
  int entered_ = 0;
  int released_ = 0;
};

}  // namespace tulvo::runs
