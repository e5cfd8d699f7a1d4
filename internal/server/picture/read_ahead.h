// Raw frames of one size read from a pipe ahead of their use, on a task of
// their own, into buffers that are handed back and reused.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"

namespace tulvo::picture {

// Reads exactly one frame from fd: "end of file" when the stream ended
// before it, "unexpected end of file" when it ended inside it.
errs::Status ReadFrame(int fd, std::span<uint8_t> into);

// Starts FFmpeg with args writing frames of `bytes` into a pipe, killed
// with its children on cancel: the pipe's read end.
errs::Result<osproc::Fd> StartFrames(osproc::Command& cmd, std::vector<std::string> args,
                                     size_t bytes);

// How many frames are read ahead: 2, or 1 for a frame above 128 MiB.
int AheadDepth(size_t frameBytes);

class ReadAhead {
 public:
  // Starts reading frames of `bytes` from fd, depth of them ahead of the
  // one in use. fd stays the caller's and must outlive the task.
  ReadAhead(int fd, size_t bytes, int depth);
  // Quits and waits for the task: its writer must have ended (or keep
  // writing) so that a read under way returns.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Swaps the next frame into raw, keeping raw's old buffer for reuse. Once
  // the frames read are used up, the error that ended the reading.
  errs::Status Next(std::vector<uint8_t>& raw);
  // Tells the task to end at its next hand-over.
  void Quit();

 private:
  void run();

  const int fd_;
  const size_t bytes_;
  const size_t queued_;  // frames waiting in ahead_ beside the one handed over
  const size_t spare_;   // buffers free_ keeps
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> ahead_;
  std::deque<std::vector<uint8_t>> free_;
  bool quit_ = false;
  bool closed_ = false;
  std::optional<errs::Error> aerr_;
  std::thread task_;
};

}  // namespace tulvo::picture
