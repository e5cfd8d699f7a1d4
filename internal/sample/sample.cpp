/*
 * Answers the request as soon as the project exists and leaves the footage to a detached thread,
 * which queues each finished file for import. A second thread polls for the project's closing and
 * turns it into a stop token shared by the tool check, the making and the callback.
 */
#include "internal/sample/sample.h"

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <thread>

#include <nlohmann/json.hpp>

#include "internal/logtail/log.h"
#include "internal/sample/footage.h"
#include "internal/server/host/callers.h"
#include "internal/server/host/tool_waits.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/imports.h"
#include "internal/server/routes/project_routes.h"

namespace tulvo::sample {

namespace fs = std::filesystem;

// How often the making looks whether its project has closed.
constexpr std::chrono::milliseconds kGoneLook{200};

void fillSample(std::shared_ptr<server::Proj> p, const std::string& media) {
  std::stop_source making;
  // Declared after making, which it uses by reference, so it is destroyed first: its destructor
  // requests a stop and joins the thread while making still exists.
  std::jthread watcher([&](std::stop_token done) {
    while (!done.stop_requested())
      if (p->Gone.WaitFor(kGoneLook)) {
        making.request_stop();
        return;
      }
  });
  const std::stop_token stop = making.get_token();
  const server::Server& view = p->View;

  errs::Status st = server::EnsureTool(view, stop, "ffmpeg");
  if (st)
    st = Make(stop, media, [&](const std::string& path) {
      // A closed project takes no more imports.
      if (stop.stop_requested()) return;
      // A refused import is only logged, so the remaining files are still made and offered.
      auto added = projects::ImportsOf(view).Add({path}, "");
      if (!added)
        logtail::Logf("sample: {}: {}", fs::path(path).filename().string(),
                      added.error().message());
    });
  // After a close, the error is just the result of the stop, so it is neither logged nor shown.
  if (!st && !stop.stop_requested()) {
    logtail::Logf("sample: {}", st.error().message());
    projects::ImportsOf(view).Failed(
        media, "the sample footage couldn't be made: " + st.error().message());
  }
  making.request_stop();
}

void NewSample(const server::Server& s, server::Response& res, server::Request& req) {
  auto p = server::makeProject(s, res, req);
  if (!p) return;
  std::string media = (fs::path(p->Where) / "Media").string();
  size_t files = Files(media).size();
  // The thread outlives this call, so it copies p and media; its p keeps the project object alive
  // until the making ends.
  std::thread([p, media] { fillSample(p, media); }).detach();
  server::WriteJSON(res, nlohmann::json{{"path", p->Where}, {"id", p->Id}, {"files", files}});
}

void Routes(const server::Server& s, server::Mux& mux) {
  mux.Handle("POST /api/projects/sample",
             server::appRoute(
                 [s](server::Response& res, server::Request& req) { NewSample(s, res, req); }));
}

}  // namespace tulvo::sample
