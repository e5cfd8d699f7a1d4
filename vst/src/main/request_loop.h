// The request loop of tulvo-vst: one JSON request line in, one compact
// reply line out, its keys in byte order, until standard input ends.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "internal/keptmap/kept_map.h"

namespace tulvo::vst {

// The reply line, with its LF, to one line that is not blank; a render
// leaves its shared file's mapping in shared for the next.
std::string answer(std::string_view line, keptmap::KeptMap& shared);

// Serves lines from in until it ends or fails to read, or a reply cannot
// be written or flushed; returns the exit status, 0. The program must
// ignore SIGPIPE, so that a closed pipe makes a failed write.
int serve(std::FILE* in, std::FILE* out);

}  // namespace tulvo::vst
