/*
 * Guards the state that the supervisor thread and the rest of the shell share, with a mutex each
 * for the token, status, child and restart channel. A restart request goes through SendRestart
 * into a counting channel, where the supervisor takes it out with one of the Receive calls. A
 * child given to SetChild is reaped by ChildExited while it is stored, or by a background thread
 * once it has been replaced.
 */
#include "shell/service/service.h"

#include <sys/wait.h>

#include <cstring>
#include <thread>

#include "internal/osproc/pidfd.h"

namespace tulvo::shell {

std::string_view StatusWord(ServiceStatus s) {
  switch (s) {
    case ServiceStatus::slow:
      return "slow";
    case ServiceStatus::failed:
      return "failed";
    case ServiceStatus::ready:
      return "ready";
    case ServiceStatus::starting:
      break;
  }
  return "starting";
}

void RestartChannel::Send() {
  {
    std::lock_guard l(mu_);
    ++waiting_;
  }
  cv_.notify_one();
}

bool RestartChannel::Receive(std::chrono::milliseconds within) {
  std::unique_lock l(mu_);
  // The predicate covers a Send made before the wait began as well as spurious wakeups. Requests
  // are counted, not merged: two Sends let two Receives return true.
  if (!cv_.wait_for(l, within, [&] { return waiting_ > 0; })) return false;
  --waiting_;
  return true;
}

void RestartChannel::ReceiveForever() {
  std::unique_lock l(mu_);
  cv_.wait(l, [&] { return waiting_ > 0; });
  --waiting_;
}

void RestartChannel::Drain() {
  std::lock_guard l(mu_);
  waiting_ = 0;
}

std::string Service::Token() {
  std::lock_guard l(tokenMu_);
  return token_;
}

void Service::SetToken(std::string token) {
  std::lock_guard l(tokenMu_);
  token_ = std::move(token);
}

ServiceStatus Service::Status() {
  std::lock_guard l(statusMu_);
  return status_;
}

void Service::SetStatus(ServiceStatus s) {
  std::lock_guard l(statusMu_);
  status_ = s;
}

void Service::SetChild(std::unique_ptr<osproc::Command> child) {
  std::unique_ptr<osproc::Command> old;
  {
    std::lock_guard l(childMu_);
    // Only the swap happens under the lock. The wait below can last as long as the old child runs
    // and must not hold up HasChild or ChildExited.
    old = std::exchange(child_, std::move(child));
  }
  // A child let go still gets reaped, so no zombie is left behind.
  if (old && old->pidfd)
    std::thread([cmd = std::move(old)] {
      siginfo_t info{};
      while (::waitid(P_PIDFD, cmd->pidfd.get(), &info, WEXITED) != 0 && errno == EINTR) {
      }
    }).detach();
}

bool Service::HasChild() {
  std::lock_guard l(childMu_);
  return child_ != nullptr;
}

pid_t Service::ChildPid() {
  std::lock_guard l(childMu_);
  // 0 means no child; kill would take it as the caller's own process group.
  return child_ ? child_->pid : 0;
}

std::optional<std::string> Service::ChildExited() {
  std::lock_guard l(childMu_);
  if (!child_) return std::nullopt;
  siginfo_t info{};
  if (::waitid(P_PIDFD, child_->pidfd.get(), &info, WEXITED | WNOHANG) != 0) {
    // Only a child that is gone for the system counts as ended: a failed
    // question must not leave a running backend beside the next one.
    if (errno != ECHILD) return std::nullopt;
    child_.reset();
    return std::string(std::strerror(ECHILD));
  }
  // With WNOHANG the call also succeeds while the child runs; the zeroed info then still has
  // si_pid 0.
  if (info.si_pid == 0) return std::nullopt;
  std::string text = info.si_code == CLD_EXITED ? "exit code: " + std::to_string(info.si_status)
                                                : "signal: " + std::to_string(info.si_status);
  child_.reset();
  return text;
}

void Service::SetRestart(std::shared_ptr<RestartChannel> channel) {
  std::lock_guard l(restartMu_);
  restart_ = std::move(channel);
}

void Service::SendRestart() {
  std::lock_guard l(restartMu_);
  if (restart_) restart_->Send();
}

}  // namespace tulvo::shell
