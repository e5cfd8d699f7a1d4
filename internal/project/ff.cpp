#include "internal/project/ff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "internal/osproc/command.h"
#include "internal/osproc/fd.h"
#include "internal/osproc/pidfd.h"
#include "internal/osproc/run.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::project {

namespace {

using Clock = std::chrono::steady_clock;

// How much of FFmpeg's report an error carries.
constexpr size_t reportTail = 300;
// What is kept of standard error while it runs: enough for the tail once
// trailing white space is trimmed.
constexpr size_t keptReport = 64 * 1024;
// Longer progress lines are cut to this.
constexpr size_t longestLine = 64 * 1024;

constexpr std::string_view stalledReason = "stalled";

errs::Error systemError(std::string op, int e) {
  return errs::Error::System(std::move(op), "ffmpeg", std::error_code(e, std::generic_category()));
}

// The report trimmed of white space and cut to its last reportTail bytes,
// starting on a whole character.
std::string tailOf(const std::string& report) {
  std::string trimmed = textfmt::TrimSpace(report);
  if (trimmed.size() <= reportTail) return trimmed;
  size_t from = trimmed.size() - reportTail;
  while (from < trimmed.size() && (static_cast<unsigned char>(trimmed[from]) & 0xC0) == 0x80)
    ++from;
  return trimmed.substr(from);
}

// "<how it ended>: <report>", keeping the ending's kind.
errs::Error failure(const errs::Error& ended, const std::string& report) {
  std::string tail = tailOf(report);
  if (tail.empty()) return ended;
  return errs::Error(ended.kind(), ended.message() + ": " + tail);
}

// The share done that a progress line tells, if it tells one.
std::optional<double> progressOf(std::string_view line, double expectedSeconds) {
  constexpr std::string_view key = "out_time_us=";
  if (!line.starts_with(key) || expectedSeconds <= 0) return std::nullopt;
  line.remove_prefix(key.size());
  double us = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), us);
  if (ec != std::errc() || end != line.data() + line.size() || !(us > 0)) return std::nullopt;
  return std::min(us / 1e6 / expectedSeconds, 1.0);
}

struct Watch {
  std::function<void(std::string_view)> line;  // empty: standard output is not read
  std::optional<std::chrono::nanoseconds> stall;
  std::optional<std::string_view> input;  // fed to standard input
};

