#include "internal/server/exchange/import_route.h"

#include <string>
#include <tuple>

#include "internal/server/exchange/import.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/multipart.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/uploads.h"

namespace tulvo::exchange {

using server::Request;
using server::Response;

namespace {

struct pathBody {
  std::string path;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("path", &pathBody::path)};
  }
};

constexpr std::string_view kSendForm = "send the file as multipart form data";

// The form's field "file", read whole; a file over the limit is refused
// rather than read cut short.
void upload(const server::Server& s, Response& res, Request& req) {
  auto boundary = server::MultipartBoundary(req.Header("Content-Type"));
  if (!boundary) return server::Fail(res, 400, kSendForm);
  server::MultipartReader reader(*boundary, server::BodySource(req));
  for (;;) {
    auto part = reader.Next();
    if (!part || !*part) return server::Fail(res, 400, kSendForm);
    if ((*part)->name != "file") continue;
    std::string bytes;
    char buf[64 << 10];
    for (;;) {
      auto n = reader.Read(buf, sizeof buf);
      if (!n) return server::Fail(res, 400, n.error().message());
      if (*n == 0) break;
      if (bytes.size() + *n > kMaxFile)
        return server::Fail(res, 400, "the file is larger than the 64 MiB the editor reads");
      bytes.append(buf, *n);
    }
    auto answer = importTimelineBytes(s, bytes, projects::UploadName((*part)->filename), "");
    if (!answer) return server::FailFor(res, answer.error(), 400);
    return server::WriteJSON(res, *answer);
  }
}

void ImportTimeline(const server::Server& s, Response& res, Request& req) {
  if (req.Header("Content-Type").starts_with("multipart/")) return upload(s, res, req);
  pathBody b;
  // A body that does not read names no path, and is answered so.
  (void)server::ReadJSON(req, b);
  auto answer = ImportTimelineFile(s, b.path);
  if (!answer) return server::FailFor(res, answer.error(), 400);
  server::WriteJSON(res, *answer);
}

}  // namespace

void ImportModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/timelines/import",
             server::need(s, [s](Response& res, Request& req) { ImportTimeline(s, res, req); }));
}

}  // namespace tulvo::exchange
