// A few threads kept for the file system calls a commit makes at once, and
// for the ones it leaves until after its answer: starting a thread for each
// round costs about as much as syncing a folder.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::safefile {

class Workers {
 public:
  // At most size threads, started when first needed.
  explicit Workers(size_t size) : size_(size) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  // Runs what was left for later, then stops the threads.
  ~Workers();

  // Runs every job at once, the calling thread taking its share, and
  // returns when all have ended: the first failure in job order.
  errs::Status together(const std::vector<std::function<errs::Status()>>& jobs);
  // Runs job on one of the threads, while the caller goes on.
  void later(std::function<void()> job);

 private:
  void start(size_t wanted);
  void serve();

  const size_t size_;
  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace tulvo::safefile
