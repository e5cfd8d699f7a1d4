#include "internal/server/jobs/asker.h"

#include "internal/server/host/callers.h"

namespace tulvo::jobs {

Asker AskerOf(std::string_view run, std::string_view token, std::string_view by) {
  if (!run.empty() || by == "agent") return Asker::agent;
  if (!token.empty() || by.empty() || by == "script") return Asker::script;
  if (by.starts_with("plugin:")) return Asker::plugin;
  return Asker::app;
}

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
