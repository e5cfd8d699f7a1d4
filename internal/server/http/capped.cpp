/*
 * Forwards bytes while the budget lasts; the first write that finds it at zero puts out the note.
 */
#include "internal/server/http/capped.h"

#include <algorithm>

namespace tulvo::server {

std::size_t Capped::Write(std::string_view bytes) {
  if (Left > 0) {
    std::size_t n = std::min(Left, bytes.size());
    Out(bytes.substr(0, n));
    Left -= n;
  } else if (!over) {
    over = true;
    Out("\n… output cut\n");
  }
  return bytes.size();
}

}  // namespace tulvo::server
