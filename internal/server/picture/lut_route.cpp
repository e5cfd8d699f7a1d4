/*
 * Answers the page's requests for LUT files and colour transforms as tables of raw little-endian
 * floats, and for the colour spaces as JSON. A LUT request passes three gates in order: its name
 * must resolve to a path, that path must lie in the project folder or be named by a grade, and the
 * file must load. Colour tables need no file: a transform is picked from the query and baked for
 * each request. The module functions at the end bind the handlers to their routes behind the
 * open-project check.
 */
#include "internal/server/picture/lut_route.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "internal/colour/inputs.h"
#include "internal/colour/library.h"
#include "internal/engine/model/timeline.h"
#include "internal/engine/session/engine.h"
#include "internal/server/host/adapters.h"
#include "internal/server/http/reply.h"
#include "internal/server/picture/lut_file.h"

namespace tulvo::picture {

namespace fs = std::filesystem;
using server::Request;
using server::Response;
using server::Server;

namespace {

// The file with its links followed, when that lies in the folder.
std::optional<std::string> inFolder(const std::string& folder, const std::string& path) {
  std::error_code ec;
  // Both sides are made canonical, so links and ".." can't make an outside file look inside. A
  // missing file fails here too and gives the same empty answer as one outside.
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  // Compares whole path components, so /proj-old doesn't count as inside /proj. Reaching the end
  // of root means that all of it matched.
  auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (r != root.end()) return std::nullopt;
  return real.string();
}

// Whether a grade of the project's timelines, a clip's own or one of its
// nodes', names the LUT at path, so the frames and renders read it.
bool named(const Server& s, const std::string& path) {
  const auto e = s.Engine();
  if (!e) return false;
  const std::string dir = s.Dir();
  const auto names = [&](const engine::Grade& g) {
    if (g.lut.empty()) return false;
    auto file = LutFile(dir, g.lut);
    // Both sides have been through LutFile, so a grade's "/x/../x/a.cube" matches "/x/a.cube".
    return file && *file == path;
  };
  for (const auto& t : e->Timelines())
    for (const engine::Clip& c : t->clips) {
      if (c.grade && names(*c.grade)) return true;
      for (const engine::Secondary& node : c.secondaries)
        if (names(node.grade)) return true;
    }
  return false;
}

void appendLE(std::string& out, float v) {
  // Shifting the bits out, lowest byte first, gives the same bytes on any host: 1.0f is 0x3f800000
  // and goes out as 00 00 80 3f.
  const auto bits = std::bit_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((bits >> shift) & 0xff));
}

std::string littleEndian(const std::vector<float>& values) {
  std::string body;
  body.reserve(values.size() * 4);
  for (float v : values) appendLE(body, v);
  return body;
}

struct colourLists {
  std::vector<colour::Input> inputs;
  std::vector<std::string> views;
  std::string config;
  static constexpr auto fields() {
    using namespace jsonform;
    return std::tuple{field("inputs", &colourLists::inputs), field("views", &colourLists::views),
                      field("config", &colourLists::config)};
  }
};

}  // namespace

errs::Result<std::string> LutPath(const Server& s, std::string_view name) {
  return LutFile(s.Dir(), name);
}

void Lut(const Server& s, Response& res, Request& req) {
  auto path = LutPath(s, req.Query("name"));
  if (!path) return server::Fail(res, 400, path.error().message());
  // The page reads the project's own LUTs and those its grades name; any
  // other file on the machine, or a link to one, is answered as missing, so
  // nothing tells it exists.
  std::optional<std::string> real = inFolder(s.Dir(), *path);
  // Links are not followed here: a link in the LUTs folder to a file outside is served while a
  // grade names the link itself.
  if (!real && named(s, *path)) real = *path;
  if (!real)
    return server::Fail(
        res, 404, fmt::format("the LUT {} is not there", fs::path(*path).filename().string()));
  // Past this point the caller may know of the file, so a failed read is answered with its real
  // reason.
  auto cube = LoadCube(*real);
  if (!cube) return server::Fail(res, 404, cube.error().message());
  const Cube& c = **cube;
  res.result(200);
  res.set("X-Size", std::to_string(c.N));
  res.set(server::http::field::content_type, "application/octet-stream");
  res.body() = littleEndian(c.Data);
}

void ColourTable(Response& res, Request& req) {
  constexpr int n = 33;
  // This error stands when no parameter is given; an empty one counts as not given. The first of
  // input, view and back wins.
  errs::Result<colour::TransformPtr> t = errs::Error("say input, view or back");
  double hi = 1;
  if (const std::string id = req.Query("input"); !id.empty()) {
    t = colour::ToWorking(id);
  } else if (const std::string view = req.Query("view"); !view.empty()) {
    t = colour::ToView(view);
    hi = 1.25;
  } else if (const std::string back = req.Query("back"); !back.empty()) {
    t = colour::FromView(back);
  }
  if (!t) return server::Fail(res, 404, t.error().message());
  res.result(200);
  res.set("X-Size", std::to_string(n));
  res.set("X-Domain", fmt::format("{},{}", 0.0, hi));
  res.set(server::http::field::cache_control, "max-age=86400");
  res.set(server::http::field::content_type, "application/octet-stream");
  // hi must match the X-Domain sent above, or the page would scale its lookups wrongly.
  res.body() = littleEndian((*t)->Cube(n, 0, hi));
}

void ColourInputs(Response& res, Request&) {
  server::WriteJSON(res, colourLists{colour::Inputs(), colour::Views(), colour::Config()});
}

void LutModule(const Server& s, server::Mux& mux) {
  // The handler keeps its own copy of s, as it runs after this function has returned.
  mux.Handle("GET /api/lut",
             server::need(s, [s](Response& res, Request& req) { Lut(s, res, req); }));
}

void ColourModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/colour", server::need(s, ColourTable));
  mux.Handle("GET /api/colour/inputs", server::need(s, ColourInputs));
}

}  // namespace tulvo::picture
