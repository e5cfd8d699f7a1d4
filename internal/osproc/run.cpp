/*
 * Runs an outside program to its end while one poll loop on the calling thread moves its input and
 * output and enforces the stop, the limit and the quiet time. The public calls lead to runPiped,
 * which calls Start, loops, and reaps the child with Wait after the loop, so that its pid stays
 * taken until then. A stop begins with the command's cancel action; a kill follows if that fails
 * or the child outlasts pipesCloseWithin. Sinks run inside the loop, so one that blocks also
 * delays these checks.
 */
#include "internal/osproc/run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "internal/osproc/pidfd.h"

namespace tulvo::osproc {
namespace {

using Clock = std::chrono::steady_clock;

enum Ended { live = 0, deadlinePassed, stopAsked, wentQuiet };

// How a run's context ended.
errs::Error contextError(Ended why) {
  return why == deadlinePassed ? errs::Error(errs::Kind::deadline, "context deadline exceeded")
                               : errs::Error(errs::Kind::cancelled, "context canceled");
}

std::string baseName(const std::string& program) {
  size_t slash = program.rfind('/');
  return slash == std::string::npos ? program : program.substr(slash + 1);
}

// Signals through the pidfd, so it cannot hit another process that was given the same pid. It
// reaches the child alone, not its group.
void killChild(Command& cmd) { ::pidfd_send_signal(cmd.pidfd.get(), SIGKILL, nullptr, 0); }

// Whether, and how, the context of a run has ended, or its output went
// quiet.
Ended endedBy(const std::stop_token& stop, Clock::time_point deadline,
              const std::optional<Clock::time_point>& quietAt) {
  // The order decides when several hold at once: a stop wins over the deadline, and the deadline
  // over quiet.
  if (stop.stop_requested()) return stopAsked;
  const Clock::time_point now = Clock::now();
  if (now >= deadline) return deadlinePassed;
  return quietAt && now >= *quietAt ? wentQuiet : live;
}

// from + d, at most the clock's last time.
Clock::time_point after(Clock::time_point from, std::chrono::nanoseconds d) {
  // Compares with the room left instead of adding first, which could overflow: noLimit exceeds
  // that room and gives time_point::max().
  return d >= Clock::time_point::max() - from ? Clock::time_point::max() : from + d;
}

int millisUntil(Clock::time_point t) {
  // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning with 0. The cap, about 12 days,
  // fits an int; a longer wait goes round the loop again.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(t - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
}

}  // namespace

namespace {

errs::Error pipeError(const Command& cmd, std::string op = "run") {
  return errs::Error::System(std::move(op), cmd.program,
                             std::error_code(errno, std::generic_category()));
}

// Runs cmd with its standard output, and its standard error when errTo is
// given (or joined to the output when combined), read through pipes until
// it ends, stop is asked for, limit passes or its output goes quiet.
errs::Status runPiped(std::stop_token stop, std::chrono::nanoseconds limit, Command& cmd,
                      bool combined, const Sink& outTo, const Sink* errTo,
                      const StreamOptions& options) {
  // Taken before the pipes and the start, so their time counts towards the limit.
  const Clock::time_point deadline = after(Clock::now(), limit);
  if (cmd.settings.detached)
    return errs::Error("run " + cmd.program + ": a detached command cannot be waited for");
  if (stop.stop_requested()) return contextError(stopAsked);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return pipeError(cmd);
  Fd readOut(ends[0]), writeOut(ends[1]);
  Fd readErr, writeErr;
  if (errTo) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return pipeError(cmd);
    readErr.reset(ends[0]);
    writeErr.reset(ends[1]);
  }
  Fd sendIn, readIn;
  if (options.input) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return pipeError(cmd, "connect the input of");
    sendIn.reset(ends[0]);
    readIn.reset(ends[1]);
    ::shutdown(readIn.get(), SHUT_WR);
  }
  // Declared before onStop, so the callback is gone before this descriptor closes.
  Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return pipeError(cmd);

