// The downloaded update waiting to be installed, in memory only.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "shell/update/release.h"

namespace tulvo::shell {

struct PendingUpdate {
  Release release;
  std::string bytes;
};

// At most one; whoever installs it takes it out, so only one installer
// gets it. The lock is held only to copy, store or take.
class Pending {
 public:
  std::optional<std::string> Version() {
    std::lock_guard lock(mu_);
    if (!update_) return std::nullopt;
    return update_->release.version;
  }
  void Store(PendingUpdate u) {
    std::lock_guard lock(mu_);
    update_ = std::move(u);
  }
  std::optional<PendingUpdate> Take() {
    std::lock_guard lock(mu_);
    auto u = std::move(update_);
    update_.reset();
    return u;
  }
  bool Has() {
    std::lock_guard lock(mu_);
    return update_.has_value();
  }

 private:
  std::mutex mu_;
  std::optional<PendingUpdate> update_;
};

}  // namespace tulvo::shell
