// The version an outside program says it is, learned in the background so
// that reading a set-up card never waits for the program.
#pragma once

#include <string>

namespace tulvo::setup {

// The version the program at path printed for --version; empty while it
// is being asked, when it printed none (asked again a minute later), or
// for a path that is not there. A replaced program is asked again.
std::string ProgramVersion(const std::string& path);

}  // namespace tulvo::setup
