/*
 * Answers the page's requests for JPEG and PNG frames, scopes and the word search, each route
 * reading its query, handing the work to the project's picture code and turning a failure into a
 * status with a message. Routes that draw or measure make a HangUpWatch on the request and pass
 * its token down. Timeline routes look the timeline up through ViewOf first and answer 404 without
 * one. Full frames also have to win one of a few places shared by the whole process. The module
 * functions at the end bind the routes to a Server and register them.
 */
#include "internal/server/projects/frame_routes.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/picture/comp.h"
#include "internal/server/projects/frame_encode.h"
#include "internal/server/projects/media_index.h"
#include "internal/server/projects/record_frames.h"
#include "internal/server/projects/scopes.h"
#include "internal/server/projects/source_frames.h"
#include "internal/server/projects/timeline_scopes.h"

namespace tulvo::projects {

using server::Request;
using server::Response;
using server::Server;

namespace {

constexpr int64_t kFrameWidth = 448;  // a frame asked without w

// A full frame holds its float canvas, its layers and its 16-bit copy at
// once, some 40 bytes a pixel: one request draws at most a DCI 8K frame,
// and only so many are drawn at once over every project.
constexpr int64_t kFullFrameWidest = 8192, kFullFrameTallest = 4320;
// 8192 × 4320 is 35,389,440 pixels, about 1.4 GB at 40 bytes each, so two frames at once stay near
// 2.8 GB. The limit is on the product, not on each side: 4320 × 8192 passes too.
constexpr int64_t kFullFramePixels = kFullFrameWidest * kFullFrameTallest;
constexpr int kFullFramesAtOnce = 2;

// A place among the full frames drawn at once, given back when it ends;
// none when every place is taken.
class FullFramePlace {
 public:
  // A failed exchange reloads now, so the limit is tested again on the fresh count before each new
  // try. With two places taken the loop ends without adding anything.
  FullFramePlace() {
    int now = drawing_.load();
    while (now < kFullFramesAtOnce && !drawing_.compare_exchange_weak(now, now + 1)) {
    }
    // After a successful exchange now still holds the count from before this place, 0 or 1, so the
    // comparison is true exactly when the counter was raised.
    taken_ = now < kFullFramesAtOnce;
  }
  ~FullFramePlace() {
    if (taken_) --drawing_;
  }
  // A copy would give the same place back twice and let the counter fall below the frames really
  // being drawn.
  FullFramePlace(const FullFramePlace&) = delete;
  FullFramePlace& operator=(const FullFramePlace&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  static inline std::atomic<int> drawing_{0};
  bool taken_ = false;
};

// The query value as a whole number; def when it is missing or not one.
int64_t whole(const Request& req, std::string_view key, int64_t def) {
  // The number has to fill the whole value: "12x" stops before the end and one too large for 64
  // bits sets ec, so both give def, just as "half" does.
  const std::string v = req.Query(key);
  int64_t n = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || ec != std::errc() || end != v.data() + v.size()) return def;
  return n;
}

// The source a query names: src, else shot.
std::string sourceOf(const Request& req) {
  std::string src = req.Query("src");
  return src.empty() ? req.Query("shot") : src;
}

// An error with a hint becomes a 504 reading "message: hint"; one without becomes a plain 404.
void frameFailed(Response& res, const errs::Error& err) {
  if (const std::string& hint = errs::HintOf(err); !hint.empty())
    return server::Fail(res, 504, err.message() + ": " + hint);
  server::Fail(res, 404, err.message());
}

// The handler captures s by value, so it doesn't depend on the caller's reference after
// registration.
server::Handler bound(const Server& s, void (*route)(const Server&, Response&, Request&)) {
  return [s, route](Response& res, Request& req) { route(s, res, req); };
}

}  // namespace

void Frame(const Server& s, Response& res, Request& req) {
  const int64_t width = whole(req, "w", kFrameWidth);
  if (width > kWidestFrame)
    return server::Fail(
        res, 400,
        fmt::format("a frame is at most {} pixels wide, and w asks for {}", kWidestFrame, width));
  server::HangUpWatch watch(req);
  // Result needs a value from the start; both branches below replace this one. A tl in the query
  // wins over src and shot.
  errs::Result<std::string> jpeg = errs::Error("no frame");
  if (const std::string tl = req.Query("tl"); !tl.empty()) {
    auto e = s.Engine();
    auto live = server::ViewOf(*e, req, tl);
    if (!live) return server::Fail(res, 404, "no such timeline");
    jpeg =
        RecordJPEG(s, e, live->timeline, whole(req, "at", 0), width, std::nullopt, watch.Token());
  } else {
    auto got = FrameJPEG(s, watch.Token(), sourceOf(req), req.Query("media"),
                         whole(req, "frame", 0), width, std::nullopt);
    if (got)
      jpeg = std::move(got->jpeg);
    else
      jpeg = got.error();
  }
  if (!jpeg) return frameFailed(res, jpeg.error());
  res.set(server::http::field::content_type, "image/jpeg");
  res.set(server::http::field::cache_control, "max-age=3600");
  res.body() = std::move(*jpeg);
}

void FullFrame(const Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, req.Query("tl"));
  if (!live) return server::Fail(res, 404, "no such timeline");
  const engine::Timeline& t = *live->timeline;
  // Tested before a place is taken, so a timeline too large to draw never keeps another request
  // waiting.
  if (t.w * t.h > kFullFramePixels)
    return server::Fail(
        res, 413,
        fmt::format("a full frame is drawn up to {} pixels ({}×{}), and this timeline's is {}×{}: "
                    "read it smaller from /api/frame, or render it",
                    kFullFramePixels, kFullFrameWidest, kFullFrameTallest, t.w, t.h));
  // Held until the function returns, PNG encoding included. Being declared before comp and canvas,
  // it is destroyed after them, so the next request gets the place only once their memory is
  // released.
  FullFramePlace place;
  if (!place) {
    res.set(server::http::field::retry_after, "1");
    return server::Fail(
        res, 503,
        fmt::format("the editor is drawing {} full frames already: ask again in a moment",
                    kFullFramesAtOnce));
  }
  auto comp = picture::NewComp(
      s, e, live->timeline,
      {.W = int(t.w), .H = int(t.h), .FPS = t.fps, .Full = true, .Dir = e->Dir(), .Deep = true});
  server::HangUpWatch watch(req);
  // The canvas is drawn at the timeline's own size, the same w and h the conversion below reads it
  // with.
  auto canvas = comp->Frame(watch.Token(), whole(req, "at", 0));
  if (!canvas) return server::Fail(res, 404, canvas.error().message());
  auto png = EncodePNG16(CanvasRGBA16(canvas->data(), int(t.w), int(t.h)), int(t.w), int(t.h));
  comp->Close();
  if (!png) return server::Fail(res, 404, png.error().message());
  res.set(server::http::field::content_type, "image/png");
  res.body() = std::move(*png);
}

