// Publishes a value to every subscriber without ever blocking the
// publisher. A full queue loses the value and is marked in the lag set, so
// its reader knows to read the whole state again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "internal/lag/lag.h"

namespace tulvo::server {

// Wakes the one reader of several queues when any of them gets a value, so
// it need not look at each in turn.
class Bell {
 public:
  void Ring() {
    {
      std::lock_guard lock(mu_);
      rung_ = true;
    }
    cv_.notify_all();
  }
  // Waits until rung or the time is up, and clears the ring: a value that
  // came before the wait rings it already.
  void Wait(std::chrono::steady_clock::duration d) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, d, [&] { return rung_; });
    rung_ = false;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool rung_ = false;
};

template <class T, std::size_t QueueSize = 32>
class fanout {
 public:
  static constexpr std::size_t kQueueSize = QueueSize;

  class Queue {
   public:
    ~Queue() { lag::Forget(this); }
    // Takes the oldest value, waiting up to the duration for one.
    bool Next(T& out, std::chrono::steady_clock::duration wait) {
      std::unique_lock lock(mu_);
      // A look without waiting never reaches the condition variable, whose
      // timed wait sleeps in the kernel even when the time is up already.
      if (wait <= wait.zero() ? items_.empty()
                              : !cv_.wait_for(lock, wait, [&] { return !items_.empty(); }))
        return false;
      out = std::move(items_.front());
      items_.pop_front();
      return true;
    }
    // Rings the bell at every value from now on.
    void Ring(std::shared_ptr<Bell> bell) {
      std::lock_guard lock(mu_);
      bell_ = std::move(bell);
    }

   private:
    friend class fanout;
    bool offer(const T& v) {
      std::shared_ptr<Bell> bell;
      {
        std::lock_guard lock(mu_);
        if (items_.size() >= kQueueSize) return false;
        items_.push_back(v);
        bell = bell_;
      }
      cv_.notify_one();
      if (bell) bell->Ring();
      return true;
    }
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<T> items_;
    std::shared_ptr<Bell> bell_;
  };

  // The new queue and the function that takes it off the fan-out; the queue
  // itself stays readable.
  std::pair<std::shared_ptr<Queue>, std::function<void()>> Subscribe() {
    auto q = std::make_shared<Queue>();
    {
      std::lock_guard lock(mu_);
      subs_.insert(q);
    }
    std::weak_ptr<Queue> weak = q;
    return {q, [this, weak] {
              std::lock_guard lock(mu_);
              if (auto q = weak.lock()) subs_.erase(q);
            }};
  }

  void Emit(const T& v) {
    std::lock_guard lock(mu_);
    for (const auto& q : subs_)
      if (!q->offer(v)) lag::Mark(q.get());
  }

 private:
  std::mutex mu_;
  std::set<std::shared_ptr<Queue>> subs_;
};

}  // namespace tulvo::server
