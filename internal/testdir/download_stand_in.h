// A download server stand-in: serves one file's bytes with Range support,
// and on request answers a fault instead (a status, a stall partway, an
// extra byte, a Range it ignores; a 429 asks to wait a second). Records each request's headers.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/testdir/stand_in.h"

namespace tulvo::testdir {

class DownloadStandIn {
 public:
  enum class Mode { serve, status, stallAt, extraByte, ignoreRange };

  explicit DownloadStandIn(std::string body)
      : body_(std::move(body)), server_([this](const StandIn::Asked& a, const StandIn::Send& s) {
          answer(a, s);
        }) {}

  std::string URL() const { return server_.URL(); }
  int Count() const { return server_.Count(); }

  // The next `times` answers (-1: all) are this fault; then it serves.
  void Fault(Mode mode, int times = -1, int status = 0, size_t stallAt = 0) {
    std::lock_guard lock(mu_);
    mode_ = mode;
    times_ = times;
    status_ = status;
    stallAt_ = stallAt;
  }
  // Holds each answer until Release: from its start, or after its first
  // `at` bytes of body.
  void Hold(size_t at = 0) {
    pauseAt_ = at;
    held_ = true;
  }
  void Release() { held_ = false; }

  std::vector<StandIn::Asked> Asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

 private:
  void answer(const StandIn::Asked& a, const StandIn::Send& send) {
    Mode mode;
    int status;
    size_t stallAt;
    {
      std::lock_guard lock(mu_);
      asked_.push_back(a);
      mode = times_ != 0 ? mode_ : Mode::serve;
      if (times_ > 0) --times_;
      status = status_;
      stallAt = stallAt_;
    }
    const size_t pauseAt = pauseAt_;
    auto hold = [&] {
      while (held_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    if (pauseAt == 0) hold();
    if (mode == Mode::status) {
      send(status == 429 ? StandIn::Reply(status, "{}", "application/json", {{"Retry-After", "1"}})
                         : StandIn::Reply(status, "{}"));
      return;
    }
    size_t from = 0;
    std::string range = a.Header("range");
    if (range.starts_with("bytes=") && mode != Mode::ignoreRange) {
      from = std::stoul(range.substr(6));
      if (from >= body_.size()) {
        send(StandIn::Reply(416, ""));
        return;
      }
    }
    // A view, so a large body is never copied per request.
    std::string_view part = std::string_view(body_).substr(from);
    const std::string_view extra = mode == Mode::extraByte ? "x" : "";
    std::string head = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(part.size() + extra.size()) +
            "\r\nConnection: close\r\n\r\n";
    if (!send(head)) return;
    if (mode == Mode::stallAt) {
      // Sends the first bytes, then nothing until the client gives up.
      if (!send(part.substr(0, stallAt))) return;
      std::this_thread::sleep_for(std::chrono::seconds(4));
      return;
    }
    size_t at = 0;
    if (pauseAt > 0) {
      at = std::min(pauseAt, part.size());
      if (!send(part.substr(0, at))) return;
      hold();
    }
    constexpr size_t kChunk = 1 << 20;
    for (; at < part.size(); at += kChunk)
      if (!send(part.substr(at, kChunk))) return;
    send(extra);
  }

  std::string body_;
  std::mutex mu_;
  Mode mode_ = Mode::serve;
  int times_ = 0, status_ = 0;
  size_t stallAt_ = 0;
  std::atomic<bool> held_{false};
  std::atomic<size_t> pauseAt_{0};
  std::vector<StandIn::Asked> asked_;
  StandIn server_;  // last: its threads use the fields above
};

}  // namespace tulvo::testdir
