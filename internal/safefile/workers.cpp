#include "internal/safefile/workers.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace tulvo::safefile {

Workers::~Workers() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Workers::start(size_t wanted) {
  while (threads_.size() < std::min(wanted, size_)) threads_.emplace_back([this] { serve(); });
}

void Workers::serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    job = nullptr;
    lock.lock();
  }
}

errs::Status Workers::together(const std::vector<std::function<errs::Status()>>& jobs) {
  if (jobs.empty()) return {};
  // Whoever comes for a share takes the next job not yet taken, so the
  // round ends even when every thread is busy elsewhere; a thread that
  // comes after the last job finds none and touches nothing else.
  struct round {
    size_t size = 0;
    std::atomic<size_t> next{0};
    std::mutex mu;
    std::condition_variable done;
    size_t left = 0;
  };
  auto r = std::make_shared<round>();
  r->size = jobs.size();
  r->left = jobs.size();
  std::vector<errs::Status> got(jobs.size());
  auto share = [r, &jobs, &got] {
    for (size_t i; (i = r->next.fetch_add(1)) < r->size;) {
      got[i] = jobs[i]();
      std::lock_guard lock(r->mu);
      if (--r->left == 0) r->done.notify_all();
    }
  };
  if (jobs.size() > 1) {
    size_t helpers = 0;
    {
      std::lock_guard lock(mu_);
      helpers = std::min(jobs.size() - 1, size_);
      start(helpers);
      for (size_t i = 0; i < helpers; ++i) queue_.emplace_back(share);
    }
    // One thread woken for each share queued: waking every idle one costs
    // the round a wake-up each, for threads that find nothing to take.
    for (size_t i = 0; i < helpers; ++i) ready_.notify_one();
  }
  share();
  {
    std::unique_lock lock(r->mu);
    r->done.wait(lock, [&] { return r->left == 0; });
  }
  for (errs::Status& s : got)
    if (!s) return s;
  return {};
}

void Workers::later(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    start(1);
    queue_.push_back(std::move(job));
  }
  ready_.notify_one();
}

}  // namespace tulvo::safefile
