/*
 * Answers the requests that open, show, play, stop and close native viewers. Open registers a
 * viewer in the host's Views and takes its file's storage; the other routes look it up by its id
 * and the asking project's, then work under the viewer's mu. Show and play both halt a running
 * task and raise the generation, but show draws its one frame before it answers, while play leaves
 * a task running behind the answer.
 */
#include "internal/server/picture/viewer/view_routes.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <system_error>

#include <fmt/format.h>

#include "internal/plughost/shared_file.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/timeline_view.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/picture/frame_pipe.h"
#include "internal/server/picture/viewer/views.h"

namespace tulvo::viewer {
namespace {

using namespace std::chrono_literals;
using server::Request;
using server::Response;
using server::Server;

constexpr auto kShowWithin = 60s;

// The sides are those the file was made with, not those asked: an asked width of 1081 is answered
// as 1082.
struct openAnswer {
  std::string id, file;
  int64_t w = 0, h = 0;
  std::string form = "rgb48le";
  int64_t slots = kSlots;

  static constexpr auto fields() {
    using namespace jsonform;
    using A = openAnswer;
    return std::tuple{field("id", &A::id), field("file", &A::file), field("w", &A::w),
                      field("h", &A::h),   field("form", &A::form), field("slots", &A::slots)};
  }
};

// gen is the generation also written into the frame's slot and the file's header.
struct showAnswer {
  int64_t gen = 0, frame = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("gen", &showAnswer::gen), field("frame", &showAnswer::frame)};
  }
};

struct playAnswer {
  int64_t gen = 0;
  static constexpr auto fields() { return std::tuple{jsonform::field("gen", &playAnswer::gen)}; }
};

void answerOK(Response& res) {
  res.set(server::http::field::content_type, "application/json");
  res.body() = "{\"ok\":true}\n";
}

// The timeline an ask draws, with the project's engine.
struct Drawing {
  std::shared_ptr<engine::Engine> e;
  std::shared_ptr<const engine::Timeline> t;
};

std::optional<Drawing> viewTimeline(const Server& s, const Request& req, const ViewAsk& ask) {
  auto e = s.Engine();
  if (!e) return std::nullopt;
  // The ask's own timeline is copied into shared ownership, since a play task goes on using it
  // after the request and its ViewAsk are gone. One without positive sides is passed over for the
  // project's.
  if (ask.Timeline && ask.Timeline->w > 0 && ask.Timeline->h > 0)
    return Drawing{e, std::make_shared<const engine::Timeline>(*ask.Timeline)};
  auto live = server::ViewOf(*e, req, ask.TL);
  if (!live) return std::nullopt;
  return Drawing{e, live->timeline};
}

// Rounded up to whole decimal megabytes: the 149303296 bytes of a 1920 × 1080 file read as 150 MB.
std::string megabytes(uint64_t bytes) { return fmt::format("{} MB", (bytes + 999999) / 1000000); }

// Why a frame file of that many bytes does not fit the shared-file folder
// with the margin kept free; none when it fits.
std::optional<std::string> noRoom(uint64_t need, uint64_t margin) {
  const std::string folder = plughost::sharedFolder();
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;  // the reservation still tells
  const uint64_t free = uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
  // The first test keeps the unsigned subtraction from wrapping: 100 MB free under a margin of 200
  // MB would otherwise look like an enormous room.
  if (free >= margin && free - margin >= need) return std::nullopt;
  return fmt::format(
      "the viewer's frame file needs {} and {} has {} free, of which {} are kept free: ask a "
      "smaller size or close other viewers",
      megabytes(need), folder, megabytes(free), megabytes(margin));
}

void ViewOpen(const Server& s, Response& res, Request& req) {
  ViewAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  const int w = EvenSide(ask.W), h = EvenSide(ask.H);
  Views& vs = ViewsOf(*s.host);
  // Held to the end, so that two opens cannot both pass the count or the room check on the
  // strength of the same last place. vs.mu is taken only for short steps, which leaves the map
  // free for other routes while storage is reserved.
  std::lock_guard opening(vs.opening);
  {
    std::lock_guard lock(vs.mu);
    if (int(vs.m.size()) >= vs.Most)
      return server::Fail(res, 409,
                          fmt::format("{} native viewers are open, the most the editor holds: "
                                      "close one first",
                                      vs.m.size()));
  }
  if (auto why = noRoom(FileSize(w, h), vs.Margin)) return server::Fail(res, 507, *why);
  auto file = plughost::SharedFile::Make(kViewPrefix);
  if (!file) return server::Fail(res, 500, file.error().message());
  std::shared_ptr<NativeView> v;
  {
    std::lock_guard lock(vs.mu);
    v = std::make_shared<NativeView>("v" + std::to_string(++vs.n), s.proj->Id, std::move(*file), w,
                                     h, ask.HDR);
    vs.m[v->id] = v;
  }
  // The viewer is already in the map here, so a failure has to take it out again as well as close
  // its file. Room can still run out after noRoom has passed, and that is answered with the same
  // 507.
  if (auto st = v->reserve(); !st) {
    vs.take(v->id, v->owner);
    v->close();
    const bool full = st.error().code() == std::errc::no_space_on_device;
    return server::Fail(res, full ? 507 : 500, st.error().message());
  }
  server::WriteJSON(res, openAnswer{.id = v->id, .file = v->Path(), .w = w, .h = h});
}

