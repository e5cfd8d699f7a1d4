/*
 * Builds the stamp from one stat call, which follows symbolic links, so a link gets the stamp of
 * the file it points to.
 */
#include "internal/project/stamp.h"

#include <sys/stat.h>

#include <cstdint>

#include <fmt/format.h>

namespace tulvo::project {

std::string StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  const int64_t nanos =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return fmt::format("{}-{}", static_cast<int64_t>(st.st_size), nanos);
}

}  // namespace tulvo::project
