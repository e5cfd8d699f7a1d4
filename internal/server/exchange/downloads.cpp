/*
 * Answers GET requests for one timeline with its bytes in an interchange format. Each handler
 * finds the timeline by the id in the path, answers 404 if there is none, then names the
 * attachment and fills the body, writing nothing to disk. The OTIO handler looks through the
 * request's view, so a proposal can change what it gives, while the other two ask the engine
 * directly.
 */
#include "internal/server/exchange/downloads.h"

#include "internal/engine/session/engine.h"
#include "internal/interchange/download.h"
#include "internal/interchange/edl_write.h"
#include "internal/server/exchange/timeline_bytes.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/reply.h"

namespace tulvo::exchange {

namespace {

void notFound(server::Response& res) { server::Plain(res, 404, "404 page not found"); }

}  // namespace

void Otio(const server::Server& s, server::Response& res, server::Request& req) {
  auto live = server::ViewOf(*s.Engine(), req, std::string(req.PathValue("id")));
  if (!live) return notFound(res);
  interchange::attach(res, req, live->timeline->name, "otio", "application/json");
  res.body() = OtioBytes(s, *live->timeline);
}

void Edl(const server::Server& s, server::Response& res, server::Request& req) {
  auto e = s.Engine();
  auto live = e->Get(std::string(req.PathValue("id")));
  if (!live) return notFound(res);
  // As the export says, a track the timeline lacks is no empty list.
  if (const std::string track(req.Query("track")); !track.empty()) {
    // The check runs before the attachment is named, so a refusal goes out as a plain error. With
    // tracks V1 and A1, asking for V9 leaves has false and answers 400.
    bool has = false;
    for (const auto& tr : live->timeline->tracks) has = has || tr.id == track;
    if (!has) return server::Fail(res, 400, "no track " + track);
  }
  interchange::attach(res, req, live->timeline->name, "edl", "text/plain; charset=utf-8");
  res.body() = interchange::EdlText(e->Src(), *live->timeline, req.Query("track"));
}

void Fcpxml(const server::Server& s, server::Response& res, server::Request& req) {
  auto live = s.Engine()->Get(std::string(req.PathValue("id")));
  if (!live) return notFound(res);
  interchange::attach(res, req, live->timeline->name, "fcpxml", "application/xml");
  res.body() = FcpxmlBytes(s, *live->timeline);
}

}  // namespace tulvo::exchange
