// A stop that follows the caller of a request: asked for once the client
// hangs up, so the work done for it can end.
#pragma once

#include <list>
#include <stop_token>

#include "internal/server/http/request.h"

namespace tulvo::server {

// Asks for its stop once the client of the request closed its side, for as
// long as the watch lives. One thread of the process looks a few times a
// second at every request watched, and sleeps while there is none: a
// thread of each request's own would cost every answer a thread's start.
class HangUpWatch {
 public:
  explicit HangUpWatch(const Request& req);
  ~HangUpWatch();
  HangUpWatch(const HangUpWatch&) = delete;
  HangUpWatch& operator=(const HangUpWatch&) = delete;
  std::stop_token Token() const { return token_; }

  struct watched {
    const Request* req;
    std::stop_source gone;
  };

 private:
  std::list<watched>::iterator at_;
  std::stop_token token_;
};

}  // namespace tulvo::server
