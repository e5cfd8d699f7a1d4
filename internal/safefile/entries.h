// Listing a folder in a fixed order, so walks over user folders give the
// same answer every time.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace tulvo::safefile {

// The entries of the folder dir in byte order of their names. A folder
// that cannot be opened sets ec and gives none; an entry that cannot be
// read ends the listing with the entries read before it.
std::vector<std::filesystem::directory_entry> SortedEntries(const std::filesystem::path& dir,
                                                            std::error_code& ec);

}  // namespace tulvo::safefile
