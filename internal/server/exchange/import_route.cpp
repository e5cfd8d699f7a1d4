#include "internal/server/exchange/import_route.h"

#include <optional>
#include <string>
#include <tuple>

#include <nlohmann/json.hpp>

#include "internal/server/exchange/import.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/multipart.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/uploads.h"
#include "internal/textfmt/textfmt.h"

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

// The most of the form's fps field read: a rate's text is short.
constexpr size_t kMaxRateText = 64;

// The form's field "file", read whole, and its field "fps" when given; a
// file over the limit is refused rather than read cut short.
void upload(const server::Server& s, Response& res, Request& req) {
  auto boundary = server::MultipartBoundary(req.Header("Content-Type"));
  if (!boundary) return server::Fail(res, 400, kSendForm);
  server::MultipartReader reader(*boundary, server::BodySource(req));
  std::optional<std::string> bytes;
  std::string fileName, rateText;
  char buf[64 << 10];
  for (;;) {
    auto part = reader.Next();
    // What follows a whole file that does not read is left, as before a
    // rate was asked for.
    if (!part && bytes) break;
    if (!part) return server::Fail(res, 400, kSendForm);
    if (!*part) break;
    const bool file = (*part)->name == "file" && !bytes;
    if (!file && (*part)->name != "fps") continue;
    std::string into;
    const size_t cap = file ? kMaxFile : kMaxRateText;
    for (;;) {
      auto n = reader.Read(buf, sizeof buf);
      if (!n) return server::Fail(res, 400, n.error().message());
      if (*n == 0) break;
      if (into.size() + *n > cap)
        return server::Fail(res, 400,
                            file ? "the file is larger than the 64 MiB the editor reads"
                                 : "fps is a number or a ratio such as 24000/1001");
      into.append(buf, *n);
    }
    if (file) {
      bytes = std::move(into);
      fileName = projects::UploadName((*part)->filename);
    } else {
      rateText = std::move(into);
    }
  }
  if (!bytes) return server::Fail(res, 400, kSendForm);
  // An empty field is a form's way of giving none.
  auto fps = ImportRate(textfmt::TrimSpace(rateText).empty() ? nlohmann::json()
                                                             : nlohmann::json(rateText));
  if (!fps) return server::FailFor(res, fps.error(), 400);
  auto answer = importTimelineBytes(s, *bytes, fileName, "", *fps);
  if (!answer) return server::FailFor(res, answer.error(), 400);
  server::WriteJSON(res, *answer);
}

void ImportTimeline(const server::Server& s, Response& res, Request& req) {
  if (req.Header("Content-Type").starts_with("multipart/")) return upload(s, res, req);
  nlohmann::json body;
  pathBody b;
  // A body that does not read names no path, and is answered so.
  if (server::ReadJSON(req, body)) (void)jsonform::fromValue(body, b);
  nlohmann::json given;
  if (body.is_object())
    if (auto it = body.find("fps"); it != body.end()) given = *it;
  auto fps = ImportRate(given);
  if (!fps) return server::FailFor(res, fps.error(), 400);
  auto answer = ImportTimelineFile(s, b.path, *fps);
  if (!answer) return server::FailFor(res, answer.error(), 400);
  server::WriteJSON(res, *answer);
}

}  // namespace

void ImportModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/timelines/import",
             server::need(s, [s](Response& res, Request& req) { ImportTimeline(s, res, req); }));
}

}  // namespace tulvo::exchange
