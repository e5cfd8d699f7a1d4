#include "internal/plughost/process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "internal/osproc/pidfd.h"
#include "internal/osproc/run.h"

namespace tulvo::plughost {
namespace {

using Clock = std::chrono::steady_clock;

errs::Error sysError(std::string op, std::string path, int e) {
  return errs::Error::System(std::move(op), std::move(path),
                             std::error_code(e, std::generic_category()));
}

// The one thread helpers are started on: it never ends, so the children
// it starts live until they are closed or the backend exits.
class Starter {
 public:
  static Starter& The() {
    // Never destroyed: the thread must outlive every static.
    static Starter* starter = new Starter;
    return *starter;
  }

  errs::Status Run(std::function<errs::Status()> job) {
    std::packaged_task<errs::Status()> task(std::move(job));
    std::future<errs::Status> done = task.get_future();
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(task));
    }
    ready_.notify_one();
    return done.get();
  }

 private:
  Starter() {
    std::thread([this] {
      while (true) {
        std::unique_lock lock(mu_);
        ready_.wait(lock, [this] { return !jobs_.empty(); });
        std::packaged_task<errs::Status()> task = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        task();
      }
    }).detach();
  }

  std::mutex mu_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<errs::Status()>> jobs_;
};

// Milliseconds left until the deadline, rounded up, for poll.
int msLeft(const Deadline& deadline) {
  const auto left = deadline.at - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return ms > 1'000'000'000 ? 1'000'000'000 : int(ms);
}

enum class Ready { yes, late, ended, given };

