#include "internal/server/model/stream_copy.h"

namespace tulvo::model {

StreamCopy::StreamCopy(std::function<bool(std::string_view)> take, std::size_t most, std::stop_token stop)
    : take_(std::move(take)), most_(most), stop_(std::move(stop)) {}

bool StreamCopy::Put(std::initializer_list<std::string_view> pieces) {
  std::size_t n = 0;
  for (std::string_view p : pieces) n += p.size();
  {
    std::unique_lock lock(mu_);
    // A put larger than the bound goes alone.
    const auto room = [&] { return failed_ || pending_.empty() || pending_.size() + n <= most_; };
    if (!room_.wait(lock, stop_, room) || failed_) return false;
    // Each buffer grows once, to the bound.
    if (pending_.capacity() < most_) pending_.reserve(most_);
    for (std::string_view p : pieces) pending_.append(p);
    // An answer sent whole before its first put costs no thread.
    if (!taker_.joinable()) taker_ = std::thread([this] { run(); });
  }
  ready_.notify_one();
  return true;
}

bool StreamCopy::Finish() {
  {
    std::lock_guard lock(mu_);
    done_ = true;
  }
  ready_.notify_one();
  if (taker_.joinable()) taker_.join();
  std::lock_guard lock(mu_);
  return !failed_;
}

void StreamCopy::run() {
  // Two buffers trade places, so none is made again once both have grown.
  std::string taking;
  for (;;) {
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [&] { return !pending_.empty() || done_; });
      if (pending_.empty()) return;
      taking.swap(pending_);
    }
    room_.notify_one();
    const bool took = take_(taking);
    taking.clear();
    if (!took) {
      {
        std::lock_guard lock(mu_);
        failed_ = true;
        pending_.clear();
      }
      room_.notify_all();
      return;
    }
  }
}

}  // namespace tulvo::model
