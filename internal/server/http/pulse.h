// Wakes waiters when something moved. A waiter takes Next, tests its
// condition, then waits with Until, so a change between test and wait is
// never missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tulvo::server {

// Fires once; every wait on it afterwards returns at once.
class Signal {
 public:
  void Fire();
  bool Fired();
  // Whether it fired within the duration.
  bool WaitFor(std::chrono::steady_clock::duration d);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool fired_ = false;
};

class Pulse {
 public:
  // The signal the next Beat fires; the same one until that Beat.
  std::shared_ptr<Signal> Next();
  // Fires the pending signal, if any, and forgets it.
  void Beat();

 private:
  std::mutex mu_;
  std::shared_ptr<Signal> ch_;
};

// Waits until the signal fires or the duration has passed; zero or less
// returns at once.
void Until(const std::shared_ptr<Signal>& signal, std::chrono::steady_clock::duration d);

}  // namespace tulvo::server
