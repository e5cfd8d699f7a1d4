// What FFmpeg's loudness meter printed at its end.
#pragma once

#include <string_view>

namespace tulvo::deliver {

struct R128 {
  double I = 0;     // integrated loudness, LUFS
  double peak = 0;  // true peak, dBTP
  bool ok = false;  // both read and finite
};

// The last summary of the text; a missing or unreadable value stays 0 and
// leaves ok false.
R128 R128Summary(std::string_view out);

}  // namespace tulvo::deliver
