/*
 * Shares one detached drawing thread among callers with the same key. The table's mutex guards the
 * map, waiter counts and results, while the draw itself runs unlocked.
 */
#include "internal/server/projects/frame_draws.h"

#include <thread>
#include <utility>

namespace tulvo::projects {

void FrameDraws::table::end(const std::string& key, const std::shared_ptr<drawing>& d,
                            errs::Result<std::string> result) {
  // The first result stands; a drawing that finishes after its limit is ignored.
  if (d->result) return;
  d->result = std::move(result);
  // The key may already belong to a newer drawing, which must stay.
  if (auto it = under.find(key); it != under.end() && it->second == d) under.erase(it);
  cv.notify_all();
}

errs::Result<std::string> FrameDraws::Await(const std::string& key, std::stop_token waiter,
                                            std::chrono::nanoseconds limit, Draw draw, Late late) {
  std::unique_lock lock(t_->mu);
  std::shared_ptr<drawing> d;
  if (auto it = t_->under.find(key); it != t_->under.end()) {
    d = it->second;
  } else {
    d = std::make_shared<drawing>();
    // The starter's limit binds everyone; a joiner's limit and draw go unused.
    d->by = std::chrono::steady_clock::now() + limit;
    t_->under[key] = d;
    // The copied table pointer keeps the mutex and map alive for the detached thread.
    std::thread([t = t_, key, d, draw = std::move(draw)] {
      errs::Result<std::string> got = draw(d->stop.get_token());
      std::lock_guard done(t->mu);
      t->end(key, d, std::move(got));
    }).detach();
  }
  ++d->waiters;
  const bool ended = t_->cv.wait_until(lock, waiter, d->by, [&] { return d->result.has_value(); });
  --d->waiters;
  if (ended) return *d->result;
  if (!waiter.stop_requested()) {
    // The limit passed: everyone waiting hears it, and the next ask starts
    // afresh.
    t_->end(key, d, late());
    d->stop.request_stop();
    return *d->result;
  }
  // While others wait, the drawing carries on.
  if (d->waiters == 0) {
    // Abandoned: nobody is left to show the frame to.
    if (auto it = t_->under.find(key); it != t_->under.end() && it->second == d)
      t_->under.erase(it);
    d->stop.request_stop();
  }
  return errs::Error(errs::Kind::cancelled, "context canceled");
}

int FrameDraws::Waiting(const std::string& key) {
  std::lock_guard lock(t_->mu);
  auto it = t_->under.find(key);
  return it == t_->under.end() ? 0 : it->second->waiters;
}

}  // namespace tulvo::projects
