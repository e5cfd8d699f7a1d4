/*
 * Answers HTTP requests to list a project's import queue, add to it or stop it. The handlers keep
 * no state: ImportsModule binds them to one server view, through which each finds the queue. A
 * POST with a multipart content type has its files saved into the Media folder and queued one by
 * one; other bodies are read as JSON paths for Add. Uploads follow the queue's own order:
 * QueueFile under Mu for each file, then a single Begin with the lock released.
 */
#include "internal/server/projects/imports_routes.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/server/host/adapters.h"
#include "internal/server/http/multipart.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/imports.h"
#include "internal/server/projects/uploads.h"

namespace tulvo::projects {

namespace fs = std::filesystem;
using server::Request;
using server::Response;

namespace {

struct startBody {
  std::vector<std::string> paths;
  std::string bin;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("paths", &startBody::paths), field("bin", &startBody::bin)};
  }
};

void listAll(const server::Server& s, Response& res, Request&) {
  server::WriteJSON(res, ImportsOf(s).All());
}

void stopAll(const server::Server& s, Response& res, Request&) {
  server::WriteJSON(res, nlohmann::json{{"stopped", ImportsOf(s).StopNow()}});
}

// Saves each uploaded file into Media and queues it; the files saved
// before a broken part are started all the same.
void upload(const server::Server& s, Response& res, Request& req) {
  auto boundary = server::MultipartBoundary(req.Header("Content-Type"));
  if (!boundary) return server::Fail(res, 400, "send the files as multipart form data");
  const std::string folder = (fs::path(s.Dir()) / "Media").string();
  // EEXIST is the usual case after the first upload, so it passes as success.
  if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    return server::Fail(
        res, 500, errs::Error::System("mkdir", folder, {errno, std::generic_category()}).message());

  server::MultipartReader reader(*boundary, server::BodySource(req));
  Imports& q = ImportsOf(s);
  auto e = s.Engine();
  const engine::Bin media{.id = "media", .name = "Media"};
  std::vector<std::shared_ptr<Import>> made;
  std::optional<errs::Error> broke;
  for (;;) {
    auto part = reader.Next();
    if (!part) {
      broke = part.error();
      break;
    }
    // A null part without an error is the regular end of the body.
    if (!*part) break;
    if ((*part)->name != "file" || (*part)->filename.empty()) continue;
    const std::string name = UploadName((*part)->filename);
    auto saved =
        SaveUpload(folder, name, [&](char* buf, std::size_t n) { return reader.Read(buf, n); });
    // Taken after the bytes are saved, so a slow upload doesn't block the queue; status, error and
    // wrote change before others can see the entry.
    std::lock_guard lock(q.Mu);
    auto imp = q.QueueFile(e, saved ? saved->path : (fs::path(folder) / name).string(), media);
    if (!saved) {
      imp->status = "failed";
      imp->error = "It could not be saved: " + saved.error().message();
    } else if (imp->status == "queued") {
      // A skipped import gets no mark, since its file belongs to a source already in the project.
      imp->wrote = saved->wrote;
    }
    made.push_back(imp);
  }
  // Begin comes before the check of broke, or files already queued would sit in the list without
  // reaching the worker.
  auto started = q.Begin(made);
  if (broke) return server::Fail(res, 400, broke->message());
  if (!started) return server::FailFor(res, started.error(), 400);
  server::WriteJSON(res, *started);
}

void start(const server::Server& s, Response& res, Request& req) {
  if (req.Header("Content-Type").starts_with("multipart/")) return upload(s, res, req);
  startBody b;
  // A body that does not read names nothing, and is answered so.
  (void)server::ReadJSON(req, b);
  auto made = ImportsOf(s).Add(b.paths, b.bin);
  if (!made) return server::FailFor(res, made.error(), 400);
  server::WriteJSON(res, *made);
}

}  // namespace

void ImportsModule(const server::Server& s, server::Mux& mux) {
  // The server view and the route are captured by value, because the handlers run after this
  // function has returned.
  auto bind = [s](void (*route)(const server::Server&, Response&, Request&)) -> server::Handler {
    return [s, route](Response& res, Request& req) { route(s, res, req); };
  };
  mux.Handle("GET /api/imports", server::need(s, bind(listAll)));
  mux.Handle("POST /api/imports", server::need(s, bind(start)));
  mux.Handle("POST /api/imports/stop", server::need(s, bind(stopAll)));
}

}  // namespace tulvo::projects
