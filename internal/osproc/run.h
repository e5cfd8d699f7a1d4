// Running outside programs to their end under a time limit, collecting
// what they print.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errs/error.h"
#include "internal/osproc/command.h"

namespace tulvo::osproc {

// Time limits for callers.
inline constexpr std::chrono::minutes ProbeTime{2};    // ffprobe reads, short FFmpeg reads
inline constexpr std::chrono::minutes DecodeTime{30};  // passes over a whole file
inline constexpr std::chrono::hours EncodeTime{4};     // encodes of a media sequence

// After a child is stopped or has ended, its output pipes get this long to
// close: a grandchild that inherited them cannot hang the call.
inline constexpr std::chrono::seconds pipesCloseWithin{2};
// Elapsed times in messages are rounded to this.
inline constexpr std::chrono::milliseconds saidToNearest{100};

// What a run printed (up to where it was stopped) and how it ended.
struct Ran {
  std::string output;
  errs::Status status;
};

enum class Collect { output, combined };

// Starts cmd with its standard output (and for Collect::combined its
// standard error) going to a pipe, and waits until it ends, stop is asked
// for or limit passes; in the last two cases the command's cancel action
// stops it. A run stopped at its limit fails with "<program> gave no answer
// after <elapsed> and was stopped: context deadline exceeded"; one stopped
// by stop fails with "context canceled". Starts the command; it cannot be
// detached.
Ran Run(std::stop_token stop, std::chrono::nanoseconds limit, Command& cmd, Collect collect);

// Takes what a child prints, a block at a time, as it comes.
using Sink = std::function<void(std::string_view block)>;

// A limit that never passes.
inline constexpr std::chrono::nanoseconds noLimit = std::chrono::nanoseconds::max();

// The reason word of a streamed run stopped for going quiet.
inline constexpr std::string_view quietReason = "quiet";

// What else a streamed run may be given.
struct StreamOptions {
  // Fed to standard input, whose end then closes. It goes through a socket
  // rather than a pipe: a child that stops reading early makes the send
  // fail instead of raising SIGPIPE.
  std::optional<std::string_view> input;
  // A child whose standard output prints nothing for this long is stopped
  // as at its limit, and the run fails with "<program> printed nothing for
  // <quiet> and was stopped", its reason word quietReason.
  std::optional<std::chrono::nanoseconds> quiet;
  // Once the child has ended, whatever else of its process group still runs
  // is killed, before the child is reaped: a program that left its helpers
  // behind takes them with it.
  bool endGroup = false;
  // Standard error joins standard output on its one pipe, in the order the
  // child writes them (when no onErr is given).
  bool joinErr = false;
};

// Runs cmd as Run does, handing its standard output to onOut and, when
// onErr is set, its standard error to onErr, block by block as they come,
// so a long output need not be held whole. The child waits while a sink
// works.
errs::Status Stream(std::stop_token stop, std::chrono::nanoseconds limit, Command& cmd,
                    const Sink& onOut, const Sink& onErr, const StreamOptions& options = {});

// Run of the program with its arguments, collecting its standard output.
Ran Output(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
           std::vector<std::string> args);
// The same, collecting standard output and error together.
Ran CombinedOutput(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
                   std::vector<std::string> args);

// Whether the error is, or wraps, a deadline that passed or a stop that was
// asked for: the program was stopped rather than failing on its own.
bool GaveUp(const errs::Error& err);
inline bool GaveUp(const errs::Status& status) { return !status.ok() && GaveUp(status.error()); }

// A time to the nearest saidToNearest in hours, minutes and seconds, leading
// zero units left out: 2m0s, 45.3s, 1h0m0s.
std::string elapsedText(std::chrono::nanoseconds d);

}  // namespace tulvo::osproc
