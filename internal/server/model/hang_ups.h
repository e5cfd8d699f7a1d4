// The relay's watch over the agents it answers: one thread looks a few
// times a second, while there are requests, whether the agent of each hung
// up and asks that request's work to stop. A thread of each request's own
// would cost every answer's first byte a thread's start.
#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

#include "internal/server/http/request.h"

namespace tulvo::model {

class HangUps {
  struct watched {
    const server::Request* req;
    std::stop_source gone;
  };

 public:
  HangUps() = default;
  HangUps(const HangUps&) = delete;
  HangUps& operator=(const HangUps&) = delete;

  // Watches one request for as long as it lives.
  class Watch {
   public:
    Watch(HangUps& all, const server::Request& req);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    // Asked to stop once the request's agent hung up.
    std::stop_token Token() const { return token_; }

   private:
    HangUps& all_;
    std::list<watched>::iterator at_;
    std::stop_token token_;
  };

 private:
  void look(std::stop_token done);

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::list<watched> watched_;
  std::jthread looker_;  // last: it uses the fields above
};

}  // namespace tulvo::model