  if (readIn) cmd.in = readIn.get();
  cmd.out = writeOut.get();
  if (combined) cmd.err = writeOut.get();
  if (errTo) cmd.err = writeErr.get();
  const Clock::time_point start = Clock::now();
  errs::Status started = Start(cmd);
  // The child has its own copies by now. A write end kept open here would keep the reads from ever
  // seeing the end of the output.
  writeOut.reset();
  writeErr.reset();
  readIn.reset();
  if (options.input) cmd.in = -1;
  cmd.out = -1;
  if (combined || errTo) cmd.err = -1;
  if (!started) return started;
  // A view of the caller's text, which must stay valid until the call returns. Empty input closes
  // at once, giving the child end of file.
  std::string_view toSend = options.input.value_or("");
  if (toSend.empty()) sendIn.reset();

  // May run on the thread that asks for the stop, so it merely wakes poll and leaves the stopping
  // to the loop.
  std::stop_callback onStop(stop, [&] {
    uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  });

  Ended ended = live;
  bool exited = false, forced = false;
  // pipesBy is set by the stop or the child's end, whichever comes first, and then kept: a child
  // stopped at 10 s that ends at 11 s has its pipes read until 12 s at most.
  std::optional<Clock::time_point> pipesBy, quietAt;
  if (options.quiet) quietAt = after(Clock::now(), *options.quiet);
  char buf[65536];
  auto drain = [&](Fd& from, const Sink& to) {
    ssize_t got = ::read(from.get(), buf, sizeof buf);
    if (got > 0)
      to(std::string_view(buf, static_cast<size_t>(got)));
    else if (got == 0 || (errno != EINTR && errno != EAGAIN))
      from.reset();
    return got > 0;
  };
  while (!(exited && ((!readOut && !readErr) || Clock::now() >= *pipesBy))) {
    pollfd fds[5];
    nfds_t n = 0;
    int outAt = -1, errAt = -1, inAt = -1, exitAt = -1, wakeAt = -1;
    if (readOut) fds[outAt = n++] = {readOut.get(), POLLIN, 0};
    if (readErr) fds[errAt = n++] = {readErr.get(), POLLIN, 0};
    if (sendIn && !exited) fds[inAt = n++] = {sendIn.get(), POLLOUT, 0};
    if (!exited) fds[exitAt = n++] = {cmd.pidfd.get(), POLLIN, 0};
    // The eventfd is never read and stays readable, so it is left out once the run is ending;
    // otherwise poll would return at once and the loop would spin.
    if (ended == live && !exited) fds[wakeAt = n++] = {wake.get(), POLLIN, 0};
    // Woken for the deadline or the quiet time, the end of the wait for the
    // pipes, or (once the child was forced) only by the child's end.
    std::optional<Clock::time_point> until;
    if (exited)
      until = pipesBy;
    else if (ended == live)
      until = quietAt ? std::min(deadline, *quietAt) : deadline;
    else if (!forced)
      until = pipesBy;
    if (::poll(fds, n, until ? millisUntil(*until) : -1) < 0) {
      if (errno == EINTR) continue;
      // Only a broken call gets here: stop the child rather than spin.
      killChild(cmd);
      exited = true;
      break;
    }
    // Bytes on standard output renew the quiet time, those on standard error do not. The clock is
    // read after the sink returns, so the sink's own time is not held against the child.
    if (outAt >= 0 && fds[outAt].revents != 0 && drain(readOut, outTo) && quietAt)
      quietAt = after(Clock::now(), *options.quiet);
    if (errAt >= 0 && fds[errAt].revents != 0) drain(readErr, *errTo);
    if (inAt >= 0 && fds[inAt].revents != 0) {
      ssize_t sent =
          ::send(sendIn.get(), toSend.data(), toSend.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) toSend.remove_prefix(static_cast<size_t>(sent));
      // All sent, or the child stopped reading: its end of the input.
      if (toSend.empty() || (sent < 0 && errno != EINTR && errno != EAGAIN)) sendIn.reset();
    }
    if (exitAt >= 0 && fds[exitAt].revents != 0) {
      exited = true;
      // Not yet reaped, the child still holds its group's id.
      if (options.endGroup) ::killpg(cmd.pid, SIGKILL);
      if (!pipesBy) pipesBy = Clock::now() + pipesCloseWithin;
    }
    // Skipped when the child ended in this same turn, as there is nothing left to cancel.
    if (ended == live && !exited) {
      ended = endedBy(stop, deadline, quietAt);
      if (ended != live) {
        if (!cmd.cancel || !cmd.cancel(cmd).ok()) killChild(cmd);
        pipesBy = Clock::now() + pipesCloseWithin;
      }
    }
    // A cancel action that did not end the child within the wait for the
    // pipes: end it here.
    if (ended != live && !exited && !forced && Clock::now() >= *pipesBy) {
      killChild(cmd);
      forced = true;
    }
  }
  errs::Status status = Wait(cmd);
  const auto elapsed = Clock::now() - start;
  // Exit code 0 counts as success even when the run was being stopped, as with a program that ends
  // normally on its cancel action.
  if (status.ok()) return status;
  // A failure as the context ended counts as stopped, as in the loop.
  if (ended == live) ended = endedBy(stop, deadline, quietAt);
  switch (ended) {
    case live:
      return status;
    case wentQuiet:
      // Kind io rather than deadline, so GaveUp is false for it.
      return errs::WithReason(
          errs::Error(errs::Kind::io,
                      fmt::format("{} printed nothing for {} and was stopped",
                                  baseName(cmd.program), elapsedText(*options.quiet))),
          std::string(quietReason));
    case deadlinePassed:
      // The measured time, not the limit: a child that ends 1.5 s after its 10 s limit is reported
      // with 11.5s.
      return errs::Error(fmt::format("{} gave no answer after {} and was stopped",
                                     baseName(cmd.program), elapsedText(elapsed)),
                         "", contextError(deadlinePassed));
    case stopAsked:
      break;
  }
  return contextError(stopAsked);
}

}  // namespace

