#include "internal/server/projects/path_asks.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "internal/engine/session/engine.h"
#include "internal/server/projects/asking.h"

namespace tulvo::projects {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::array<PathReach, 13> kReaches{{
    {"deliver.render", "path", "writes"},
    {"motion.export", "path", "writes"},
    {"interchange.export", "path", "writes"},
    {"grade.cdl", "path", "writes"},
    {"media.import", "paths", "reads"},
    {"media.sequence", "path", "reads"},
    {"interchange.import", "path", "reads"},
    {"media.subtitles", "path", "reads"},
    {"media.font_import", "path", "reads"},
    {"media.lut_import", "path", "reads"},
    {"media.transcribe", "path", "reads"},
    {"media.relink", "path", "reads"},
    {"media.relink", "folder", "reads"},
}};

// The card names this many paths and counts the rest.
constexpr std::size_t kShownPaths = 5;

const char* const kPathHint =
    "Keep to the project's folder, or say in your answer which file you need and why";

// The project's folder: the engine's while it is loaded, else the one the
// project was opened from; empty for the project-less view.
std::string projectFolder(const server::Server& s) {
  if (auto e = s.Engine()) return e->Dir();
  return s.proj ? s.proj->Where : std::string();
}

// The texts an argument holds: itself, or the texts of its list.
std::vector<std::string> pathsIn(const json& v) {
  std::vector<std::string> out;
  if (v.is_string()) out.push_back(v.get<std::string>());
  if (v.is_array())
    for (const auto& e : v)
      if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::string shown(const std::vector<std::string>& paths) {
  std::string out;
  for (std::size_t i = 0; i < paths.size() && i < kShownPaths; ++i) {
    if (i) out += ", ";
    out += paths[i];
  }
  if (paths.size() > kShownPaths) out += fmt::format(" and {} more", paths.size() - kShownPaths);
  return out;
}

}  // namespace

std::span<const PathReach> PathReaches() { return kReaches; }

namespace {

// The path with ".." and the symlinks of what exists resolved, and no
// trailing separator.
fs::path resolvedPath(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(p, ec);
  // A folder on the way that cannot be read leaves the path as written.
  if (ec) r = p.lexically_normal();
  if (r.has_relative_path() && r.filename().empty()) r = r.parent_path();
  return r;
}

}  // namespace

std::string Resolved(const std::string& folder, std::string_view path) {
  fs::path p{std::string(path)};
  if (p.is_relative()) p = fs::path(folder) / p;
  return resolvedPath(p).string();
}

bool Outside(const std::string& folder, std::string_view path) {
  // The system would cut the path at a NUL byte where this check does not.
  if (folder.empty() || path.find('\0') != std::string_view::npos) return true;
  const fs::path rel =
      fs::path(Resolved(folder, path)).lexically_relative(resolvedPath(fs::path(folder)));
  return rel.empty() || *rel.begin() == "..";
}

std::vector<std::string> OutsidePaths(const server::Server& s, std::string_view op,
                                      const registry::Args& args) {
  std::vector<std::string> out;
  const std::string folder = projectFolder(s);
  for (const PathReach& r : kReaches) {
    if (r.op != op) continue;
    auto it = args.find(std::string(r.param));
    if (it == args.end()) continue;
    for (const std::string& path : pathsIn(it->second))
      if (Outside(folder, path)) out.push_back(folder.empty() ? path : Resolved(folder, path));
  }
  return out;
}

errs::Status AskForPaths(const server::Server& s, std::string_view op, const registry::Args& args,
                         const server::ToolCtx& ctx) {
  const PathReach* reach = nullptr;
  for (const PathReach& r : kReaches)
    if (r.op == op) reach = &r;
  if (!reach) return {};
  // The system would end the name at the NUL: the file reached would not
  // be the one the call names. No caller may name such a path.
  for (const PathReach& r : kReaches) {
    if (r.op != op) continue;
    auto it = args.find(std::string(r.param));
    if (it == args.end()) continue;
    for (const std::string& path : pathsIn(it->second))
      if (path.find('\0') != std::string::npos)
        return errs::Error(errs::Kind::invalid,
                           fmt::format("the {} of {} can't hold a NUL byte", r.param, op));
  }
  const bool script = !ctx.Token.empty();
  const bool agent = !ctx.Run.empty() || ctx.By == "agent";
  if (!script && !agent) return {};
  const std::vector<std::string> outside = OutsidePaths(s, op, args);
  if (outside.empty()) return {};
  const std::string where =
      fmt::format("{} {} outside the project: {}", op, reach->verb, shown(outside));
  if (script)
    return errs::Hinted(errs::Error(where + "; a script can't, and the artist can do it"),
                        kPathHint);
  if (ctx.Run.empty())
    return errs::Hinted(errs::Error(where + "; only the agent's own turn can ask for it"),
                        kPathHint);
  Step card{
      .kind = "ask",
      .text = where,
      .options = {{"allow_once", "Allow", "allow_once"}, {"reject_once", "Don't", "reject_once"}}};
  if (runs::AgentsOf(s).ParkStep(ctx.Run, std::move(card)) == "allow_once") return {};
  return errs::Hinted(errs::Error(fmt::format("the artist did not allow {}", op)), kPathHint);
}

}  // namespace tulvo::projects
