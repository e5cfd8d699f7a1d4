// The parts of start-up that hold the port and end the process.
#pragma once

#include <memory>
#include <string>

#include "internal/errs/error.h"
#include "internal/server/host/host.h"
#include "internal/server/http/listener.h"

namespace tulvo::backend {

// Listens on addr; with TULVO_TAKEOVER set (an app replacing an older
// backend that still holds the port) up to 100 tries 100 ms apart, else two.
errs::Result<std::unique_ptr<server::Listener>> listenRetrying(const std::string& addr,
                                                               server::Service service);

// The token a replaced backend handed on, taken out of the environment so
// that no child inherits it; empty when none. Call before any thread
// starts: unsetting beside another thread's getenv is a data race.
std::string takeHandedToken();

// The token: the flag's when given, else the handed one, else a new one.
void settleToken(server::Host& h, const std::string& flag, bool given, const std::string& handed);

// Waits on its own thread for SIGINT or SIGTERM, then pauses the work and
// ends the process with 0. Call before any other thread starts, so every
// thread inherits the blocked signals.
void stopOnSignals(server::Host& h);

// Points the title fonts at the open projects (their Fonts folders are
// scanned), has the timeline checks count a "user:" font as there when
// the font scan finds it, and has a composition's fonts sought in the open
// projects' Fonts folders too. Each call reads the projects open at that
// time.
void wireFonts(server::Host& h);

}  // namespace tulvo::backend
