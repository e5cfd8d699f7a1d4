/*
 * Splits a path into the path without its extension and the bare name.
 */
#include "internal/deliver/encoders.h"

namespace tulvo::deliver {

SeqPlace SeqOut(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // The dot in a.b/shot belongs to the folder, so nothing is cut.
  if (dot == std::string::npos || dot < base) dot = path.size();
  return {path.substr(0, dot), path.substr(base, dot - base)};
}

}  // namespace tulvo::deliver
