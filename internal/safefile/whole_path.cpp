/*
 * Refuses a path with a NUL byte anywhere, even last; an empty path passes.
 */
#include "internal/safefile/whole_path.h"

namespace tulvo::safefile {

errs::Status WholePath(std::string_view path) {
  if (path.find('\0') != std::string_view::npos)
    return errs::Error(errs::Kind::invalid, "a path can't hold a NUL byte");
  return {};
}

}  // namespace tulvo::safefile
