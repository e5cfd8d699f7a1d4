/*
 * Turns a helper's name into the path of a file to start, trying a variable, then folders beside
 * the backend, then PATH. The steps run in that order and the first hit returns. When none hits,
 * the result is a success holding empty text, so a caller has to test the text as well as the
 * error.
 */
#include "internal/plughost/program.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

namespace tulvo::plughost {

namespace fs = std::filesystem;

std::string lookAbsolutePath(std::string_view name, std::string_view path) {
  while (true) {
    // With no colon left, substr(0, npos) takes the whole rest, so the last entry is still
    // searched before the loop ends.
    const size_t colon = path.find(':');
    const std::string_view dir = path.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {
      const fs::path candidate = fs::path(dir) / name;
      std::error_code ec;
      if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate.string();
    }
    if (colon == std::string_view::npos) return "";
    path.remove_prefix(colon + 1);
  }
}

errs::Result<std::string> FindProgram(std::string_view name, std::string_view env,
                                      const std::vector<std::string>& dirs) {
  const char* given = std::getenv(std::string(env).c_str());
  if (given && *given) {
    if (*given != '/')
      return errs::Error(errs::Kind::invalid,
                         fmt::format("{} names the program {} by a relative path ({}); give its "
                                     "absolute path",
                                     env, name, given));
    return std::string(given);
  }
  std::error_code ec;
  std::vector<fs::path> folders;
  if (const fs::path self = fs::read_symlink("/proc/self/exe", ec); !ec)
    folders.push_back(self.parent_path());
  folders.insert(folders.end(), dirs.begin(), dirs.end());
  for (const fs::path& folder : folders) {
    const fs::path beside = folder / name;
    // The execute bit isn't tested here, unlike in the PATH search; a failed lookup counts as
    // absent.
    if (fs::exists(beside, ec) && !fs::is_directory(beside, ec)) return beside.string();
  }
  const char* path = std::getenv("PATH");
  return lookAbsolutePath(name, path ? path : "");
}

}  // namespace tulvo::plughost