Ran Run(std::stop_token stop, std::chrono::nanoseconds limit, Command& cmd, Collect collect) {
  Ran ran;
  ran.status = runPiped(std::move(stop), limit, cmd, collect == Collect::combined,
                        [&](std::string_view block) { ran.output.append(block); }, nullptr, {});
  return ran;
}

errs::Status Stream(std::stop_token stop, std::chrono::nanoseconds limit, Command& cmd,
                    const Sink& onOut, const Sink& onErr, const StreamOptions& options) {
  // onErr wins over joinErr. With neither, cmd.err stays as the caller set it.
  return runPiped(std::move(stop), limit, cmd, options.joinErr && !onErr, onOut,
                  onErr ? &onErr : nullptr, options);
}

Ran Output(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
           std::vector<std::string> args) {
  Command cmd{.program = std::move(program), .args = std::move(args)};
  return Run(std::move(stop), limit, cmd, Collect::output);
}

Ran CombinedOutput(std::stop_token stop, std::chrono::nanoseconds limit, std::string program,
                   std::vector<std::string> args) {
  Command cmd{.program = std::move(program), .args = std::move(args)};
  return Run(std::move(stop), limit, cmd, Collect::combined);
}

bool GaveUp(const errs::Error& err) {
  return err.kind() == errs::Kind::deadline || err.kind() == errs::Kind::cancelled;
}

std::string elapsedText(std::chrono::nanoseconds d) {
  static_assert(saidToNearest == std::chrono::milliseconds(100), "the units below count tenths");
  const int64_t step = std::chrono::nanoseconds(saidToNearest).count();
  // Rounds before splitting, so that the carry reaches the minutes: 59960 ms gives 600 tenths,
  // printed as 1m0s and not as 60s.
  const int64_t tenths = (std::max<int64_t>(d.count(), 0) + step / 2) / step;
  const int64_t hours = tenths / 36000, minutes = tenths / 600 % 60, secs = tenths % 600;
  std::string out;
  if (hours > 0) out += fmt::format("{}h", hours);
  if (hours > 0 || minutes > 0) out += fmt::format("{}m", minutes);
  out += fmt::format("{}", secs / 10);
  if (secs % 10 != 0) out += fmt::format(".{}", secs % 10);
  return out + "s";
}

}  // namespace tulvo::osproc
