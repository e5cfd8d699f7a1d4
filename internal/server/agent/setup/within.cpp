/*
 * Turns a time limit into a stop signal. A thread of its own waits for the end time and then
 * requests the stop; destroying the object wakes that thread early, and the tokens handed out are
 * then not stopped.
 */
#include "internal/server/agent/setup/within.h"

#include <condition_variable>
#include <mutex>

namespace tulvo::setup {

Within::Within(std::chrono::nanoseconds limit)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(limit)) {
  timer_ = std::jthread([this](std::stop_token over) {
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // The condition is always false, so a chance wake-up goes back to waiting and only the end
    // time or the destructor's request ends it.
    cv.wait_until(lock, over, end_, [] { return false; });
    if (over.stop_requested()) return;
    // Set before the stop is requested, so code woken by the token already gets the deadline text
    // from why().
    passed_ = true;
    stop_.request_stop();
  });
}

Within::~Within() {
  // The thread uses this object's members, so it must have ended before they are destroyed.
  timer_.request_stop();
  timer_.join();
}

std::chrono::nanoseconds Within::left() const {
  auto d = end_ - std::chrono::steady_clock::now();
  return d < d.zero() ? std::chrono::nanoseconds(0) : d;
}

const char* Within::why() const {
  return passed_ ? "context deadline exceeded" : "context canceled";
}

}  // namespace tulvo::setup
