#include "internal/osproc/tree.h"

#include <signal.h>
#include <unistd.h>

#include "internal/osproc/pidfd.h"

namespace tulvo::osproc {

void Tree::Started() {
  if (cmd_->pid == 0) return;
  // The child made the group at its start; it may since have left it.
  pid_t group = ::getpgid(cmd_->pid);
  if (group != cmd_->pid) return;
  std::lock_guard lock(mu_);
  group_ = group;
}

void Tree::Kill() {
  if (cmd_->pid == 0) return;
  std::lock_guard lock(mu_);
  if (killed_) return;
  killed_ = true;
  if (group_ != 0) ::killpg(group_, SIGKILL);
  // Through the handle: after the child was waited for, its id may belong
  // to another process.
  ::pidfd_send_signal(cmd_->pidfd.get(), SIGKILL, nullptr, 0);
}

}  // namespace tulvo::osproc
