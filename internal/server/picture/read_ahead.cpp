/*
 * Moves fixed-size raw frames from an FFmpeg pipe to a consumer through a bounded queue.
 * StartFrames opens the pipe and starts the process, ReadFrame fills one buffer, and ReadAhead's
 * thread calls it in a loop, waiting in run when the queue is full until Next takes a frame. Both
 * sides share ahead_, free_ and the flags under mu_ and wake each other through changed_.
 */
#include "internal/server/picture/read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <system_error>

namespace tulvo::picture {

errs::Status ReadFrame(int fd, std::span<uint8_t> into) {
  size_t got = 0;
  while (got < into.size()) {
    const ssize_t n = ::read(fd, into.data() + got, into.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      return errs::Error::System("read", "ffmpeg", std::error_code(errno, std::generic_category()));
    // A read of 0 bytes means that no writer holds the pipe any more; got tells an end between
    // frames from one inside a frame.
    if (n == 0)
      return errs::Error(errs::Kind::io, got == 0 ? "end of file" : "unexpected end of file");
    got += size_t(n);
  }
  return {};
}

errs::Result<osproc::Fd> StartFrames(osproc::Command& cmd, std::vector<std::string> args,
                                     size_t bytes) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return errs::Error::System("start", "ffmpeg", std::error_code(errno, std::generic_category()));
  osproc::Fd readEnd(ends[0]), writeEnd(ends[1]);
  // Frames of megabytes pass in fewer hand-overs through a larger pipe; a
  // system that refuses keeps its own size.
  (void)::fcntl(ends[0], F_SETPIPE_SZ, int(std::clamp<size_t>(bytes, 64 << 10, 1 << 20)));
  cmd.program = "ffmpeg";
  cmd.args = std::move(args);
  cmd.out = writeEnd.get();
  cmd.err = STDERR_FILENO;
  osproc::KillTree(cmd);
  if (errs::Status st = osproc::Start(cmd); !st) return st.error();
  // The descriptor is closed when writeEnd leaves scope, so cmd must not keep its number; the
  // child's side is then the last writer, and its exit shows as end of file.
  cmd.out = -1;
  return readEnd;
}

int AheadDepth(size_t frameBytes) { return frameBytes > (size_t(128) << 20) ? 1 : 2; }

// Depth 2 gives queued_ 1: the thread goes on after its first frame and waits with two unclaimed.
// Depth must be at least 1, or queued_ wraps to a huge size.
ReadAhead::ReadAhead(int fd, size_t bytes, int depth)
    : fd_(fd), bytes_(bytes), queued_(size_t(depth - 1)), spare_(size_t(depth + 1)) {
  task_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  Quit();
  task_.join();
}

void ReadAhead::Quit() {
  std::lock_guard lock(mu_);
  quit_ = true;
  changed_.notify_all();
}

void ReadAhead::run() {
  for (;;) {
    std::vector<uint8_t> buf;
    {
      std::lock_guard lock(mu_);
      if (!free_.empty()) {
        buf = std::move(free_.front());
        free_.pop_front();
      }
    }
    if (buf.size() != bytes_) buf.resize(bytes_);
    errs::Status st = ReadFrame(fd_, buf);
    std::unique_lock lock(mu_);
    if (!st) {
      aerr_ = st.error();
      closed_ = true;
      changed_.notify_all();
      return;
    }
    // The frame counts as handed over once the queue is back to its size.
    ahead_.push_back(std::move(buf));
    changed_.notify_all();
    changed_.wait(lock, [&] { return ahead_.size() <= queued_ || quit_; });
    if (quit_) {
      closed_ = true;
      changed_.notify_all();
      return;
    }
  }
}

errs::Status ReadAhead::Next(std::vector<uint8_t>& raw) {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [&] { return !ahead_.empty() || closed_; });
  // Queued frames go out before the stored error, which stays in place, so later calls return it
  // again.
  if (ahead_.empty()) {
    if (aerr_) return *aerr_;
    return errs::Error(errs::Kind::io, "end of file");
  }
  std::vector<uint8_t> old = std::exchange(raw, std::move(ahead_.front()));
  ahead_.pop_front();
  if (!old.empty() && free_.size() < spare_) free_.push_back(std::move(old));
  changed_.notify_all();
  return {};
}

}  // namespace tulvo::picture
