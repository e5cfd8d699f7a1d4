#include "internal/server/routes.h"

#include "internal/server/callers.h"
#include "internal/server/page.h"

namespace tulvo::server {

void routes(const Server& s, Mux& mux, const std::string& dist) {
  auto bind = [s](void (*route)(const Server&, Response&, Request&)) -> Handler {
    return [s, route](Response& res, Request& req) { route(s, res, req); };
  };
  mux.Handle("POST /api/drag-paths", appRoute(bind(dragPaths)));
  if (!dist.empty()) mux.Handle("GET /", pageBuild(dist));
}

}  // namespace tulvo::server
