// The motion-browser sub-command: fetches the browser motion clips are
// drawn in into a folder and prints its path.
#pragma once

#include <string>

namespace tulvo::backend {

// The exit status: 0 with the path on standard output, else 1 with the
// error on standard error.
int MotionBrowser(const std::string& folder);

}  // namespace tulvo::backend
