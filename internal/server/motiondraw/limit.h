// A stop that comes from the parent or once the time allowed has passed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace tulvo::motiondraw {

class Limit {
 public:
  Limit(std::stop_token parent, std::chrono::nanoseconds allowed)
      : timer_([this, allowed](std::stop_token own) {
          std::mutex mu;
          std::condition_variable_any cv;
          std::unique_lock lock(mu);
          if (!cv.wait_for(lock, own, allowed, [] { return false; }) && !own.stop_requested())
            stop_.request_stop();
        }) {
    parent_.emplace(std::move(parent), [this] { stop_.request_stop(); });
  }
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;

  std::stop_token token() const { return stop_.get_token(); }

 private:
  std::stop_source stop_;
  std::optional<std::stop_callback<std::function<void()>>> parent_;
  std::jthread timer_;  // last: stopped and joined first
};

}  // namespace tulvo::motiondraw
