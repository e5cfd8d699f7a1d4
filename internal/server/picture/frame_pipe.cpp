/*
 * Streams raw RGB frames into an FFmpeg process and gathers what it prints as errors. Start
 * launches it with a socket as input and a thread that drains its messages into a report guarded
 * by a mutex; Write then sends the frames. Close or Finish ends the input, waits for the process
 * and lets the report complete, while destroying an unfinished pipe kills the process instead.
 * Limit joins a caller's stop with a deadline, EncodeArgs builds a command line for such a stream,
 * and PlateFrame packs colour and alpha into one frame.
 */
#include "internal/server/picture/frame_pipe.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "internal/project/ff_stream.h"
#include "internal/project/rates.h"
#include "internal/text/parallel.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::picture {

namespace {

constexpr size_t reportTail = 300;

// Reads errno, so it must be called straight after the failing call.
errs::Error sysErr(std::string_view op) {
  return errs::Error::System(std::string(op), "ffmpeg",
                             std::error_code(errno, std::generic_category()));
}

// Adding a half rounds to nearest, so 0.5 gives 128. The clamp comes before the cast because
// converting a float out of range is undefined.
uint8_t byteOf(float v) { return uint8_t(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); }

}  // namespace

std::string ReportTail(const std::string& report) {
  std::string t = textfmt::TrimSpace(report);
  if (t.size() <= reportTail) return t;
  // The cut may fall inside a UTF-8 character, so its leftover continuation bytes are skipped and
  // the tail starts on a whole one.
  size_t from = t.size() - reportTail;
  while (from < t.size() && (static_cast<unsigned char>(t[from]) & 0xC0) == 0x80) ++from;
  return "…" + t.substr(from);
}

// Raw video has no header, so W and H must match the bytes sent: W * H * 3 for each frame. A wrong
// size would shift every later frame.
std::vector<std::string> EncodeArgs(const Encode& e) {
  std::vector<std::string> a = {"-v",
                                "error",
                                "-y",
                                "-nostdin",
                                "-f",
                                "rawvideo",
                                "-pix_fmt",
                                "rgb24",
                                "-s",
                                fmt::format("{}x{}", e.W, e.H),
                                "-r",
                                project::RateArg(e.FPS),
                                "-i",
                                "pipe:0",
                                "-vf",
                                "scale=out_color_matrix=bt709:in_range=pc:out_range=tv,format="
                                "yuv420p,setparams=color_primaries=bt709:color_trc=bt709:"
                                "colorspace=bt709",
                                "-c:v",
                                "libx264",
                                "-preset",
                                "veryfast",
                                "-crf",
                                std::to_string(e.CRF),
                                "-g",
                                std::to_string(std::max(1, e.GOP))};
  if (e.NoB) a.insert(a.end(), {"-bf", "0"});
  // These options label the stream as BT.709; the scale filter above does the conversion. The
  // faststart flag moves the index to the front of the file once encoding ends.
  a.insert(a.end(), {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709",
                     "-movflags", "+faststart", project::FileArg(e.Out)});
  return a;
}

Limit::Limit(std::stop_token parent, std::chrono::nanoseconds within) : within_(within) {
  // If the parent has already stopped, the callback runs right here and stop_ is requested before
  // the timer starts.
  parent_.emplace(std::move(parent), std::function<void()>([this] { stop_.request_stop(); }));
  const auto by = std::chrono::steady_clock::now() + within_;
  timer_ = std::jthread([this, by](std::stop_token done) {
    std::unique_lock lock(mu_);
    // The predicate is never true, so the wait ends at the deadline or when the destructor stops
    // the timer; the second test tells the two apart.
    if (cv_.wait_until(lock, done, by, [] { return false; }) || done.stop_requested()) return;
    // Set before the stop, so whoever the stop wakes already sees Passed() as true. The lock is
    // released first because request_stop runs callbacks on this thread, and one that calls
    // Passed() would deadlock.
    passed_ = true;
    lock.unlock();
    stop_.request_stop();
  });
}

Limit::~Limit() {
  timer_.request_stop();
  timer_.join();
  // Waits for a callback still running on another thread, so it cannot touch stop_ after that is
  // gone.
  parent_.reset();
}

bool Limit::Passed() const {
  std::lock_guard lock(mu_);
  return passed_;
}