void ScopesRoute(const Server& s, Response& res, Request& req) {
  server::HangUpWatch watch(req);
  // A missing to goes on as -1, which reads through to the source's last frame: from=5 on ten
  // frames measures 5 to 9.
  auto scopes = ScopesOf(watch.Token(), s, sourceOf(req), req.Query("media"), whole(req, "from", 0),
                         whole(req, "to", -1));
  if (!scopes) return server::Fail(res, 404, scopes.error().message());
  server::WriteJSON(res, *scopes);
}

void TimelineScopesRoute(const Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  auto live = server::ViewOf(*e, req, std::string(req.PathValue("id")));
  if (!live) return server::Fail(res, 404, "no such timeline");
  server::HangUpWatch watch(req);
  // Whatever text pictures holds turns them on, "0" included; only an empty or missing value
  // leaves them out.
  auto scopes = ReadScopes(s, watch.Token(), e, live->timeline, whole(req, "at", 0),
                           req.Query("hdr"), !req.Query("pictures").empty());
  if (!scopes) return server::Fail(res, 400, scopes.error().message());
  server::WriteJSON(res, *scopes);
}

void Index(const Server& s, Response& res, Request& req) {
  std::vector<std::string> ids;
  const std::string shots = req.Query("shots");
  // The condition is <= so that the last id, which no comma follows, goes through the same steps.
  // For "card,,broken" at runs 0, 5, 6, 13: the empty piece at 5 is skipped, and 13 is past the
  // length of 12.
  for (size_t at = 0; at <= shots.size();) {
    size_t comma = shots.find(',', at);
    if (comma == std::string::npos) comma = shots.size();
    if (comma > at) ids.push_back(shots.substr(at, comma - at));
    at = comma + 1;
  }
  server::WriteJSON(res, Search(s.Engine()->Project()->sources, req.Query("q"), ids));
}

// need wraps needTool, so the open project is asked for before FFmpeg. The index only reads the
// sources' text and goes without the tool.
void FramesModule(const Server& s, server::Mux& mux) {
  auto picture = [&](void (*route)(const Server&, Response&, Request&)) {
    return server::need(s, server::needTool(s, "ffmpeg", bound(s, route)));
  };
  mux.Handle("GET /api/index", server::need(s, bound(s, Index)));
  mux.Handle("GET /api/frame", picture(Frame));
  mux.Handle("GET /api/frame/full", picture(FullFrame));
}

void ScopesModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/scopes",
             server::need(s, server::needTool(s, "ffmpeg", bound(s, ScopesRoute))));
}

void TimelineScopesModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/timelines/{id}/scopes",
             server::need(s, server::needTool(s, "ffmpeg", bound(s, TimelineScopesRoute))));
}

}  // namespace tulvo::projects
