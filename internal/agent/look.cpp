/*
 * Finds a program by name in three stages, and the first hit wins: the search path, then
 * well-known per-user folders, then folders registered at run time. Look runs the stages and
 * builds the second list anew on each call, so a tool installed meanwhile is found. The registered
 * folders are shared state behind a mutex.
 */
#include "internal/agent/look.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "internal/osproc/look_path.h"

namespace tulvo::agent {

namespace fs = std::filesystem;

namespace {

// Follows links, so a link to a program counts and a dangling one doesn't. The error code keeps an
// unreadable folder from throwing; it reads as no program.
bool isProgram(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

std::vector<std::string> homes() {
  std::vector<std::string> out;
  if (const char* h = std::getenv("HOME"); h && *h) out.push_back(h);
  if (const passwd* pw = ::getpwuid(::getuid());
      pw && pw->pw_dir && *pw->pw_dir && std::find(out.begin(), out.end(), pw->pw_dir) == out.end())
    out.push_back(pw->pw_dir);
  return out;
}

std::mutex ownMu;
std::vector<std::string> own;  // the app's own folders

}  // namespace

void LookAlsoIn(const std::string& folder) {
  std::lock_guard lock(ownMu);
  if (std::find(own.begin(), own.end(), folder) == own.end()) own.push_back(folder);
}

std::vector<std::string> lookFolders(const std::vector<std::string>& homes) {
  std::vector<std::string> out{"/opt/homebrew/bin", "/usr/local/bin"};
  for (const auto& home : homes) {
    for (const char* sub : {"/.local/bin", "/.claude/local", "/.npm-global/bin", "/.bun/bin",
                            "/.volta/bin", "/.cargo/bin"})
      out.push_back(home + sub);
    // Node versions in descending text order, as the names sort.
    std::vector<std::string> versions;
    // With an error code, a missing .nvm folder gives an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& entry :
         fs::directory_iterator(fs::path(home) / ".nvm" / "versions" / "node", ec))
      versions.push_back((entry.path() / "bin").string());
    std::sort(versions.rbegin(), versions.rend());
    out.insert(out.end(), versions.begin(), versions.end());
  }
  return out;
}

std::string Look(std::string_view name) {
  if (name.empty()) return "";
  if (std::string hit = osproc::LookPath(name); !hit.empty()) return hit;
  for (const auto& dir : lookFolders(homes()))
    if (fs::path candidate = fs::path(dir) / name; isProgram(candidate)) return candidate.string();
  // Taken only for the last stage, so LookAlsoIn doesn't wait while the other folders are
  // searched.
  std::lock_guard lock(ownMu);
  for (const auto& dir : own)
    if (fs::path candidate = fs::path(dir) / name; isProgram(candidate)) return candidate.string();
  return "";
}

}  // namespace tulvo::agent
