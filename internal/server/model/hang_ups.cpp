#include "internal/server/model/hang_ups.h"

#include <chrono>
#include <vector>

namespace tulvo::model {

namespace {
constexpr auto kLookEvery = std::chrono::milliseconds(250);
}  // namespace

HangUps::Watch::Watch(HangUps& all, const server::Request& req) : all_(all) {
  std::lock_guard lock(all.mu_);
  at_ = all.watched_.insert(all.watched_.end(), watched{&req, {}});
  token_ = at_->gone.get_token();
  if (!all.looker_.joinable())
    all.looker_ = std::jthread([&all](std::stop_token done) { all.look(std::move(done)); });
  all.cv_.notify_one();
}

HangUps::Watch::~Watch() {
  std::lock_guard lock(all_.mu_);
  all_.watched_.erase(at_);
}

void HangUps::look(std::stop_token done) {
  std::unique_lock lock(mu_);
  for (;;) {
    // With nothing to watch it sleeps until a request comes.
    if (!cv_.wait(lock, done, [&] { return !watched_.empty(); })) return;
    cv_.wait_for(lock, done, kLookEvery, [] { return false; });
    if (done.stop_requested()) return;
    // Asked under the lock, so no request ends meanwhile; stopped outside
    // it, as what a stop sets going may take locks of its own.
    std::vector<std::stop_source> gone;
    for (watched& w : watched_)
      if (!w.gone.stop_requested() && w.req->HungUp && w.req->HungUp()) gone.push_back(w.gone);
    if (gone.empty()) continue;
    lock.unlock();
    for (std::stop_source& s : gone) s.request_stop();
    lock.lock();
  }
}

}  // namespace tulvo::model
