#include "internal/server/http/hang_up.h"

#include <chrono>

namespace tulvo::server {

HangUpWatch::HangUpWatch(const Request& req)
    : watch_([this, &req](std::stop_token done) {
        for (std::unique_lock lock(mu_); !done.stop_requested();) {
          cv_.wait_for(lock, done, std::chrono::milliseconds(250), [] { return false; });
          if (!done.stop_requested() && req.HungUp && req.HungUp()) {
            gone_.request_stop();
            return;
          }
        }
      }) {}

}  // namespace tulvo::server
