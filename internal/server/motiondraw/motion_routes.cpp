#include "internal/server/motiondraw/motion_routes.h"

#include <charconv>
#include <chrono>
#include <filesystem>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "internal/engine/session/engine.h"
#include "internal/jsonform/record.h"
#include "internal/motion/compositions.h"
#include "internal/motion/embedded.h"
#include "internal/motion/render/browser.h"
#include "internal/motion/sums.h"
#include "internal/safefile/read.h"
#include "internal/server/host/adapters.h"
#include "internal/server/host/callers.h"
#include "internal/server/http/hang_up.h"
#include "internal/server/http/reply.h"
#include "internal/server/http/static_files.h"
#include "internal/server/motiondraw/limit.h"
#include "internal/server/motiondraw/motion_runs.h"
#include "internal/textfmt/base64.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tulvo::motiondraw {

namespace {

using server::Request;
using server::Response;

// The m parameter: the motion record and its length.
struct framed {
  engine::Motion motion;
  int64_t len = 0;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("motion", &framed::motion), field("len", &framed::len)};
  }
};

int64_t wholeOr0(const std::string& text) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

void motionFrame(const server::Server& s, Response& res, Request& req) {
  auto e = s.Engine();
  const std::string tl = req.Query("tl");
  auto live = e ? e->Get(tl) : std::nullopt;
  if (!live) return server::Fail(res, 404, "no timeline " + tl);
  framed asked;
  auto bytes = textfmt::FromBase64URL(req.Query("m"));
  auto parsed = bytes ? jsonform::parse(*bytes) : errs::Result<nlohmann::json>(errs::Error(""));
  if (!parsed || !parsed->is_object() || !parsed->contains("motion") ||
      !jsonform::fromValue(*parsed, asked))
    return server::Fail(res, 400, "m is {motion, len} as base64url JSON");
  auto spec = MotionSpec(s, *live->timeline, asked.motion, req.Query("clip"), asked.len, "");
  if (!spec) return server::Fail(res, 400, spec.error().message());
  const int64_t f = std::clamp<int64_t>(wholeOr0(req.Query("f")), 0, spec->Frames - 1);
  server::HangUpWatch gone(req);
  Limit limit(gone.Token(), 300s);
  auto file = MotionFrameFile(s, limit.token(), *spec, f);
  if (!file) return server::Fail(res, 500, file.error().message());
  auto [first, end] = motion::SumsOf(spec->Cache).Steady(f, spec->Frames);
  server::serveFile(res, req, *file, server::FileOrigin::project);
  if (res.result_int() >= 300) return;
  res.set("X-Steady", fmt::format("{} {}", first, end));
  res.set("X-Motion-Size", fmt::format("{} {}", spec->Pw(), spec->Ph()));
  res.set(server::http::field::content_type, "image/png");
  res.set(server::http::field::cache_control, "max-age=86400");
}

// Adds the page's params and their order, or the schema's fault.
void describePage(nlohmann::json& out, std::string_view page, bool withFault) {
  auto schema = motion::Schema(page);
  if (!schema) {
    if (withFault) out["schema_error"] = schema.error().message();
    return;
  }
  if (!*schema) return;
  out["params"] = **schema;
  out["order"] = motion::Order(page);
}

void motionSourceRoute(const server::Server& s, Response& res, Request& req) {
  auto got = motionSource(s, req.Query("name"), req.Query("path"));
  if (!got) return server::Fail(res, 400, got.error().message());
  server::WriteJSON(res, *got);
}

struct catalogue {
  std::vector<motion::Template> templates;
  std::vector<std::string> libraries, faces;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("templates", &catalogue::templates),
                      field("libraries", &catalogue::libraries), field("faces", &catalogue::faces)};
  }
};

}  // namespace

errs::Result<nlohmann::json> motionSource(const server::Server& s, const std::string& name,
                                          const std::string& path) {
  if (name.empty() || name.find("..") != std::string::npos ||
      name.find_first_of("/\\") != std::string::npos)
    return errs::Error("name is a composition in the project's Motion folder");
  nlohmann::json out = {{"name", name}};
  const std::string project = s.Dir();
  if (auto files = motion::Files(project, name); files) {
    const std::string folder = motion::CompositionDir(project, name);
    out["folder"] = folder;
    out["files"] = nlohmann::json::parse(jsonform::toJSON(*files));
    out["inputs"] = motion::Inputs(folder);
    if (auto page = safefile::Read((fs::path(folder) / "index.html").string(), kMaxText); page)
      describePage(out, *page, true);
    if (path.empty()) return out;
    const fs::path clean = fs::path(path).lexically_normal();
    if (clean.is_absolute() || clean.string().starts_with(".."))
      return errs::Error("path is a file inside the composition");
    const std::string file = (fs::path(folder) / clean).string();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return errs::Error(fmt::format("the composition has no {}", path));
    if (size > kMaxText)
      return errs::Error(fmt::format("{} is {} KB: too large to read as text", path, size / 1024));
    auto text = safefile::Read(file, kMaxText);
    if (!text) return errs::Error(fmt::format("the composition has no {}", path));
    out["path"] = clean.generic_string();
    out["text"] = *text;
    return out;
  }
  auto page = motion::EmbeddedBytes("starters/" + name + "/index.html");
  if (!page)
    return errs::Error(
        fmt::format("no composition {} in the project (motion.templates lists the starters)", name));
  out["starter"] = true;
  out["files"] = {"index.html"};
  out["note"] = "a starter, not a composition in the project: motion.create with template=" +
                name + " makes one from it";
  describePage(out, *page, false);
  if (path.empty()) return out;
  if (path != "index.html")
    return errs::Error(fmt::format("the starter {} has only index.html to read", name));
  out["path"] = "index.html";
  out["text"] = std::string(*page);
  return out;
}

void MotionModule(const server::Server& s, server::Mux& mux) {
  mux.Handle("GET /api/motion/frame",
             server::need(s, [s](Response& res, Request& req) { motionFrame(s, res, req); }));
  mux.Handle("GET /api/motion/templates", server::appRoute([](Response& res, Request&) {
               server::WriteJSON(res, catalogue{motion::Templates(), motion::Libraries(),
                                                motion::Faces()});
             }));
  mux.Handle("GET /api/motion/source", server::need(s, [s](Response& res, Request& req) {
               motionSourceRoute(s, res, req);
             }));
  mux.Handle("GET /api/motion/browser", server::appRoute([](Response& res, Request&) {
               server::WriteJSON(res, motionrender::BrowserProgress());
             }));
  mux.Handle("GET /api/motion/poster", server::appRoute([](Response& res, Request& req) {
               auto poster = motion::Poster(req.Query("template"));
               if (!poster) return server::Plain(res, 404, "404 page not found");
               res.result(200);
               res.set(server::http::field::content_type, "image/jpeg");
               res.set(server::http::field::cache_control, "max-age=86400");
               res.body() = std::string(*poster);
             }));
}

}  // namespace tulvo::motiondraw
