// A stop that follows the caller of a request: asked for once the client
// hangs up, so the work done for it can end.
#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "internal/server/http/request.h"

namespace tulvo::server {

// Looks a few times a second whether the client of the request closed its
// side, for as long as the watch lives.
class HangUpWatch {
 public:
  explicit HangUpWatch(const Request& req);
  std::stop_token Token() const { return gone_.get_token(); }

 private:
  std::stop_source gone_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::jthread watch_;
};

}  // namespace tulvo::server
