// A stop that comes by itself once a time limit is up.
#pragma once

#include <chrono>
#include <stop_token>
#include <thread>

namespace tulvo::osproc {

// A stop that comes by itself once the time is up, whatever the caller
// does meanwhile; released when it goes.
class Deadline {
 public:
  explicit Deadline(std::chrono::nanoseconds limit);
  std::stop_token token() const { return source_.get_token(); }
  // Whether the time ran out.
  bool passed() const { return source_.stop_requested(); }

 private:
  std::stop_source source_;
  std::jthread timer_;
};

}  // namespace tulvo::osproc
