#include "internal/server/http/capped.h"

#include <algorithm>

namespace tulvo::server {

std::size_t Capped::Write(std::string_view bytes) {
  if (N > 0) {
    std::size_t n = std::min(N, bytes.size());
    W(bytes.substr(0, n));
    N -= n;
  } else if (!over) {
    over = true;
    W("\n… output cut\n");
  }
  return bytes.size();
}

}  // namespace tulvo::server
