#include "internal/server/http/hang_up.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tulvo::server {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(250);

struct Watcher {
  std::mutex mu;
  std::condition_variable_any cv;
  std::list<HangUpWatch::watched> watched;
  std::jthread looker;

  void look() {
    std::unique_lock lock(mu);
    for (;;) {
      // With nothing to watch it sleeps until a request comes.
      cv.wait(lock, [&] { return !watched.empty(); });
      cv.wait_for(lock, kLookEvery);
      // Asked under the lock, so no request ends meanwhile; stopped outside
      // it, as what a stop sets going may take locks of its own.
      std::vector<std::stop_source> gone;
      for (HangUpWatch::watched& w : watched)
        if (!w.gone.stop_requested() && w.req->HungUp && w.req->HungUp()) gone.push_back(w.gone);
      if (gone.empty()) continue;
      lock.unlock();
      for (std::stop_source& s : gone) s.request_stop();
      lock.lock();
    }
  }
};

// Never freed: a watch may still end while the process exits.
Watcher& watcher() {
  static Watcher* w = new Watcher;
  return *w;
}

}  // namespace

HangUpWatch::HangUpWatch(const Request& req) {
  Watcher& all = watcher();
  std::lock_guard lock(all.mu);
  const bool first = all.watched.empty();
  at_ = all.watched.insert(all.watched.end(), watched{&req, {}});
  token_ = at_->gone.get_token();
  if (!all.looker.joinable()) all.looker = std::jthread([&all] { all.look(); });
  // Only the first wakes the looker, which sleeps while there is none; a
  // later one waits for the next look, as waking it would cost each
  // request a thread's hand-over.
  if (first) all.cv.notify_one();
}

HangUpWatch::~HangUpWatch() {
  Watcher& all = watcher();
  std::lock_guard lock(all.mu);
  all.watched.erase(at_);
}

}  // namespace tulvo::server
