#include "internal/server/routes/cache_files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"

namespace tulvo::server {

namespace fs = std::filesystem;

void serveMedia(const Server& s, Response& res, Request& req) {
  std::string rel = req.path.substr(req.path.starts_with("/") ? 1 : 0);
  // A NUL would end the name the system opens before the name the type is
  // taken from.
  if (rel.find("..") != std::string::npos || rel.find('\0') != std::string::npos)
    return Plain(res, 404, "404 page not found");
  // The file as the system finds it, links followed, must still lie in the
  // cache folder: a link in there must not hand out the rest of the disk.
  std::error_code ec;
  fs::path root = fs::canonical(fs::path(s.Dir()) / "cache", ec);
  if (ec) return Plain(res, 404, "404 page not found");
  fs::path file = fs::canonical(fs::path(s.Dir()) / rel, ec);
  if (ec || fs::is_directory(file, ec)) return Plain(res, 404, "404 page not found");
  auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
  if (r != root.end()) return Plain(res, 404, "404 page not found");
  serveFile(res, req, file.string(), FileOrigin::project);
}

}  // namespace tulvo::server
