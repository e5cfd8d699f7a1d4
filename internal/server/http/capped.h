// Keeps at most N bytes of a child program's output and notes the cut once,
// never reporting a failed write to the child.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace tulvo::server {

struct Capped {
  std::function<void(std::string_view)> Out;  // where the bytes go
  std::size_t Left = 0;                       // how many may still pass
  bool over = false;                          // the cut note was written

  // Always reports the whole length as written.
  std::size_t Write(std::string_view bytes);
};

}  // namespace tulvo::server
