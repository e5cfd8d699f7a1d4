// Frames spread evenly over a range, for sheets that show a stretch at a
// glance.
#pragma once

#include <cstdint>
#include <vector>

namespace tulvo::script {

// The middles of n equal parts of from..min(to, length - 1), where n is
// count but never more than the range holds (at least one).
std::vector<int64_t> Spread(int64_t from, int64_t to, int64_t count, int64_t length);

}  // namespace tulvo::script
