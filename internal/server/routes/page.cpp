/*
 * Answers page requests in a fixed order of checks: API paths get a 404, index.html addresses a
 * redirect, existing files their content, and what remains gets the index page.
 */
#include "internal/server/routes/page.h"

#include <sys/stat.h>

#include "internal/server/http/mux.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"

namespace tulvo::server {

Handler pageBuild(std::string dist) {
  return [dist = std::move(dist)](Response& res, Request& req) {
    std::string path = CleanPath(req.path);
    // An API path no route names is a missing route, not a page address.
    if (path == "/api" || path.starts_with("/api/")) {
      Plain(res, 404, "404 page not found");
      return;
    }
    // The relative target drops the file name: /a/index.html leads to /a/.
    if (req.path.ends_with("/index.html")) {
      res.result(301);
      res.set(http::field::location, "./");
      return;
    }
    struct stat st {};
    bool exists = ::stat((dist + path).c_str(), &st) == 0;
    if (!exists || path == "/" || S_ISDIR(st.st_mode)) {
      // The page keeps its address from build to build, so browsers must revalidate it; files
      // under /assets/ may be kept for a year.
      res.set(http::field::cache_control, "no-cache");
      serveFile(res, req, dist + "/index.html");
      return;
    }
    if (path.starts_with("/assets/"))
      res.set(http::field::cache_control, "public, max-age=31536000, immutable");
    serveFile(res, req, dist + path);
  };
}

}  // namespace tulvo::server
