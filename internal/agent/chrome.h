// Finding Chrome or Chromium for the screen recorder.
#pragma once

#include <string>

namespace tulvo::agent {

// The browser's program file: the given one, EDITOR_CHROME, the macOS
// application folders, then google-chrome, google-chrome-stable, chromium
// and chromium-browser on the search path; the first that is there and is
// no folder. Empty when none is.
std::string FindChrome(const std::string& given);

}  // namespace tulvo::agent
