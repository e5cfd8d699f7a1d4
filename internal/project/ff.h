// Running FFmpeg: plainly, or watched with progress and a stall guard. The
// arguments go to the program as they are, never through a shell.
#pragma once

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"

namespace tulvo::project {

// How long a watched run may print no progress before it is stopped.
inline constexpr std::chrono::seconds stallTime{120};

// Runs "ffmpeg -v error -y -nostdin <args>" from the backend's search path
// until it ends or stop is asked for (which kills it). A failure reads
// "<how it ended>: <the last 300 bytes of what FFmpeg reported>".
errs::Status FF(std::stop_token stop, std::vector<std::string> args);

// As FF, with "-nostats -progress pipe:1" added: any progress output
// restarts the stall clock, and each out_time_us reports the share of
// expectedSeconds done (at most 1) to progress. A run that prints nothing
// for stall is killed and fails with the stall error, "the file stopped
// coming in for 2m0s" (Stalled tells it).
errs::Status FFWatch(std::stop_token stop, std::function<void(double)> progress,
                     std::vector<std::string> args, double expectedSeconds,
                     std::chrono::nanoseconds stall = stallTime);

// As FF, for a run whose standard output carries raw frames of frameBytes
// each (its last output "pipe:1"): each whole frame goes to onFrame. A run
// whose output stops for stall fails as a watched run does.
errs::Status FFFrames(std::stop_token stop, std::vector<std::string> args, size_t frameBytes,
                      const std::function<void(std::string_view frame)>& onFrame,
                      std::chrono::nanoseconds stall = stallTime);

// What a run fed from memory reported on its standard error, and how it
// ended.
struct Fed {
  std::string report;
  errs::Status status;
};

// Runs "ffmpeg -v error -y <args>" with input on its standard input (FFmpeg
// may stop reading early) until it ends or stop is asked for. A failure's
// status reads as FF's.
Fed FFFed(std::stop_token stop, std::vector<std::string> args, std::string_view input);
// As FFFed, with the open file in as its standard input (read from where
// the file stands); the caller keeps and closes it.
Fed FFFedFrom(std::stop_token stop, std::vector<std::string> args, int in);

// Whether the error is, or wraps, a watched run's stall: its reason word is
// "stalled".
bool Stalled(const errs::Error& err);

}  // namespace tulvo::project
