#include "internal/server/picture/lut_route.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include <fmt/format.h>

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
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  auto [r, p] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (r != root.end()) return std::nullopt;
  return real.string();
}

void appendLE(std::string& out, float v) {
  const auto bits = std::bit_cast<uint32_t>(v);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(char((bits >> shift) & 0xff));
}

}  // namespace

errs::Result<std::string> LutPath(const Server& s, std::string_view name) {
  return LutFile(s.Dir(), name);
}

void Lut(const Server& s, Response& res, Request& req) {
  auto path = LutPath(s, req.Query("name"));
  if (!path) return server::Fail(res, 400, path.error().message());
  // The page reads the project's own LUTs; a file elsewhere on the machine,
  // or a link to one, is answered as missing, so nothing tells it exists.
  auto real = inFolder(s.Dir(), *path);
  if (!real)
    return server::Fail(
        res, 404, fmt::format("the LUT {} is not there", fs::path(*path).filename().string()));
  auto cube = LoadCube(*real);
  if (!cube) return server::Fail(res, 404, cube.error().message());
  const Cube& c = **cube;
  std::string body;
  body.reserve(c.Data.size() * 4);
  for (float v : c.Data) appendLE(body, v);
  res.result(200);
  res.set("X-Size", std::to_string(c.N));
  res.set(server::http::field::content_type, "application/octet-stream");
  res.body() = std::move(body);
}

void LutModule(const Server& s, server::Mux& mux) {
  mux.Handle("GET /api/lut",
             server::need(s, [s](Response& res, Request& req) { Lut(s, res, req); }));
}

}  // namespace tulvo::picture
