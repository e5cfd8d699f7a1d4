/*
 * Passes events from senders to readers through one deque guarded by a mutex. A send that fits
 * wakes one waiting reader, while closing wakes them all and leaves what is queued to be read.
 */
#include "internal/engine/session/events.h"

#include "internal/lag/lag.h"

namespace tulvo::engine {

Queue::~Queue() { lag::Forget(this); }

bool Queue::TrySend(const Event& e) {
  std::function<void()> sent;
  {
    std::lock_guard lock(mu_);
    if (closed_ || events_.size() >= kSize) return false;
    events_.push_back(e);
    // Copied under the lock and called after its release, so the callback may use this queue
    // without deadlocking on mu_.
    sent = sent_;
  }
  ready_.notify_one();
  if (sent) sent();
  return true;
}

void Queue::OnSend(std::function<void()> sent) {
  std::lock_guard lock(mu_);
  sent_ = std::move(sent);
}

void Queue::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Event> Queue::Next() {
  std::unique_lock lock(mu_);
  ready_.wait(lock, [&] { return closed_ || !events_.empty(); });
  // Emptiness decides, not closed_: with two events queued at Close, two more calls return them
  // and the third returns none.
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::optional<Event> Queue::TryNext() {
  std::lock_guard lock(mu_);
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

std::optional<Event> Queue::NextFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(mu_);
  ready_.wait_for(lock, wait, [&] { return closed_ || !events_.empty(); });
  if (events_.empty()) return std::nullopt;
  Event e = std::move(events_.front());
  events_.pop_front();
  return e;
}

bool Queue::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

}  // namespace tulvo::engine