errs::Result<std::unique_ptr<FramePipe>> FramePipe::Start(std::stop_token stop,
                                                          std::vector<std::string> args) {
  std::unique_ptr<FramePipe> p(new FramePipe());
  int in[2];
  // A socket rather than a pipe: FFmpeg ending early makes a write fail
  // instead of raising SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return sysErr("start");
  p->in_.reset(in[0]);
  osproc::Fd childIn(in[1]);
  int err[2];
  if (::pipe2(err, O_CLOEXEC) != 0) return sysErr("start");
  osproc::Fd errRead(err[0]), errWrite(err[1]);
  p->cmd_.program = "ffmpeg";
  p->cmd_.args = std::move(args);
  p->cmd_.in = childIn.get();
  p->cmd_.err = errWrite.get();
  osproc::KillTree(p->cmd_);
  if (errs::Status st = osproc::Start(p->cmd_); !st) return st.error();
  // The parent's copies of the child's ends must go. Otherwise the reader would never see the end
  // of the messages, and a write would not fail once FFmpeg has exited.
  childIn.reset();
  errWrite.reset();
  p->cmd_.in = p->cmd_.err = -1;
  FramePipe* self = p.get();
  // Draining all the time keeps FFmpeg from blocking on a full message pipe. The raw pointer holds
  // because the object stays on the heap and joins this thread before it dies.
  p->reader_ = std::jthread([self, fd = std::move(errRead)] {
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      std::lock_guard lock(self->mu_);
      project::KeepReport(self->report_, std::string_view(buf, size_t(n)));
    }
  });
  // Registered last, when there is a process to cancel; a token that is already stopped cancels it
  // at once.
  p->onStop_.emplace(std::move(stop),
                     std::function<void()>([self] { (void)self->cmd_.cancel(self->cmd_); }));
  return p;
}

FramePipe::~FramePipe() {
  // Removed first, so a late stop cannot cancel while the process is being taken down.
  onStop_.reset();
  if (!done_ && cmd_.pid > 0) {
    (void)cmd_.cancel(cmd_);
    in_.reset();
    (void)osproc::Wait(cmd_);
  }
  if (reader_.joinable()) reader_.join();
}

errs::Status FramePipe::Write(std::span<const uint8_t> frame) {
  size_t sent = 0;
  // A send may take only part of a frame, and it blocks while the socket is full, which holds the
  // caller to FFmpeg's pace.
  while (sent < frame.size()) {
    ssize_t n = ::send(in_.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return sysErr("write");
    sent += size_t(n);
  }
  return {};
}

errs::Status FramePipe::Close() {
  // The end of input tells FFmpeg to finish the file, so this must precede the wait. The stop
  // callback stays in place until the wait is over, so a stop can still end a slow finish.
  in_.reset();
  errs::Status st = osproc::Wait(cmd_);
  onStop_.reset();
  done_ = true;
  if (reader_.joinable()) reader_.join();
  return st;
}

std::string FramePipe::Report() {
  std::lock_guard lock(mu_);
  return report_;
}

errs::Status FramePipe::Finish() {
  errs::Status st = Close();
  if (st) return {};
  const std::string tail = ReportTail(Report());
  if (tail.empty()) return st;
  // The kind is carried over, so callers can still tell failures apart by it.
  return errs::Error(st.error().kind(), fmt::format("{}: {}", st.error().message(), tail));
}

// The output is twice as high as the canvas, colour above and alpha as grey below, and needs w * h
// * 6 bytes. The canvas holds colour already multiplied by alpha, so it is divided out: 0.25 at
// alpha 0.5 becomes 128 above and 128 below. An empty alpha means opaque.
void PlateFrame(std::span<const float> canvas, std::span<const float> alpha, int w, int h,
                std::span<uint8_t> out) {
  const size_t n = size_t(w) * size_t(h);
  // Each pixel writes only its own bytes in both halves, so the ranges need no lock.
  text::Parallel(int(n), [&](int lo, int hi) {
    for (int i = lo; i < hi; ++i) {
      const size_t p = size_t(i);
      const float a = alpha.empty() ? 1.0f : alpha[p];
      for (int k = 0; k < 3; ++k) {
        const float c = canvas[p * 3 + size_t(k)];
        out[p * 3 + size_t(k)] = a > 0 ? byteOf(c / a) : 0;
        out[(n + p) * 3 + size_t(k)] = byteOf(a);
      }
    }
  });
}

}  // namespace tulvo::picture
