#include "internal/server/jobs/asker.h"

#include "internal/server/host/callers.h"

namespace tulvo::jobs {

Asker AskerOf(const server::Request& req) {
  switch (server::callerOf(req)) {
    case server::callerKind::byThread:
    case server::callerKind::byShell:
      return Asker::agent;
    case server::callerKind::byScript:
      return Asker::script;
    case server::callerKind::byHost:
      break;
  }
  // A script holds the app's token and names itself in this header.
  return req.Header("X-Tulvo-Script").empty() ? Asker::app : Asker::script;
}

}  // namespace tulvo::jobs
