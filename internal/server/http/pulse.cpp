/*
 * Signal is a one-shot latch under a mutex; Pulse lends one shared Signal to its waiters until
 * Beat takes it out and fires it.
 */
#include "internal/server/http/pulse.h"

namespace tulvo::server {

void Signal::Fire() {
  {
    std::lock_guard lock(mu_);
    fired_ = true;
  }
  cv_.notify_all();
}

bool Signal::Fired() {
  std::lock_guard lock(mu_);
  return fired_;
}

bool Signal::WaitFor(std::chrono::steady_clock::duration d) {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [&] { return fired_; });
}

std::shared_ptr<Signal> Pulse::Next() {
  std::lock_guard lock(mu_);
  if (!ch_) ch_ = std::make_shared<Signal>();
  return ch_;
}

void Pulse::Beat() {
  std::shared_ptr<Signal> s;
  {
    std::lock_guard lock(mu_);
    // The move leaves ch_ null, so a later Next makes a fresh, unfired signal.
    s = std::move(ch_);
  }
  if (s) s->Fire();
}

void Until(const std::shared_ptr<Signal>& signal, std::chrono::steady_clock::duration d) {
  if (d <= d.zero()) return;
  signal->WaitFor(d);
}

}  // namespace tulvo::server
