// The name of an analysis's folder inside the project's Structures folder.
#pragma once

#include <string>
#include <string_view>

namespace tulvo::server_reference {

// The text with every character but letters A-Z a-z, digits, blank, "_",
// "." and "-" removed and blanks trimmed; empty when only dots are left,
// so the name always stays one folder below Structures.
std::string CleanName(std::string_view text);

// The first of the wanted name, the source's name and its id that is not
// empty once cleaned; "reference" when none is.
std::string FolderName(std::string_view wanted, std::string_view sourceName,
                       std::string_view sourceID);

}  // namespace tulvo::server_reference
