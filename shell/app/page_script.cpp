/*
 * Reads a script file after checking its type, owner and permissions, and gives nothing if any
 * check or the reading fails.
 */
#include "shell/app/page_script.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell/service/backend_client.h"

namespace tulvo::shell {

std::optional<std::string> read_page_script(const std::string& path) {
  // stat() follows symbolic links, so the checks apply to the target. 022 is the write bit for
  // group and for others.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 022))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  if (!in || !valid_utf8(text.str())) return std::nullopt;
  return text.str();
}

}  // namespace tulvo::shell
