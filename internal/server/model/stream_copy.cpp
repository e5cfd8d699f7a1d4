#include "internal/server/model/stream_copy.h"

#include <cstring>

#include <fmt/format.h>

namespace tulvo::model {

namespace {

// Room before the bytes for their chunk's size line: 16 hex digits and
// CRLF. The line is written into it right-aligned, so a chunk leaves in
// one write with no copy.
constexpr std::size_t kSizeRoom = 18;
constexpr std::string_view kCRLF = "\r\n";
// Room after the bytes for a short end to leave in the last chunk's write.
constexpr std::size_t kEndRoom = 8;

}  // namespace

StreamCopy::StreamCopy(std::function<bool(std::string_view)> take, std::size_t most,
                       std::stop_token stop)
    : take_(std::move(take)), most_(most), stop_(std::move(stop)) {}

bool StreamCopy::Put(std::string_view bytes) {
  if (bytes.empty()) return true;
  {
    std::unique_lock lock(mu_);
    // A put larger than the bound goes alone.
    const auto room = [&] {
      return failed_ || pending_.empty() || pending_.size() - kSizeRoom + bytes.size() <= most_;
    };
    if (!room_.wait(lock, stop_, room) || failed_) return false;
    if (pending_.empty()) {
      // Each buffer grows once, to the bound.
      if (pending_.capacity() < kSizeRoom + most_ + kCRLF.size() + kEndRoom)
        pending_.reserve(kSizeRoom + most_ + kCRLF.size() + kEndRoom);
      pending_.append(kSizeRoom, ' ');
    }
    pending_.append(bytes);
    // An answer sent whole before its first put costs no thread.
    if (!taker_.joinable()) taker_ = std::thread([this] { run(); });
  }
  ready_.notify_one();
  return true;
}

bool StreamCopy::Finish(std::string_view end) {
  {
    std::lock_guard lock(mu_);
    if (done_) return !failed_;
    done_ = true;
    end_ = end;
  }
  ready_.notify_one();
  if (taker_.joinable())
    taker_.join();
  else if (!end_.empty() && !failed_)  // nothing was put: no thread to write it
    failed_ = !take_(end_);
  return !failed_;
}

void StreamCopy::run() {
  // Two buffers trade places, so none is made again once both have grown.
  std::string taking;
  for (bool last = false; !last;) {
    {
      std::unique_lock lock(mu_);
      ready_.wait(lock, [&] { return !pending_.empty() || done_; });
      // Nothing more comes once done: this write is the last.
      last = done_;
      taking.swap(pending_);
    }
    room_.notify_one();
    std::string_view out;
    bool endLeft = last && !end_.empty();
    if (!taking.empty()) {
      const std::size_t size = taking.size() - kSizeRoom;
      char line[kSizeRoom + 1];
      const std::size_t n = fmt::format_to_n(line, sizeof line, "{:x}\r\n", size).size;
      std::memcpy(taking.data() + kSizeRoom - n, line, n);
      taking.append(kCRLF);
      if (endLeft && taking.capacity() - taking.size() >= end_.size()) {
        taking.append(end_);
        endLeft = false;
      }
      out = std::string_view(taking).substr(kSizeRoom - n);
    }
    bool took = out.empty() || take_(out);
    if (took && endLeft) took = take_(end_);
    taking.clear();
    if (!took) {
      {
        std::lock_guard lock(mu_);
        failed_ = true;
      }
      room_.notify_all();
      return;
    }
  }
}

}  // namespace tulvo::model
