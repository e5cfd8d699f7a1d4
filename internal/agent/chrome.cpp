/*
 * Lists candidate paths in order of preference, then returns the first that exists and isn't a
 * folder; that it can be run isn't checked.
 */
#include "internal/agent/chrome.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "internal/osproc/look_path.h"

namespace tulvo::agent {

namespace fs = std::filesystem;

std::string FindChrome(const std::string& given) {
  std::vector<std::string> candidates{given};
  if (const char* env = std::getenv("EDITOR_CHROME")) candidates.emplace_back(env);
  candidates.emplace_back("/Applications/Google Chrome.app/Contents/MacOS/Google Chrome");
  candidates.emplace_back("/Applications/Chromium.app/Contents/MacOS/Chromium");
  for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"})
    candidates.push_back(osproc::LookPath(name));
  for (const std::string& c : candidates) {
    // With an error code the file checks don't throw, so a path that can't be examined is passed
    // over and the search goes on.
    std::error_code ec;
    if (!c.empty() && fs::exists(c, ec) && !fs::is_directory(c, ec)) return c;
  }
  return "";
}

}  // namespace tulvo::agent
