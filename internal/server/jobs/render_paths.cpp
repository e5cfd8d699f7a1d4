/*
 * Compares render paths and looks for untaken names. The comparisons work on text tidied by one
 * helper, and only samePath goes on to ask the file system; freeName leaves that judgement to its
 * caller's test.
 */
#include "internal/server/jobs/render_paths.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "internal/textfmt/textfmt.h"

namespace tulvo::jobs {

namespace fs = std::filesystem;

namespace {

// Makes "/out/b/../a/" into "/out/a"; the root keeps its slash.
std::string cleaned(const std::string& path) {
  std::string s = fs::path(path).lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

bool samePath(const std::string& a, const std::string& b) {
  const std::string ca = cleaned(a), cb = cleaned(b);
  // Letter case counts: these file systems tell Cut.mov from cut.mov.
  if (ca == cb) return true;
  std::error_code ec;
  // A path with no file behind it matches by its text alone.
  return fs::exists(ca, ec) && fs::exists(cb, ec) && fs::equivalent(ca, cb, ec);
}

bool within(const std::string& file, const std::string& folder) {
  const std::string rel = fs::path(cleaned(file)).lexically_relative(cleaned(folder)).string();
  // Only a whole ".." step leads out of the folder: "..name.png" lies inside.
  return !rel.empty() && rel != "." && rel != ".." && !rel.starts_with("../");
}

std::string freeName(const std::string& path, const std::function<bool(const std::string&)>& fits) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // In "/o.d/seq" the dot belongs to a folder, so there is no extension.
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string base = hasExt ? path.substr(0, dot) : path;
  const std::string ext = hasExt ? path.substr(dot) : "";
  if (fits(path)) return path;
  std::string candidate;
  for (int i = 2; i <= 9999; ++i) {
    candidate = fmt::format("{} {}{}", base, i, ext);
    if (fits(candidate)) return candidate;
  }
  return candidate;
}

}  // namespace tulvo::jobs
