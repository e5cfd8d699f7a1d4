// The copy of a project that a recording stage opens: what the page needs
// to show the project, with its media and caches linked, not copied.
#pragma once

#include <string>

#include "internal/errs/error.h"

namespace tulvo::agent {

// Copies the project file, timelines, luts, .claude and CLAUDE.md of the
// project folder into to (made with its parents); Media and cache become
// folders of links to their entries in the real project. Everything else
// stays behind. The first error ends the copy and what was made stays.
errs::Status CopyProject(const std::string& from, const std::string& to);

}  // namespace tulvo::agent
