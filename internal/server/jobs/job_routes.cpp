/*
 * Joins four HTTP routes to the project's render queue. Each handler finds the queue with JobsOf,
 * passes on what the request names, and answers with JSON, an empty 204, the file's bytes or an
 * error. JobsModule wraps every handler in server::need before giving it to the mux, so a request
 * meets that check before the handler runs.
 */
#include "internal/server/jobs/job_routes.h"

#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"
#include "internal/server/jobs/asker.h"
#include "internal/server/jobs/jobs_area.h"
#include "internal/server/jobs/queue_render.h"
#include "internal/textfmt/ascii_name.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

using server::Request;
using server::Response;

namespace {

void list(const server::Server& s, Response& res, Request&) {
  server::WriteJSON(res, JobsOf(s).All());
}

void start(const server::Server& s, Response& res, Request& req) {
  RenderAsk ask;
  if (auto st = server::ReadJSON(req, ask); !st)
    return server::Fail(res, 400, st.error().message());
  auto queued = JobsOf(s).QueueRender(ask, AskerOf(req));
  // The 400 isn't the answer to every refusal: an unknown timeline comes back as 404.
  if (!queued) return server::FailFor(res, queued.error(), 400);
  server::WriteJSON(res, *queued);
}

void cancel(const server::Server& s, Response& res, Request& req) {
  // A job that has already ended still answers 204; only an unknown id is a 404.
  if (!JobsOf(s).StopJob(std::string(req.PathValue("id"))))
    return server::Fail(res, 404, "no such render");
  res.result(204);
  res.body().clear();
}

// A finished job's file. A sequence's folder is no file, and answers as
// missing: its frames are not listed here.
void file(const server::Server& s, Response& res, Request& req) {
  Jobs& q = JobsOf(s);
  std::string path;
  if (auto job = q.Find(std::string(req.PathValue("id")))) {
    // The run changes these fields on another thread. The path is copied out, so the lock isn't
    // held while the file is sent.
    std::lock_guard lock(q.Mu);
    if (job->status == "done") path = job->path;
  }
  if (path.empty()) return server::Plain(res, 404, "404 page not found");
  server::serveFile(res, req, path, server::FileOrigin::project);
  const int status = res.result_int();
  // 200 is the whole file and 206 a range of it. Any value of download will do, even 0.
  if ((status == 200 || status == 206) && !req.Query("download").empty()) {
    const std::string name = path.substr(path.rfind('/') + 1);
    res.set(server::http::field::content_disposition,
            "attachment; filename=" + textfmt::Quote(textfmt::AsciiName(name)));
  }
}

}  // namespace

void JobsModule(const server::Server& s, server::Mux& mux) {
  // Project routes: no queue answers without a project, and a script's
  // write passes only where the script guard lets it.
  auto bind = [s](void (*route)(const server::Server&, Response&, Request&)) -> server::Handler {
    return server::need(s, [s, route](Response& res, Request& req) { route(s, res, req); });
  };
  mux.Handle("GET /api/jobs", bind(list));
  mux.Handle("POST /api/jobs", bind(start));
  mux.Handle("POST /api/jobs/{id}/cancel", bind(cancel));
  mux.Handle("GET /api/jobs/{id}/file", bind(file));
}

}  // namespace tulvo::jobs
