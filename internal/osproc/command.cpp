/*
 * Prepares a Command before Start; Detach replaces all settings, so anything StartLow or the
 * caller set earlier is lost.
 */
#include "internal/osproc/command.h"

#include <signal.h>

#include <cerrno>
#include <system_error>

namespace tulvo::osproc {

void KillTree(Command& cmd) {
  cmd.cancel = [](Command& c) -> errs::Status {
    // Not started, or detached: killpg with 0 would signal the backend's own group.
    if (c.pid == 0) return {};
    if (::killpg(c.pid, SIGKILL) != 0)
      return errs::Error::System("kill group of", c.program,
                                 std::error_code(errno, std::generic_category()));
    return {};
  };
}

void StartLow(Command& cmd) { cmd.settings.low = true; }

void Detach(Command& cmd, std::string log) {
  cmd.settings = Settings{.detached = true, .log = std::move(log)};
}

}  // namespace tulvo::osproc
