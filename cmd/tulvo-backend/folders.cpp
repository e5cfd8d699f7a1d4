/*
 * Picks folders from the environment and from what is on disk at the time of the call, creating
 * nothing; an empty variable counts as unset.
 */
#include "cmd/tulvo-backend/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tulvo::backend {

namespace fs = std::filesystem;

namespace {

std::string home() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return ".";
}

}  // namespace

std::string VideosFolder() {
  if (const char* v = std::getenv("XDG_VIDEOS_DIR"); v && *v) return v;
  return (fs::path(home()) / "Videos").string();
}

std::string DefaultProjects() {
  fs::path videos = VideosFolder();
  std::error_code ec;
  fs::path labs = videos / "tulvolabs", editor = videos / "tulvoeditor";
  // The error_code overloads report failure without throwing; if the editor folder cannot be
  // examined, tulvolabs is chosen.
  if (fs::is_directory(editor, ec) && !fs::exists(labs, ec)) return editor.string();
  return labs.string();
}

}  // namespace tulvo::backend
