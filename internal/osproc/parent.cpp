#include "internal/osproc/parent.h"

#include <poll.h>

#include <cerrno>
#include <cstdlib>

#include "internal/logtail/log.h"
#include "internal/osproc/fd.h"
#include "internal/osproc/pidfd.h"

namespace tulvo::osproc {

void ExitWithParent(pid_t pid, const std::function<void()>& cleanup) {
  Fd app(::pidfd_open(pid, 0));
  if (app) {
    // The handle becomes readable when the process ends.
    pollfd watch{app.get(), POLLIN, 0};
    while (::poll(&watch, 1, -1) < 0 && errno == EINTR) {
    }
  }
  logtail::Logf("the app (pid {}) is gone: stopping", pid);
  cleanup();
  // At once: other threads may be in the middle of work that is not to be
  // finished or tidied up on this path.
  std::_Exit(0);
}

}  // namespace tulvo::osproc
