/*
 * Answers the HTTP requests that remove and restore sources and that reveal or open files. Each
 * handler reads its JSON body into a small value, refuses unusable input with a 400, then hands
 * the work to the engine, TakeSources, MayOpen or osproc and writes the outcome as JSON. The two
 * module functions at the end bind the handlers to their paths, with a different wrapper for the
 * source routes than for the file actions.
 */
#include "internal/server/projects/source_routes.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/writer.h"
#include "internal/osproc/open.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/reply.h"
#include "internal/server/projects/sources.h"

namespace tulvo::projects {

using nlohmann::json;
using server::Request;
using server::Response;
using server::Server;

namespace {

const char* const errNameThem = "name the sources";
const char* const errNoFile = "no such file";
const char* const errNotOpenable =
    "only a project's pictures, films and sounds, and renders, open here: show anything else with "
    "reveal";

// A remove or restore body; one that does not parse counts as empty.
struct SourcesBody {
  std::vector<std::string> ids;
  bool clips = false;
};

// Wrongly typed parts are dropped rather than refused: ids [1, "s1"] gives just s1, and a clips
// value that isn't a boolean leaves it false. Callers therefore need to handle an empty id list
// themselves.
SourcesBody sourcesBody(const Request& req) {
  SourcesBody out;
  auto j = server::ReadBody(req);
  if (!j || !j->is_object()) return out;
  if (auto it = j->find("ids"); it != j->end() && it->is_array())
    for (const json& id : *it)
      if (id.is_string()) out.ids.push_back(id.get<std::string>());
  if (auto it = j->find("clips"); it != j->end() && it->is_boolean()) out.clips = it->get<bool>();
  return out;
}

// The full path of a reveal or open body, when it names something there.
std::optional<std::string> pathBody(const Request& req) {
  auto j = server::ReadBody(req);
  if (!j || !j->is_object()) return std::nullopt;
  auto it = j->find("path");
  if (it == j->end() || !it->is_string()) return std::nullopt;
  std::string path = it->get<std::string>();
  struct stat st {};
  // A relative path would depend on the server's working directory, so it is refused. stat follows
  // links, which means a link whose target is gone counts as no file.
  if (!std::filesystem::path(path).is_absolute() || ::stat(path.c_str(), &st) != 0)
    return std::nullopt;
  return path;
}

void answerPath(Response& res, const std::string& path) {
  server::WriteJSON(res, json{{"path", path}});
}

void restored(Response& res, const std::vector<std::string>& timelines) {
  server::WriteJSON(res, json{{"ok", true}, {"timelines", timelines}});
}

// The lambda holds its own copy of the Server, so the handler doesn't depend on the caller's
// reference staying alive after registration.
server::Handler bound(const Server& s, void (*route)(const Server&, Response&, Request&)) {
  return [s, route](Response& res, Request& req) { route(s, res, req); };
}

}  // namespace

void RemoveSources(const Server& s, Response& res, Request& req) {
  const SourcesBody body = sourcesBody(req);
  int64_t used = 0;
  // The count is filled in just for the in-use refusal, which is the one answer below that reports
  // it.
  auto taken = TakeSources(s, body.ids, body.clips, &used);
  if (taken) return server::WriteJSON(res, *taken);
  // Other refusals take the common error path; in-use needs its own body, because the page gets
  // the number of clips beside the message.
  if (taken.error().reason() != kInUse) return server::FailFor(res, taken.error(), 409);
  std::string out;
  jsonform::Writer w(out);
  w.beginObject();
  w.key("error");
  w.string(taken.error().message());
  w.key("used");
  w.integer(used);
  w.endObject();
  out += '\n';
  res.result(409);
  res.set(server::http::field::content_type, "application/json");
  res.body() = std::move(out);
}

void RestoreSources(const Server& s, Response& res, Request& req) {
  const SourcesBody body = sourcesBody(req);
  // Checked before the engine is touched, so an unreadable body and an empty list get the same
  // 400.
  if (body.ids.empty()) return server::Fail(res, 400, errNameThem);
  auto e = s.Engine();
  // The flag picks the undo path: with clips the media returns together with its clips and the
  // changed timelines are listed, without it just the sources return and the list is empty.
  if (body.clips) {
    auto undone = e->RestoreMedia(body.ids);
    if (!undone) return server::Fail(res, 409, undone.error().message());
    return restored(res, *undone);
  }
  if (auto st = e->RestoreSources(body.ids); !st)
    return server::Fail(res, 409, st.error().message());
  restored(res, {});
}

// Answers whether the file was shown: where no file manager or desktop is
// there to show it (a browser on a machine without one), the page says
// where the file is instead.
void Reveal(const Server&, Response& res, Request& req) {
  auto path = pathBody(req);
  if (!path) return server::Fail(res, 400, errNoFile);
  std::optional<osproc::Command> cmd = osproc::RevealCmd(*path);
  // Having nothing to show the file with is a normal 200 answer with shown false; the 500 below is
  // for a command that exists but fails to start.
  if (!cmd) return server::WriteJSON(res, json{{"path", *path}, {"shown", false}});
  if (auto st = osproc::Start(*cmd); !st)
    return server::Fail(res, 500, "couldn't show the file: " + st.error().message());
  server::WriteJSON(res, json{{"path", *path}, {"shown", true}});
}

void OpenFile(const Server& s, Response& res, Request& req) {
  auto path = pathBody(req);
  if (!path) return server::Fail(res, 400, errNoFile);
  auto resolved = MayOpen(s, *path);
  if (!resolved) return server::Fail(res, 400, errNotOpenable);
  // The command gets the resolved path that MayOpen checked, not the path as sent, so a link isn't
  // followed a second time to somewhere else.
  osproc::Command cmd = osproc::OpenCmd(*resolved);
  if (auto st = osproc::Start(cmd); !st)
    return server::Fail(res, 500, "couldn't open the file: " + st.error().message());
  // The answer repeats the path as the caller sent it, even when a link's target was opened.
  answerPath(res, *path);
}

void SourcesModule(const Server& s, server::Mux& mux) {
  mux.Handle("POST /api/sources/remove", server::need(s, bound(s, RemoveSources)));
  mux.Handle("POST /api/sources/restore", server::need(s, bound(s, RestoreSources)));
}

void FileActionsModule(const Server& s, server::Mux& mux) {
  mux.Handle("POST /api/reveal", server::appRoute(bound(s, Reveal)));
  mux.Handle("POST /api/open", server::appRoute(bound(s, OpenFile)));
}

}  // namespace tulvo::projects
