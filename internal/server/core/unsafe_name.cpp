/*
 * Compiles one pattern on first use and shares it afterwards.
 */
#include "internal/server/core/unsafe_name.h"

namespace tulvo::core {

const re2::RE2& UnsafeName() {
  static const re2::RE2 re("[^A-Za-z0-9 ._-]+");
  return re;
}

}  // namespace tulvo::core
