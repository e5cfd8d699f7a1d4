/*
 * Filters a name down to a small set of ASCII characters, then tries the candidates in order until
 * one has something left.
 */
#include "internal/server/reference/folder_name.h"

namespace tulvo::server_reference {

namespace {

// The bytes of a UTF-8 letter outside ASCII fail each range, so "été" keeps only its t.
bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '.' || c == '-';
}

}  // namespace

std::string CleanName(std::string_view text) {
  std::string out;
  for (char c : text)
    if (kept(c)) out += c;
  // Trimming comes after the filter, as a removed character can leave a blank at an end.
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  out = out.substr(first, out.find_last_not_of(' ') - first + 1);
  // "." and ".." name the folder itself or its parent.
  if (out.find_first_not_of('.') == std::string::npos) return "";
  return out;
}

std::string FolderName(std::string_view wanted, std::string_view sourceName,
                       std::string_view sourceID) {
  for (std::string_view candidate : {wanted, sourceName, sourceID})
    if (std::string name = CleanName(candidate); !name.empty()) return name;
  return "reference";
}

}  // namespace tulvo::server_reference
