/*
 * Splits a project id off the front of a path: "/api/p/ab/timelines" gives "ab" and
 * "/api/timelines". A path with no id comes back whole, with ok false.
 */
#include "internal/server/host/project_prefix.h"

namespace tulvo::server {

ProjectPrefix splitProject(std::string_view path) {
  std::string_view tail, kept;
  if (path.starts_with("/api/p/")) {
    tail = path.substr(7);
    kept = "/api/";
  } else if (path.starts_with("/p/")) {
    tail = path.substr(3);
    kept = "/";
  } else {
    return {"", std::string(path), false};
  }
  auto slash = tail.find('/');
  // Without a slash the whole tail is the id.
  std::string_view id = tail.substr(0, slash);
  if (id.empty()) return {"", std::string(path), false};
  if (slash == tail.npos) return {std::string(id), std::string(kept), true};
  return {std::string(id), std::string(kept) + std::string(tail.substr(slash + 1)), true};
}

}  // namespace tulvo::server
