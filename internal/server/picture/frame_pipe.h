// FFmpeg encoding the compositor's frames as they are drawn: raw RGB
// frames go to its standard input, what it reports is kept for the error.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"

namespace tulvo::picture {

// How a picture of W × H rgb24 frames is encoded to H.264.
struct Encode {
  int W = 0, H = 0;
  double FPS = 25;
  int CRF = 20;
  int GOP = 1;       // frames between key frames
  bool NoB = false;  // no B-frames
  std::string Out;   // the file written, absolute
};

// FFmpeg's arguments for the encode.
std::vector<std::string> EncodeArgs(const Encode& e);

// A stop that comes with the caller's, or when the time has passed.
class Limit {
 public:
  Limit(std::stop_token parent, std::chrono::nanoseconds within);
  ~Limit();
  Limit(const Limit&) = delete;
  Limit& operator=(const Limit&) = delete;
  std::stop_token Token() const { return stop_.get_token(); }
  bool Passed() const;

 private:
  std::stop_source stop_;
  std::optional<std::stop_callback<std::function<void()>>> parent_;
  mutable std::mutex mu_;
  std::condition_variable_any cv_;
  bool passed_ = false;
  std::chrono::nanoseconds within_;
  std::jthread timer_;
};

class FramePipe {
 public:
  // Starts "ffmpeg" with the arguments; stop kills it.
  static errs::Result<std::unique_ptr<FramePipe>> Start(std::stop_token stop,
                                                        std::vector<std::string> args);
  FramePipe(const FramePipe&) = delete;
  FramePipe& operator=(const FramePipe&) = delete;
  // Kills FFmpeg when it was not finished.
  ~FramePipe();

  errs::Status Write(std::span<const uint8_t> frame);
  // Closes the input and waits: FFmpeg's failure is "<how it ended>: <the
  // end of its report>".
  errs::Status Finish();
  // Closes the input and waits: how FFmpeg ended, its report left to
  // Report.
  errs::Status Close();
  // What FFmpeg printed on its standard error (the last 64 KiB of a long
  // report).
  std::string Report();

 private:
  FramePipe() = default;

  osproc::Command cmd_;
  osproc::Fd in_;
  std::mutex mu_;
  std::string report_;
  std::jthread reader_;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
  bool done_ = false;
};

// The report trimmed, and when longer than 300 bytes "…" and its last 300
// from a whole character on.
std::string ReportTail(const std::string& report);

// The frame FFmpeg is given for a premultiplied RGB canvas with its
// coverage: the colour unpremultiplied in the top half, the coverage as
// grey in the bottom half; out holds 6 × W × H bytes.
void PlateFrame(std::span<const float> canvas, std::span<const float> alpha, int w, int h,
                std::span<uint8_t> out);

}  // namespace tulvo::picture
