// Which open project answers a request.
#include <atomic>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "internal/server/host/project_prefix.h"
#include "internal/server/host/projects.h"
#include "internal/server/host/recovered.h"
#include "internal/server/http/reply.h"
#include "internal/textfmt/textfmt.h"

namespace tulvo::server {

std::shared_ptr<Proj> current(Host& h) {
  if (auto p = h.Reg.Shown()) return p;
  auto all = ListProjects(h);
  return all.empty() ? nullptr : all.back();
}

Choice which(Host& h, Request& req) {
  std::string key;
  if (auto named = splitProject(req.path); named.ok) {
    req.path = named.rest;
    key = named.id;
  }
  if (std::string_view token = req.Header("X-Tulvo-Script");
      !token.empty() && h.Near.ScriptProject) {
    if (auto own = h.Near.ScriptProject(token)) {
      if (!key.empty() && key != own->Id)
        return {nullptr, 403, "a script the agent runs works only in its own project"};
      return {own};
    }
  }
  if (key.empty()) key = std::string(req.Header("X-Tulvo-Project"));
  if (key.empty() && req.path != "/api/fs") key = req.Query("project");
  if (!key.empty()) {
    if (auto p = Find(h, key)) return {p};
    if (req.path.starts_with("/api/") && req.path != "/api/app" && req.path != "/api/events")
      return {
          nullptr, 404,
          fmt::format("no open project is {}: tulvo.projects() lists them", textfmt::Quote(key))};
    return {h.Reg.None};
  }
  if (req.path.starts_with("/mcp/")) {
    // A project's agents are given its /p/{id} address: without one the
    // thread is the project-less view's, else that of the open project
    // whose runs know it, never the shown project's by default.
    std::string_view thread = std::string_view(req.path).substr(5);
    auto knows = [&](const std::shared_ptr<Proj>& p) {
      return p && p->Services && p->Services->KnowsThread(thread);
    };
    if (knows(h.Reg.None)) return {h.Reg.None};
    for (auto& p : ListProjects(h))
      if (knows(p)) return {p};
    return {nullptr, 404,
            fmt::format("no agent thread is {}", textfmt::Quote(std::string(thread)))};
  }
  if (auto p = current(h)) return {p};
  return {h.Reg.None};
}

void serveProject(Host& h, Response& res, Request& req) {
  // Whether any of the answer went out, which no 500 may follow.
  // Shared: a stream may keep the writer past this call.
  auto started = std::make_shared<std::atomic<bool>>(false);
  if (req.Raw)
    req.Raw = [raw = std::move(req.Raw), started](std::string_view bytes) {
      *started = true;
      return raw(bytes);
    };
  try {
    if (h.Near.Note) h.Near.Note();
    Choice c = which(h, req);
    if (!c.proj) return Fail(res, c.status, c.message);
    if (!c.proj->Id.empty()) {
      if (h.Near.Wake) {
        if (auto st = h.Near.Wake(*c.proj); !st)
          return Fail(res, 500, "the project can't be read again: " + st.error().message());
      }
      c.proj->Seen = NowNanos();
    }
    c.proj->Mux.Serve(res, req);
  } catch (...) {
    Recovered(h, res, req, std::current_exception(), *started || req.Streamed);
  }
}

}  // namespace tulvo::server
