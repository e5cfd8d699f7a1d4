/*
 * A timer thread waits out the limit, then requests the stop unless it was released first.
 */
#include "internal/osproc/deadline.h"

#include <condition_variable>
#include <mutex>

namespace tulvo::osproc {

Deadline::Deadline(std::chrono::nanoseconds limit)
    : timer_([this, limit](std::stop_token released) {
        std::mutex mu;
        std::condition_variable_any cv;
        std::unique_lock lock(mu);
        // The predicate stays false, so a spurious wakeup does not end the wait.
        cv.wait_for(lock, released, limit, [] { return false; });
        if (!released.stop_requested()) source_.request_stop();
      }) {}

}  // namespace tulvo::osproc
