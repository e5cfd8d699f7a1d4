/*
 * Describes a composition as JSON, with one file's text on request. The operation takes a name, or
 * gets it from a motion clip, and hands it to the lookup, which prefers the project's folder and
 * turns to the built-in starters only when that folder has no index.html. Both routes read the
 * declared params from the page in the same way. A requested path is checked before its file is
 * opened.
 */
#include "internal/server/oprun/motion_source.h"

#include <filesystem>

#include <fmt/format.h>

#include "internal/motion/compositions.h"
#include "internal/motion/embedded.h"
#include "internal/safefile/read.h"
#include "internal/server/oprun/motion_probe.h"

namespace tulvo::oprun {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A file of exactly 2,097,152 bytes is still returned; one byte more is refused.
constexpr int64_t kTextCap = int64_t{2} << 20;

// The declared params and their order, or why the block cannot be read.
void declared(json& out, std::string_view page) {
  auto schema = motion::Schema(page);
  if (!schema) {
    // A block that cannot be read does not fail the call: the message takes the place of params
    // and order, and the files and text can still be returned.
    out["schema_error"] = schema.error().message();
    return;
  }
  // A page that declares no block gives an empty object.
  out["params"] = schema->value_or(json::object());
  out["order"] = motion::Order(page);
}

errs::Result<json> starterSource(const std::string& name, const std::string& path) {
  auto page = motion::EmbeddedBytes("starters/" + name + "/index.html");
  // Both files must be built in for the name to count as a starter.
  if (!page || !motion::EmbeddedBytes("starters/" + name + "/template.json"))
    return errs::Error(
        errs::Kind::notFound,
        fmt::format("no composition {} in the project (motion.templates lists the starters)",
                    name));
  json out = {{"name", name},
              {"starter", true},
              {"files", {"index.html"}},
              {"note",
               "a starter, not a composition in the project: motion.create makes one "
               "from it"}};
  declared(out, *page);
  if (!path.empty()) {
    // Compared as written, so "./index.html" is refused here.
    if (path != "index.html")
      return errs::Error(errs::Kind::notFound,
                         fmt::format("the starter {} has only index.html to read", name));
    out["path"] = path;
    out["text"] = std::string(*page);
  }
  return out;
}

}  // namespace

errs::Result<json> motionSource(const server::Server& s, const std::string& name,
                                const std::string& path) {
  // Checked before the name becomes part of a folder path or a starter's path.
  if (!motion::CompositionName(name))
    return errs::Error(errs::Kind::invalid, "name is a composition in the project's Motion folder");
  const std::string dir = motion::CompositionDir(s.Dir(), name);
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(dir) / "index.html", ec)) return starterSource(name, path);

  auto files = motion::Files(s.Dir(), name);
  if (!files) return files.error();
  json out = {{"name", name}, {"folder", dir}, {"files", json::array()}};
  for (const motion::File& f : *files) out["files"].push_back({{"path", f.path}, {"size", f.size}});
  out["inputs"] = motion::Inputs(dir);
  auto page = safefile::Read(dir + "/index.html");
  if (!page) return page.error();
  declared(out, *page);
  if (path.empty()) return out;

  // Lexically inside and, links followed, still inside.
  const fs::path rel = fs::path(path).lexically_normal();
  // The root has its links resolved as well, or a link above the project would make a file inside
  // look outside. The target is resolved weakly so that a file that does not exist gets the
  // notFound answer below.
  const fs::path root = fs::canonical(dir, ec);
  const fs::path target = fs::weakly_canonical(fs::path(dir) / rel, ec);
  // Compares whole path elements: with the root /p/a, the target /p/ab/x stops at "ab" and is
  // refused, though its text begins with the root's.
  const auto [end, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
  if (rel.is_absolute() || rel.empty() || *rel.begin() == ".." || ec || end != root.end() ||
      target == root)
    return errs::Error(errs::Kind::invalid, "path is a file inside the composition");
  if (!fs::is_regular_file(target, ec))
    return errs::Error(errs::Kind::notFound, fmt::format("the composition has no {}", path));
  // Measured before reading, so a large file is not loaded just to be refused.
  const auto size = int64_t(fs::file_size(target, ec));
  if (size > kTextCap)
    return errs::Error(errs::Kind::invalid,
                       fmt::format("{} is {} KB: too large to read as text", path, size / 1024));
  auto text = safefile::Read(target.string());
  if (!text) return text.error();
  out["path"] = rel.generic_string();
  out["text"] = *text;
  return out;
}

errs::Result<server::OpOut> runMotionSource(server::OpCall& c) {
  std::string name = c.Str("name");
  // A clip wins over a name given with it.
  if (!c.Str("clip").empty()) {
    auto found = motionClip(c);
    if (!found) return found.error();
    // motionClip accepts only motion clips, so there is a motion record to take the name from.
    name = found->second.motion->name;
  }
  if (name.empty())
    return errs::Error(errs::Kind::invalid, "give clip (a motion clip) or name (a composition)");
  auto described = motionSource(c.Srv, name, c.Str("path"));
  if (!described) return described.error();
  server::OpOut out;
  out.Result = std::move(*described);
  return out;
}

}  // namespace tulvo::oprun
