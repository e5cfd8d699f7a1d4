// Ending the backend together with the app that started it.
#pragma once

#include <sys/types.h>

#include <functional>

namespace tulvo::osproc {

// Waits until the process pid has ended (at once when it is already gone or
// cannot be watched), logs "the app (pid <pid>) is gone: stopping", runs
// cleanup and ends the backend with exit code 0, without pausing running
// work. Blocks: run it on a thread of its own.
[[noreturn]] void ExitWithParent(pid_t pid, const std::function<void()>& cleanup);

}  // namespace tulvo::osproc
