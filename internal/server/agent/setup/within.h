// A time limit as a stop signal: it stops at the limit, and the program a
// task runs under it is killed then.
#pragma once

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

namespace tulvo::setup {

class Within {
 public:
  explicit Within(std::chrono::nanoseconds limit);
  ~Within();
  Within(const Within&) = delete;
  Within& operator=(const Within&) = delete;

  std::stop_token token() const { return stop_.get_token(); }
  // Whether the limit passed (rather than nothing having stopped yet).
  bool passed() const { return passed_; }
  // The time left, never below zero.
  std::chrono::nanoseconds left() const;
  // "context deadline exceeded" once the limit passed, else "context canceled".
  const char* why() const;

 private:
  std::stop_source stop_;
  std::atomic<bool> passed_{false};
  std::chrono::steady_clock::time_point end_;
  std::jthread timer_;
};

}  // namespace tulvo::setup