// Waits until fd is ready for events, the deadline passes, or the process
// behind pidfd ends: a plug-in's child may hold the pipe open long after the
// helper died, so the pipe alone would not tell.
errs::Result<Ready> ready(int fd, short events, const Deadline& deadline, int pidfd,
                          const std::stop_token& stop = {}) {
  while (true) {
    if (stop.stop_requested()) return Ready::given;
    pollfd p[2] = {{.fd = fd, .events = events, .revents = 0},
                   {.fd = pidfd, .events = POLLIN, .revents = 0}};
    // A stop is looked for every 100 ms.
    const int wait = stop.stop_possible() ? std::min(msLeft(deadline), 100) : msLeft(deadline);
    const int n = ::poll(p, pidfd >= 0 ? 2 : 1, wait);
    if (n > 0) return p[0].revents ? Ready::yes : Ready::ended;
    if (n == 0) {
      if (Clock::now() >= deadline.at) return Ready::late;
      continue;
    }
    if (errno != EINTR) return sysError("poll", "", errno);
  }
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end
// the backend: the signal is held back on this thread and a pending one
// taken away, so the write fails with EPIPE instead.
class HoldPipeSignal {
 public:
  HoldPipeSignal() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~HoldPipeSignal() {
    if (broke && !wasPending_) {
      const timespec none{};
      ::sigtimedwait(&pipe_, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  bool broke = false;

 private:
  sigset_t pipe_, old_;
  bool wasPending_ = false;
};

}  // namespace

errs::Result<std::unique_ptr<Process>> Process::Start(std::string program) {
  std::unique_ptr<Process> p(new Process());
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return sysError("start", program, errno);
  p->in_.reset(in[1]);
  osproc::Fd childIn(in[0]);
  if (::pipe2(out, O_CLOEXEC) != 0) return sysError("start", program, errno);
  p->out_.reset(out[0]);
  osproc::Fd childOut(out[1]);
  // Writes wait in poll under the deadline instead of in write.
  if (::fcntl(p->in_.get(), F_SETFL, O_NONBLOCK) != 0) return sysError("start", program, errno);

  p->cmd_.program = std::move(program);
  p->cmd_.in = childIn.get();
  p->cmd_.out = childOut.get();
  p->cmd_.err = STDERR_FILENO;
  errs::Status started = Starter::The().Run([&] { return osproc::Start(p->cmd_); });
  p->cmd_.in = p->cmd_.out = p->cmd_.err = -1;
  if (!started) {
    p->ended_ = true;
    return started.error();
  }
  return p;
}

Process::~Process() { Close(); }

void Process::Close() {
  in_.reset();
  stop();
  out_.reset();
}

void Process::stop() {
  if (ended_) return;
  ended_ = true;
  if (!cmd_.pidfd) return;
  // The whole group, so that what a plug-in started ends with the helper;
  // the helper is not yet reaped, so the group's id is still its own.
  if (cmd_.pid > 0) ::killpg(cmd_.pid, SIGKILL);
  ::pidfd_send_signal(cmd_.pidfd.get(), SIGKILL, nullptr, 0);
  (void)osproc::Wait(cmd_);
}

bool Process::Ended() const {
  if (ended_ || !cmd_.pidfd) return true;
  pollfd p{.fd = cmd_.pidfd.get(), .events = POLLIN, .revents = 0};
  return ::poll(&p, 1, 0) > 0;
}

errs::Error Process::hung(const Deadline& deadline) {
  stop();
  return errs::Error(errs::Kind::deadline,
                     fmt::format("{} gave no answer within {} and was stopped",
                                 std::filesystem::path(cmd_.program).filename().string(),
                                 osproc::elapsedText(deadline.limit)));
}

errs::Status Process::WriteLine(std::string_view line, const Deadline& deadline) {
  if (!in_) return errs::Error(errs::Kind::io, cmd_.program + " is closed");
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line).push_back('\n');
  std::string_view rest = bytes;
  HoldPipeSignal hold;
  while (!rest.empty()) {
    const ssize_t n = ::write(in_.get(), rest.data(), rest.size());
    if (n >= 0) {
      rest.remove_prefix(size_t(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) {
      hold.broke = errno == EPIPE;
      return sysError("write to", cmd_.program, errno);
    }
    errs::Result<Ready> writable = ready(in_.get(), POLLOUT, deadline, cmd_.pidfd.get());
    if (!writable) return writable.error();
    if (*writable == Ready::late) return hung(deadline);
    if (*writable == Ready::ended) return errs::Error(errs::Kind::io, cmd_.program + " has ended");
  }
  return {};
}

bool Process::LineReady() {
  while (read_.find('\n') == std::string::npos) {
    if (!out_) return false;
    pollfd p{.fd = out_.get(), .events = POLLIN, .revents = 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    char buf[4096];
    const ssize_t n = ::read(out_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    read_.append(buf, size_t(n));
  }
  return true;
}

errs::Result<std::string> Process::ReadLine(const Deadline& deadline) {
  return ReadLine(deadline, {});
}

errs::Result<std::string> Process::ReadLine(const Deadline& deadline, std::stop_token stop) {
  if (!out_) return errs::Error(errs::Kind::io, cmd_.program + " is closed");
  size_t searched = 0;
  while (true) {
    if (const size_t lf = read_.find('\n', searched); lf != std::string::npos) {
      std::string line = read_.substr(0, lf);
      read_.erase(0, lf + 1);
      return line;
    }
    searched = read_.size();
    errs::Result<Ready> readable = ready(out_.get(), POLLIN, deadline, cmd_.pidfd.get(), stop);
    if (!readable) return readable.error();
    if (*readable == Ready::given)
      return errs::Error(errs::Kind::cancelled, "the request was given up");
    if (*readable == Ready::late) return hung(deadline);
    if (*readable == Ready::ended) {
      // What it wrote before it ended is still in the pipe.
      pollfd p{.fd = out_.get(), .events = POLLIN, .revents = 0};
      if (::poll(&p, 1, 0) <= 0) return errs::Error(errs::Kind::io, cmd_.program + " has ended");
    }
    char buf[4096];
    const ssize_t n = ::read(out_.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return sysError("read from", cmd_.program, errno);
    }
    if (n == 0) return errs::Error(errs::Kind::io, cmd_.program + " closed its output");
    read_.append(buf, size_t(n));
  }
}

}  // namespace tulvo::plughost
