// Where this backend keeps things on Linux.
#pragma once

#include <string>

namespace tulvo::backend {

// The user's Videos folder: XDG_VIDEOS_DIR, else ~/Videos.
std::string VideosFolder();

// Where new projects go when neither the flag nor the settings say:
// "tulvolabs" in the Videos folder, or an existing "tulvoeditor" there
// while "tulvolabs" does not exist.
std::string DefaultProjects();

}  // namespace tulvo::backend
