// Timeline frames drawn once for everyone who asks for them at the same
// time: a request joins the drawing of its key when one is under way, and a
// drawing that no one waits for any more is stopped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

#include "internal/errs/error.h"

namespace tulvo::projects {

class FrameDraws {
 public:
  // Draws under a stop that is asked for once every waiter has gone or the
  // limit has passed.
  using Draw = std::function<errs::Result<std::string>(std::stop_token)>;
  // What a drawing past its limit answers.
  using Late = std::function<errs::Error()>;

  // The bytes the drawing under the key gives, starting it (on a thread of
  // its own) when none is under way. The caller waits until the drawing
  // ends, its limit passes (then the late error), or its own stop is asked
  // for ("context canceled").
  errs::Result<std::string> Await(const std::string& key, std::stop_token waiter,
                                  std::chrono::nanoseconds limit, Draw draw, Late late);

  // How many wait for the drawing of the key under way; 0 when none is.
  int Waiting(const std::string& key);

 private:
  struct drawing {
    std::stop_source stop;
    std::chrono::steady_clock::time_point by;
    int waiters = 0;
    std::optional<errs::Result<std::string>> result;
  };
  // Shared with the drawing threads, which may outlive the table.
  struct table {
    std::mutex mu;
    std::condition_variable_any cv;
    std::map<std::string, std::shared_ptr<drawing>> under;
    // Ends the drawing with the result, unless it has ended; under mu.
    void end(const std::string& key, const std::shared_ptr<drawing>& d,
             errs::Result<std::string> result);
  };
  std::shared_ptr<table> t_ = std::make_shared<table>();
};

}  // namespace tulvo::projects