// Runs ffmpeg with args until it ends, stop is asked for or (when watched)
// it stalls, collecting its standard error into *report.
errs::Status runFFmpeg(std::stop_token stop, std::vector<std::string> args, const Watch& watch,
                       std::string* report) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return systemError("run", errno);
  osproc::Fd errRead(ends[0]), errWrite(ends[1]);
  osproc::Fd outRead, outWrite;
  if (watch.line) {
    if (::pipe2(ends, O_CLOEXEC) != 0) return systemError("connect the progress of", errno);
    outRead.reset(ends[0]);
    outWrite.reset(ends[1]);
  }
  // The input goes through a socket rather than a pipe: a send to a child
  // that stopped reading fails instead of raising SIGPIPE.
  osproc::Fd inWrite, inRead;
  if (watch.input) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
      return systemError("connect the input of", errno);
    inWrite.reset(ends[0]);
    inRead.reset(ends[1]);
    ::shutdown(inRead.get(), SHUT_WR);
  }
  osproc::Fd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return systemError("run", errno);

  osproc::Command cmd{.program = "ffmpeg", .args = std::move(args)};
  cmd.in = inRead ? inRead.get() : -1;
  cmd.out = outWrite ? outWrite.get() : -1;
  cmd.err = errWrite.get();
  osproc::KillTree(cmd);
  errs::Status started = osproc::Start(cmd);
  errWrite.reset();
  outWrite.reset();
  inRead.reset();
  if (!started) return started;
  std::string_view toSend = watch.input.value_or("");
  if (inWrite && toSend.empty()) inWrite.reset();

  std::stop_callback onStop(stop, [&] {
    uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
  });

  std::string pending;
  bool exited = false, killed = false, forced = false, stalled = false, stopped = false;
  std::optional<Clock::time_point> stallAt, pipesBy;
  if (watch.stall) stallAt = Clock::now() + *watch.stall;
  auto kill = [&] {
    killed = true;
    if (!cmd.cancel || !cmd.cancel(cmd).ok())
      ::pidfd_send_signal(cmd.pidfd.get(), SIGKILL, nullptr, 0);
    pipesBy = Clock::now() + osproc::pipesCloseWithin;
  };
  auto lines = [&](bool last) {
    size_t from = 0;
    for (size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1) {
      if (watch.stall) stallAt = Clock::now() + *watch.stall;
      watch.line(std::string_view(pending).substr(from, std::min(nl - from, longestLine)));
    }
    pending.erase(0, from);
    if (last && !pending.empty()) watch.line(std::string_view(pending).substr(0, longestLine));
    if (last) pending.clear();
  };

  char buf[65536];
  while ((errRead || outRead || !exited) && !(pipesBy && exited && Clock::now() >= *pipesBy)) {
    pollfd fds[5];
    nfds_t n = 0;
    int errAt = -1, outAt = -1, inAt = -1, exitAt = -1, wakeAt = -1;
    if (errRead) fds[errAt = n++] = {errRead.get(), POLLIN, 0};
    if (inWrite && !exited) fds[inAt = n++] = {inWrite.get(), POLLOUT, 0};
    if (outRead) fds[outAt = n++] = {outRead.get(), POLLIN, 0};
    if (!exited) fds[exitAt = n++] = {cmd.pidfd.get(), POLLIN, 0};
    if (!killed && !exited) fds[wakeAt = n++] = {wake.get(), POLLIN, 0};
    // Woken for a stall, the end of the wait for the pipes, or (once the
    // child was forced) only by the child's end.
    std::optional<Clock::time_point> until;
    if (exited)
      until = pipesBy;
    else if (!killed)
      until = stallAt;
    else if (!forced)
      until = pipesBy;
    int timeout = -1;
    if (until) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<int64_t>(left, 0, 1 << 30));
    }
    if (::poll(fds, n, timeout) < 0) {
      if (errno == EINTR) continue;
      if (!exited) kill();
      break;
    }
    auto drain = [&](int at, osproc::Fd& fd, auto&& take) {
      if (at < 0 || fds[at].revents == 0) return;
      ssize_t got = ::read(fd.get(), buf, sizeof buf);
      if (got > 0)
        take(std::string_view(buf, static_cast<size_t>(got)));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        fd.reset();
    };
    drain(errAt, errRead, [&](std::string_view got) {
      report->append(got);
      if (report->size() > 2 * keptReport) report->erase(0, report->size() - keptReport);
    });
    if (inAt >= 0 && fds[inAt].revents != 0) {
      ssize_t sent =
          ::send(inWrite.get(), toSend.data(), toSend.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) toSend.remove_prefix(static_cast<size_t>(sent));
      // All sent, or the child stopped reading: its end of the input.
      if (toSend.empty() || (sent < 0 && errno != EINTR && errno != EAGAIN)) inWrite.reset();
    }
    drain(outAt, outRead, [&](std::string_view got) {
      pending.append(got);
      lines(false);
      if (pending.size() > longestLine) pending.erase(longestLine);
    });
    if (exitAt >= 0 && fds[exitAt].revents != 0) {
      exited = true;
      if (!pipesBy) pipesBy = Clock::now() + osproc::pipesCloseWithin;
    }
    if (!killed && !exited) {
      if (stop.stop_requested()) {
        stopped = true;
        kill();
      } else if (stallAt && Clock::now() >= *stallAt) {
        stalled = true;
        kill();
      }
    }
    // A cancel action that did not end the child within the wait for the
    // pipes: end it here.
    if (killed && !exited && !forced && Clock::now() >= *pipesBy) {
      ::pidfd_send_signal(cmd.pidfd.get(), SIGKILL, nullptr, 0);
      forced = true;
    }
  }
  if (watch.line) lines(true);
  errs::Status status = osproc::Wait(cmd);
  if (status.ok()) return status;
  if (stalled)
    return errs::WithReason(errs::Error(errs::Kind::io, "the file stopped coming in for " +
                                                            osproc::elapsedText(*watch.stall)),
                            std::string(stalledReason));
  if (stopped || stop.stop_requested())
    return failure(errs::Error(errs::Kind::cancelled, "context canceled"), *report);
  return failure(status.error(), *report);
}

std::vector<std::string> withLead(std::initializer_list<std::string> lead,
                                  std::vector<std::string> args) {
  std::vector<std::string> all(lead);
  all.insert(all.end(), std::make_move_iterator(args.begin()), std::make_move_iterator(args.end()));
  return all;
}

}  // namespace

errs::Status FF(std::stop_token stop, std::vector<std::string> args) {
  std::string report;
  return runFFmpeg(std::move(stop), withLead({"-v", "error", "-y", "-nostdin"}, std::move(args)),
                   {}, &report);
}

Fed FFFed(std::stop_token stop, std::vector<std::string> args, std::string_view input) {
  Fed fed;
  fed.status = runFFmpeg(std::move(stop), withLead({"-v", "error", "-y"}, std::move(args)),
                         {.input = input}, &fed.report);
  return fed;
}

errs::Status FFWatch(std::stop_token stop, std::function<void(double)> progress,
                     std::vector<std::string> args, double expectedSeconds,
                     std::chrono::nanoseconds stall) {
  Watch watch{.line =
                  [&](std::string_view line) {
                    if (auto share = progressOf(line, expectedSeconds); share && progress)
                      progress(*share);
                  },
              .stall = stall};
  std::string report;
  return runFFmpeg(std::move(stop),
                   withLead({"-v", "error", "-y", "-nostdin", "-nostats", "-progress", "pipe:1"},
                            std::move(args)),
                   watch, &report);
}

bool Stalled(const errs::Error& err) { return err.reason() == stalledReason; }

}  // namespace tulvo::project