void ViewShow(const Server& s, Response& res, Request& req) {
  ViewAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  auto v = ViewsOf(*s.host).get(ask.ID, s.proj->Id);
  if (!v) return server::Fail(res, 404, "no such viewer");
  auto d = viewTimeline(s, req, ask);
  if (!d) return server::Fail(res, 404, "no such timeline");
  // The slot holds the frame as an unsigned 32-bit number.
  if (ask.At < 0 || ask.At > INT32_MAX)
    return server::Fail(res, 400, fmt::format("at is a frame from 0 on, not {}", ask.At));
  std::lock_guard lock(v->mu);
  if (v->closed) return server::Fail(res, 404, "no such viewer");
  // A running task has swapped buf away and opens slots on its own thread; both are free for this
  // request only after the join.
  v->halt();
  const uint32_t g = ++v->gen;
  auto c = v->comp(s, d->e, d->t, false);
  server::HangUpWatch watch(req);
  // The limit is built on the watch's token, so the drawing ends when the client hangs up as well
  // as when the time is over.
  picture::Limit limit(watch.Token(), kShowWithin);
  errs::Status st = v->frameInto(limit.Token(), *c, ask.At);
  c->Close();
  // A drawing cut off by the limit fails with whatever error it met, so the limit is asked first
  // and named as the reason.
  if (!st && limit.Passed())
    return server::Fail(
        res, 500, fmt::format("the frame took longer than {} s to draw", kShowWithin.count()));
  if (st) st = v->put(ask.At, g, v->pq(*d->e), v->buf);
  // Comes after put, so that by the time the header names the new generation its frame is already
  // whole in a slot.
  if (st) st = v->setGen(g);
  if (!st) return server::Fail(res, 500, st.error().message());
  server::WriteJSON(res, showAnswer{.gen = g, .frame = ask.At});
}

void ViewPlay(const Server& s, Response& res, Request& req) {
  ViewAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  // The play task divides by the speed to tell how far ahead it is, so 0 must not reach it; a
  // negative speed plays backwards.
  const int64_t speed = ask.Speed == 0 ? 1 : ask.Speed;
  auto v = ViewsOf(*s.host).get(ask.ID, s.proj->Id);
  if (!v) return server::Fail(res, 404, "no such viewer");
  auto d = viewTimeline(s, req, ask);
  if (!d) return server::Fail(res, 404, "no such timeline");
  // The task outlives the request: it keeps the project it draws for.
  auto proj = s.host->Reg.Get(s.proj->Id);
  // The id is looked up again to get shared ownership, and by now it may lead to another project
  // or to none.
  if (proj.get() != s.proj) return server::Fail(res, 409, "no project is open");
  std::lock_guard lock(v->mu);
  if (v->closed) return server::Fail(res, 404, "no such viewer");
  v->halt();
  const uint32_t g = ++v->gen;
  // Comes before the task starts, unlike in show: it resets shown to −1, so the task counts its
  // lead from its own start and not from a frame the shell showed in an earlier play.
  if (auto st = v->setGen(g); !st) return server::Fail(res, 500, st.error().message());
  int64_t end = 0;
  // One past the last frame of the clip that ends latest: clips at 0 for 50 frames and at 40 for
  // 30 give 70, so frame 69 is the last played. Without clips it stays 0, and the task still takes
  // frame 0 as playable.
  for (const engine::Clip& c : d->t->clips) end = std::max(end, c.at + c.len);
  v->play({.s = s,
           .proj = proj,
           .e = d->e,
           .t = d->t,
           .gen = g,
           .at = ask.At,
           .speed = speed,
           .end = end});
  server::WriteJSON(res, playAnswer{.gen = g});
}

void ViewStop(const Server& s, Response& res, Request& req) {
  ViewAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  // An unknown viewer is answered with ok too, so a stop may be repeated or come after a close.
  if (auto v = ViewsOf(*s.host).get(ask.ID, s.proj->Id)) {
    std::lock_guard lock(v->mu);
    v->halt();
  }
  answerOK(res);
}

void ViewClose(const Server& s, Response& res, Request& req) {
  ViewAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  if (auto v = ViewsOf(*s.host).take(ask.ID, s.proj->Id)) {
    std::lock_guard lock(v->mu);
    // Set under mu before the file goes: a show or play that found the viewer earlier and waits
    // for the lock then answers 404 and does not touch the closed file.
    v->closed = true;
    v->close();
  }
  answerOK(res);
}

}  // namespace

void ViewModule(const Server& s, server::Mux& mux) {
  auto bound = [&s](void (*route)(const Server&, Response&, Request&), bool draws) {
    // Each handler holds its own copy of s, while bound itself only refers to it. The ffmpeg check
    // wraps just the routes that draw, so stop and close work without the tool, and need goes
    // around the whole.
    server::Handler h = [s, route](Response& res, Request& req) { route(s, res, req); };
    if (draws) h = server::needTool(s, "ffmpeg", std::move(h));
    return server::need(s, std::move(h));
  };
  mux.Handle("POST /api/view/open", bound(ViewOpen, false));
  mux.Handle("POST /api/view/show", bound(ViewShow, true));
  mux.Handle("POST /api/view/play", bound(ViewPlay, true));
  mux.Handle("POST /api/view/stop", bound(ViewStop, false));
  mux.Handle("POST /api/view/close", bound(ViewClose, false));
}

}  // namespace tulvo::viewer
