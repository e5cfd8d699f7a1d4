// Showing files to the person at the desktop: in the file manager, or with
// the program the desktop opens them with. Every command here is detached
// (the opened program outlives the backend, and nobody waits for it) and
// gets the path as one argument, never through a shell.
#pragma once

#include <optional>
#include <string>

#include "internal/osproc/command.h"

namespace tulvo::osproc {

// A command that shows the file selected in the file manager: through the
// desktop's file manager service on the session bus when one answers, else
// by opening the file's folder in a desktop session (a display and
// xdg-open). None when nothing here can show a file.
std::optional<Command> RevealCmd(const std::string& path);

// A command that opens a file or a web address with the program the desktop
// associates with it.
Command OpenCmd(const std::string& path);

// RevealCmd's two forms, for an absolute path.
Command showItemsCmd(const std::string& path);
Command folderCmd(const std::string& path);

// The file URL of an absolute path, every byte but letters, digits, "-._~"
// and "/" percent-encoded.
std::string fileURL(const std::string& path);

}  // namespace tulvo::osproc
