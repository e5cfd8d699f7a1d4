// Finding an outside program on this machine: the search path first, then
// the folders where per-user installers put programs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tulvo::agent {

// The program's full path, or empty text.
std::string Look(std::string_view name);

// Adds a folder tried last, such as the one the app installs programs in.
void LookAlsoIn(const std::string& folder);

// The folders tried after the search path, in order, for these home
// folders (the user's, then the account's when it differs).
std::vector<std::string> lookFolders(const std::vector<std::string>& homes);

}  // namespace tulvo::agent
