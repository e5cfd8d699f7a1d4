/*
 * Writes a text beside its target and renames it into place, so a failed write leaves the old file
 * untouched.
 */
#include "shell/app/settings_file.h"

#include <cstdio>
#include <fstream>

namespace tulvo::shell {

bool replace_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace tulvo::shell
