/*
 * Hands out the path of the tone-mapping table in a folder, writing the table there first if
 * nothing has that name yet.
 */
#include "internal/render/tonemap_lut.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "internal/safefile/write.h"

namespace tulvo::render {

errs::Result<std::string> TonemapLUT(const std::string& folder) {
  const std::string path = folder + "/" + std::string(tonemapFile);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return path;
  // Only a missing path leads to writing; any other failure to look is returned, with nothing
  // made.
  if (errno != ENOENT)
    return errs::Error::System("look at", path, std::error_code(errno, std::generic_category()));
  if (errs::Status made = safefile::MakeDirs(folder, 0755); !made) return made.error();
  if (errs::Status written = safefile::Write(path, TonemapTable(), 0644); !written)
    return written.error();
  return path;
}

}  // namespace tulvo::render
