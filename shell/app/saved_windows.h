// windows.json: the windows the shell opens again at its next start.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/app/shell_state.h"

namespace tulvo::shell {

// Pretty JSON, two spaces a level, one object per entry in label order.
std::string windows_json(const std::map<std::string, WindowEntry>& entries);

// Writes through windows.json.tmp and a rename; failures are silent.
void write_windows_file(const std::string& dir, const std::string& text);

struct RestoreItem {
  std::string word;  // "home" or a project id
  std::optional<WindowPlace> place;
};

// The windows to open from the file's text, in file order. open: the
// backend's open projects when it is ready (a project not among them comes
// back as a home window). A project listed twice opens once.
std::vector<RestoreItem> restore_items(const std::string& text,
                                       const std::optional<std::vector<std::string>>& open);

}  // namespace tulvo::shell
